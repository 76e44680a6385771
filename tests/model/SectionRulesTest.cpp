/*
 * Tests the section dialog rules. sectionDraftFor fills a draft for a zero-based page index,
 * sectionError returns the first broken rule as its message, sectionPreview renders the section's
 * first numbers or a dash, and sectionFromDraft turns a draft into a stored Section. The draftOn
 * helper starts from the publication's own draft for a page and overrides only the start text,
 * format and prefix.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "model/PageOperations.h"
#include "model/SectionRules.h"

using namespace pagora::model;

namespace {

SectionDraft draftOn(const Publication& publication, int page, const char* start,
                     NumberFormat format = NumberFormat::Decimal, const char* prefix = "") {
    SectionDraft draft = sectionDraftFor(publication, page);
    draft.startText = start;
    draft.format = format;
    draft.prefix = prefix;
    return draft;
}

} // namespace

// Each row breaks exactly the rule it names; when several rules fail, the first in the dialog's
// order is the one shown.
TEST(SectionRules, ValidationMessagesInOrder) {
    const Publication publication = newPublication(options(4));
    struct Case {
        const char* start;
        NumberFormat format;
        const char* prefix;
        const char* message; // null: valid
    };
    // Decimal allows 0, but Roman and letter formats need at least 1. 99999 is the largest
    // accepted start, and digits too many to convert count as too large. The prefix limit counts
    // characters, since twelve accented letters pass. The last row shows that a bad start number
    // is reported before a bad prefix.
    const Case cases[] = {
        {"1", NumberFormat::Decimal, "", nullptr},
        {"0", NumberFormat::Decimal, "", nullptr},
        {"99999", NumberFormat::UpperRoman, "A-", nullptr},
        {"1.5", NumberFormat::Decimal, "", "Start number must be a whole number."},
        {"x", NumberFormat::LowerRoman, "", "Start number must be a whole number."},
        {"", NumberFormat::Decimal, "", "Start number must be a whole number."},
        {"0", NumberFormat::LowerRoman, "", "Roman and letter numbering start at 1."},
        {"-3", NumberFormat::UpperAlpha, "", "Roman and letter numbering start at 1."},
        {"-1", NumberFormat::Decimal, "", "Start number cannot be negative."},
        {"100000", NumberFormat::Decimal, "", "Start number is too large."},
        {"99999999999999999999", NumberFormat::Decimal, "", "Start number is too large."},
        {"1", NumberFormat::Decimal, "ABCDEFGHIJKLM", "Prefix is limited to 12 characters."},
        {"1", NumberFormat::Decimal, "ÄÖÜäöüßéèêëï", nullptr},
        {"1", NumberFormat::Decimal, "A\tB", "Prefix cannot contain tabs or line breaks."},
        {"1", NumberFormat::Decimal, "A\nB", "Prefix cannot contain tabs or line breaks."},
        {"x", NumberFormat::Decimal, "A\tB", "Start number must be a whole number."},
    };
    for (const Case& c : cases) {
        const SectionDraft draft = draftOn(publication, 2, c.start, c.format, c.prefix);
        const auto error = sectionError(publication, draft);
        if (c.message) {
            EXPECT_EQ(error.value_or("(valid)"), c.message) << c.start << " " << c.prefix;
            // An invalid draft previews as a dash instead of numbers.
            EXPECT_EQ(sectionPreview(publication, draft), "—");
        } else {
            // gtest evaluates the streamed message, including *error, only when the check fails,
            // that is, only when an error is present.
            EXPECT_FALSE(error) << c.start << " " << c.prefix << ": " << *error;
        }
    }
}

TEST(SectionRules, MissingStartPageComesFirst) {
    const Publication publication = newPublication(options(2));
    SectionDraft draft = draftOn(publication, 1, "x");
    // The start text "x" is also invalid, yet the missing page is the message returned.
    draft.startPageId = "page_gone";
    EXPECT_EQ(sectionError(publication, draft).value_or(""),
              "The section start page no longer exists.");
}

TEST(SectionRules, NewSectionContinuesTheCurrentNumbering) {
    Publication publication = newPublication(options(6));
    // section_a starts on the second page (index 1) at i. Index 3 is then the third page of the
    // section, so the draft starts at 3 in the same format.
    putSection(publication, Section{"section_a", "Front", publication.pages[1]->id, 1,
                                    NumberFormat::LowerRoman, "", Json::object()});
    const SectionDraft draft = sectionDraftFor(publication, 3);
    EXPECT_EQ(draft.startPageId, publication.pages[3]->id);
    EXPECT_EQ(draft.startText, "3"); // page 4 is the third page of the section on page 2
    EXPECT_EQ(draft.format, NumberFormat::LowerRoman);
    // Index 3 lies inside section_a but is not its start, so the draft gets a new id and would
    // start a new section.
    EXPECT_NE(draft.id, "section_a");
    // Four numbers are listed before the ellipsis, even though vi lies past the sixth and last
    // page.
    EXPECT_EQ(sectionPreview(publication, draft), "iii, iv, v, vi…");

    // The page where a section starts edits that section.
    EXPECT_EQ(sectionDraftFor(publication, 1).id, "section_a");
    // Index 0 lies before section_a, so this draft starts a new section at 7 with prefix A-.
    SectionDraft prefixed = draftOn(publication, 0, "7", NumberFormat::Decimal, "A-");
    EXPECT_EQ(sectionPreview(publication, prefixed), "A-7, A-8, A-9, A-10…");
    const Section stored = sectionFromDraft(publication, prefixed);
    EXPECT_EQ(stored.numberStart, 7);
    EXPECT_EQ(stored.prefix, "A-");
}
