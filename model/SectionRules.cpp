/*
 * Validates, converts and previews the numbered sections a user edits in the Section dialog. A
 * SectionDraft holds raw text; sectionError checks it, and sectionFromDraft and sectionPreview
 * both rely on that check having passed. sectionDraftFor fills a draft from the section already
 * starting on a page. If none starts there, it carries on the numbering the page has now, using
 * sectionForPage.
 */
#include "model/SectionRules.h"

#include <algorithm>
#include <charconv>

#include "model/Ids.h"
#include "model/Structure.h"
#include "model/Utf.h"

namespace pagora::model {

namespace {

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// The whole number the text holds (an optional sign and digits), or nothing. Values beyond the
// int range are clamped, so "99999999999" still reads as "too large".
std::optional<long long> wholeNumber(std::string_view text) {
    // Only spaces and tabs are trimmed, so " 7\t" reads as 7 while a newline makes the text fail.
    text = trimmed(text);
    if (text.empty()) return std::nullopt;
    std::string_view digits = text;
    if (digits.front() == '-' || digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty() ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    // Thirteen or more digits give ±1e12 without parsing, which is always past kMaxSectionStart.
    // Twelve digits or fewer always fit in a long long.
    if (digits.size() > 12) return text.front() == '-' ? -1'000'000'000'000LL : 1'000'000'000'000LL;
    long long value = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return text.front() == '-' ? -value : value;
}

int pageIndexOf(const Publication& publication, const std::string& pageId) {
    for (std::size_t i = 0; i < publication.pages.size(); ++i)
        if (publication.pages[i]->id == pageId) return static_cast<int>(i);
    return -1;
}

} // namespace

std::optional<std::string> sectionError(const Publication& publication, const SectionDraft& draft) {
    if (pageIndexOf(publication, draft.startPageId) < 0)
        return "The section start page no longer exists.";
    const std::optional<long long> start = wholeNumber(draft.startText);
    if (!start) return "Start number must be a whole number.";
    // This check runs before the negative check, so "-3" with roman numbering gets the roman
    // message. A decimal start of 0 passes.
    if (*start < 1 && draft.format != NumberFormat::Decimal)
        return "Roman and letter numbering start at 1.";
    if (*start < 0) return "Start number cannot be negative.";
    if (*start > kMaxSectionStart) return "Start number is too large.";
    // Counts characters rather than UTF-8 bytes or UTF-16 units: a high surrogate followed by
    // another unit skips that unit, so an emoji counts as one toward the 12-character limit.
    const std::u32string prefix = [&] {
        std::u32string out;
        const std::u16string units = utf8ToUtf16(draft.prefix);
        for (std::size_t i = 0; i < units.size(); ++i) {
            const char16_t c = units[i];
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size()) ++i;
            out.push_back(c);
        }
        return out;
    }();
    if (prefix.size() > kMaxSectionPrefix) return "Prefix is limited to 12 characters.";
    if (std::any_of(prefix.begin(), prefix.end(), [](char32_t c) {
            return c == U'\t' || c == U'\n' || c == U'\r' || c == U'\u2028' || c == U'\u2029' ||
                   c == U'\v';
        }))
        return "Prefix cannot contain tabs or line breaks.";
    return std::nullopt;
}

Section sectionFromDraft(const Publication&, const SectionDraft& draft) {
    Section section;
    section.id = draft.id;
    section.name = draft.name;
    section.startPageId = draft.startPageId;
    // A valid draft holds 0 to 99999, so the cast cannot overflow. The fallback of 1 is used only
    // when the text does not parse.
    section.numberStart = static_cast<int>(wholeNumber(draft.startText).value_or(1));
    section.format = draft.format;
    section.prefix = draft.prefix;
    return section;
}

std::string sectionPreview(const Publication& publication, const SectionDraft& draft) {
    if (sectionError(publication, draft)) return "—";
    const Section section = sectionFromDraft(publication, draft);
    std::string out;
    // With prefix "A-", decimal format and start 5, this produces "A-5, A-6, A-7, A-8…".
    for (int i = 0; i < 4; ++i) {
        if (i) out += ", ";
        out += section.prefix + formatPageNumber(section.numberStart + i, section.format);
    }
    return out + "…";
}

const Section* sectionStartingAt(const Publication& publication, int pageIndex) {
    // An index outside the page list yields nullptr rather than an error.
    if (pageIndex < 0 || pageIndex >= static_cast<int>(publication.pages.size())) return nullptr;
    const std::string& pageId = publication.pages[std::size_t(pageIndex)]->id;
    // The last section on the page is the one numbering applies (see sectionForPage).
    const Section* found = nullptr;
    // The loop does not stop at the first match, so when several sections share a start page the
    // later one in the list wins.
    for (const Section& section : publication.sections)
        if (section.startPageId == pageId) found = &section;
    return found;
}

SectionDraft sectionDraftFor(const Publication& publication, int pageIndex) {
    pageIndex = std::clamp(pageIndex, 0, static_cast<int>(publication.pages.size()) - 1);
    SectionDraft draft;
    if (const Section* existing = sectionStartingAt(publication, pageIndex)) {
        draft.id = existing->id;
        draft.name = existing->name;
        draft.startPageId = existing->startPageId;
        draft.startText = std::to_string(existing->numberStart);
        draft.format = existing->format;
        draft.prefix = existing->prefix;
        return draft;
    }
    // A new draft keeps the empty name and prefix from SectionDraft's defaults.
    draft.id = makeId("section");
    draft.startPageId = publication.pages[std::size_t(pageIndex)]->id;
    int number = pageIndex + 1;
    if (const auto current = sectionForPage(publication, pageIndex)) {
        // The page continues its current section's run. For a section starting at index 2 with
        // number 10, page index 5 gives 10 + 5 - 2 = 13.
        number = current->section->numberStart + pageIndex - current->startIndex;
        draft.format = current->section->format;
    }
    draft.startText = std::to_string(number);
    return draft;
}

} // namespace pagora::model
