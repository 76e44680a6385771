// The import report: counting and pages of entries, the report order, page ranges and the
// report text, as the Import Report dialog copies it.
#include <gtest/gtest.h>

#include "import/ImportReport.h"

namespace pagora::import {
namespace {

// Repeats of one code merge into a single entry that keeps the severity and message of the first
// add, whatever the later adds pass.
TEST(ImportReport, RepeatedCodeCountsEveryOccurrenceAndKeepsItsFirstMessage) {
    // The builder's first argument names the source file quoted in the report's heading line; this
    // test passes no version.
    ImportReportBuilder builder({"a.pub", std::nullopt});
    // The last argument is a zero-based page index, and a page passed twice, as 4 is here, is
    // stored once.
    builder.add(ReportSeverity::Approx, "x.code", "First message.", 4);
    builder.add(ReportSeverity::Dropped, "x.code", "Second message.", 2);
    builder.add(ReportSeverity::Approx, "x.code", "Third message.", 4);
    const ImportReport report = builder.build();
    ASSERT_EQ(report.entries.size(), 1u);
    EXPECT_EQ(report.entries[0],
              (ReportEntry{ReportSeverity::Approx, "x.code", "First message.", {2, 4}, 3}));
    // The second argument is the page count for the heading; page indexes print one-based, so 2
    // and 4 become "Pages 3, 5", and a count above 1 prints as "×3".
    EXPECT_EQ(reportText(report, 6), "Import Report\n"
                                     "Imported 6 pages from \u201Ca.pub\u201D.\n"
                                     "\n"
                                     "Approximated (1)\n"
                                     "- First message. \u00D73 \u2014 Pages 3, 5 [x.code]\n");
}

// Not imported comes first, then Approximated, then Notes; within one severity, codes compare
// ignoring case, so "Font.Zzz" falls between "font.substituted.Times New Roman" and
// "text.overflow".
TEST(ImportReport, EntriesAreOrderedBySeverityThenCode) {
    ImportReportBuilder builder;
    builder.add(ReportSeverity::Info, "b.note", "Note.");
    builder.add(ReportSeverity::Approx, "text.overflow", "Overflow.");
    builder.add(ReportSeverity::Dropped, "page.scratchArea", "Scratch.");
    builder.add(ReportSeverity::Approx, "font.substituted.Times New Roman", "Times.");
    builder.add(ReportSeverity::Approx, "font.substituted.Arial", "Arial.");
    builder.add(ReportSeverity::Approx, "Font.Zzz", "Upper case sorts with lower case.");
    builder.add(ReportSeverity::Dropped, "effect.3d", "3-D.");
    std::vector<std::string> codes;
    for (const ReportEntry& entry : builder.build().entries)
        codes.push_back(entry.code);
    EXPECT_EQ(codes,
              (std::vector<std::string>{"effect.3d", "page.scratchArea", "font.substituted.Arial",
                                        "font.substituted.Times New Roman", "Font.Zzz",
                                        "text.overflow", "b.note"}));
}

// Input is zero-based and may be unsorted or repeat pages: {3, 1, 1, 2} becomes 1, 2, 3, printed
// one-based as "2–4"; an empty list prints as an empty string.
TEST(ImportReport, PageRangesJoinRunsOfConsecutivePages) {
    const std::pair<std::vector<int>, std::string> cases[] = {
        {{0, 1, 2, 5}, "1\u20133, 6"},    {{4}, "5"}, {{3, 1, 1, 2}, "2\u20134"},
        {{0, 2, 4, 5}, "1, 3, 5\u20136"}, {{}, ""},
    };
    for (const auto& [pages, text] : cases)
        EXPECT_EQ(formatPageRanges(pages), text);
}

// Sections print in severity order; one page reads "page", and an entry added without a page reads
// "Whole publication".
TEST(ImportReport, TextGroupsEverySeverityAndSaysWhenNothingWasLost) {
    ImportReportBuilder builder({"News.pub", "2002+"});
    builder.add(ReportSeverity::Info, "text.story.unused", "Unused text.");
    builder.add(ReportSeverity::Dropped, "effect.shadow", "Shadow effect was removed.", 0);
    builder.add(ReportSeverity::Dropped, "effect.shadow", "Shadow effect was removed.", 1);
    builder.add(ReportSeverity::Approx, "table.basic", "Tables.", 0);
    EXPECT_EQ(reportText(builder.build(), 1),
              "Import Report\n"
              "Imported 1 page from \u201CNews.pub\u201D.\n"
              "\n"
              "Not imported (1)\n"
              "- Shadow effect was removed. \u00D72 \u2014 Pages 1\u20132 [effect.shadow]\n"
              "\n"
              "Approximated (1)\n"
              "- Tables. \u2014 Pages 1 [table.basic]\n"
              "\n"
              "Notes (1)\n"
              "- Unused text. \u2014 Whole publication [text.story.unused]\n");
    // A report with no entries prints one closing line in place of any sections.
    EXPECT_EQ(reportText(ImportReportBuilder({"Empty.pub", std::nullopt}).build(), 3),
              "Import Report\nImported 3 pages from \u201CEmpty.pub\u201D.\n\nEverything was "
              "imported.\n");
}

} // namespace
} // namespace pagora::import
