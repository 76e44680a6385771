#pragma once
// The Section dialog's rules: what a section being edited may hold, the first numbers it gives,
// and the values a new section starts with.

#include <optional>
#include <string>

#include "model/Publication.h"

namespace pagora::model {

// The limits the dialog enforces.
inline constexpr int kMaxSectionStart = 99999;
inline constexpr std::size_t kMaxSectionPrefix = 12;

// What the user typed: the start number is text so that "1.5" or "x" can be refused.
struct SectionDraft {
    std::string id;
    std::string name;
    std::string startPageId;
    std::string startText = "1";
    NumberFormat format = NumberFormat::Decimal;
    std::string prefix; // UTF-8
};

// The first failing rule's message, in this order: the start page is gone, the start is not a
// whole number, roman or letter numbering below 1, a negative start, a start above 99999, a
// prefix over 12 characters, a prefix with tabs or line breaks. Nothing when the draft is valid.
std::optional<std::string> sectionError(const Publication& publication, const SectionDraft& draft);

// The section record for a valid draft (call sectionError first).
Section sectionFromDraft(const Publication& publication, const SectionDraft& draft);

// "Pages will be numbered" preview: the first four numbers (prefix + number) joined by ", " and
// followed by "…"; "—" for an invalid draft.
std::string sectionPreview(const Publication& publication, const SectionDraft& draft);

// The draft for the section starting on the page, or for a new section there: a new id, the
// number the page has now in its current section (or its page number) and that section's format.
SectionDraft sectionDraftFor(const Publication& publication, int pageIndex);

// Whether a section starts on the page.
const Section* sectionStartingAt(const Publication& publication, int pageIndex);

} // namespace pagora::model
