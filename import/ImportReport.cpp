/*
 * Builds and renders import reports. ImportReportBuilder::add merges repeated occurrences of a
 * code into one entry through a map from the code to its position in the entry list. build copies
 * the entries, sorts each page list and puts the entries into report order with sortReportEntries.
 * reportText then writes the report in groups by severity, giving each entry its count, its page
 * ranges from formatPageRanges and its code.
 */
#include "import/ImportReport.h"

#include <algorithm>
#include <cctype>

namespace pagora::import {

namespace {

int rank(ReportSeverity severity) {
    // The enum's declaration order (Dropped, Approx, Info) is the order of the report groups.
    return static_cast<int>(severity);
}

// A collation key for one ASCII character of a code: punctuation and spaces before digits,
// digits before letters, letters compared without case.
int primaryKey(unsigned char c) {
    if (std::isalpha(c)) return 0x200 + std::tolower(c);
    // Keys fall into three bands: other characters keep their byte value, below 0x100; digits lie
    // in 0x130–0x139; letters start at 0x261. E.g. '_' sorts before '0', and 'Z' sorts after '9'.
    if (std::isdigit(c)) return 0x100 + c;
    return c;
}

// Codes compared as a reader expects identifiers to sort: by the primary keys first, then
// lower case before upper case at the first difference, then byte order.
bool codeLess(const std::string& a, const std::string& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const int ka = primaryKey(static_cast<unsigned char>(a[i]));
        const int kb = primaryKey(static_cast<unsigned char>(b[i]));
        if (ka != kb) return ka < kb;
    }
    // When one code is a prefix of the other in folded form, the shorter one sorts first, before
    // any case rule applies; e.g. "ab" precedes "AB.x".
    if (a.size() != b.size()) return a.size() < b.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (a[i] == b[i]) continue;
        const bool lowerA = std::islower(static_cast<unsigned char>(a[i])) != 0;
        const bool lowerB = std::islower(static_cast<unsigned char>(b[i])) != 0;
        // At the first differing byte, lower case wins, so "a.b" sorts before "A.b"; when both
        // bytes have the same case, raw byte order decides.
        if (lowerA != lowerB) return lowerA;
        return a[i] < b[i];
    }
    return false;
}

const char* groupTitle(ReportSeverity severity) {
    switch (severity) {
    case ReportSeverity::Dropped:
        return "Not imported";
    case ReportSeverity::Approx:
        return "Approximated";
    case ReportSeverity::Info:
        return "Notes";
    }
    return "Notes";
}

} // namespace

const char* severityName(ReportSeverity severity) {
    switch (severity) {
    case ReportSeverity::Dropped:
        return "dropped";
    case ReportSeverity::Approx:
        return "approx";
    case ReportSeverity::Info:
        return "info";
    }
    return "dropped";
}

void ImportReportBuilder::add(ReportSeverity severity, const std::string& code,
                              const std::string& message, std::optional<int> page) {
    auto [it, inserted] = index_.try_emplace(code, entries_.size());
    // A new entry starts at count 0 so the increment below gives 1 for a first occurrence.
    if (inserted) entries_.push_back({severity, code, message, {}, 0});
    ReportEntry& entry = entries_[it->second];
    ++entry.count;
    // The linear search keeps each page once; build sorts them later.
    if (page && std::find(entry.pages.begin(), entry.pages.end(), *page) == entry.pages.end())
        entry.pages.push_back(*page);
}

const ReportEntry* ImportReportBuilder::find(const std::string& code) const {
    const auto it = index_.find(code);
    return it == index_.end() ? nullptr : &entries_[it->second];
}

ImportReport ImportReportBuilder::build() const {
    ImportReport report{source_, entries_};
    for (ReportEntry& entry : report.entries)
        std::sort(entry.pages.begin(), entry.pages.end());
    sortReportEntries(report.entries);
    return report;
}

void sortReportEntries(std::vector<ReportEntry>& entries) {
    std::stable_sort(entries.begin(), entries.end(),
                     [](const ReportEntry& a, const ReportEntry& b) {
                         if (rank(a.severity) != rank(b.severity))
                             return rank(a.severity) < rank(b.severity);
                         return codeLess(a.code, b.code);
                     });
}

std::string importSuccessSentence(int pageCount, const std::string& fileName) {
    if (pageCount == 1) return "Imported 1 page from \u201C" + fileName + "\u201D.";
    return "Imported " + std::to_string(pageCount) + " pages from \u201C" + fileName + "\u201D.";
}

std::string formatPageRanges(const std::vector<int>& pages) {
    std::vector<int> sorted = pages;
    std::sort(sorted.begin(), sorted.end());
    // Duplicates are removed first so that a repeated page does not break a run.
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    std::string out;
    for (std::size_t i = 0; i < sorted.size();) {
        std::size_t j = i;
        while (j + 1 < sorted.size() && sorted[j + 1] == sorted[j] + 1)
            ++j;
        if (!out.empty()) out += ", ";
        out += std::to_string(sorted[i] + 1);
        // E.g. pages {0, 1, 2, 4} give "1–3, 5": indices become 1-based, and a run of one page
        // prints on its own.
        if (j > i) out += "\u2013" + std::to_string(sorted[j] + 1);
        i = j + 1;
    }
    return out;
}

std::string reportText(const ImportReport& report, int pageCount) {
    std::string out = "Import Report\n";
    out += importSuccessSentence(pageCount, report.source.fileName) + "\n";
    for (ReportSeverity severity :
         {ReportSeverity::Dropped, ReportSeverity::Approx, ReportSeverity::Info}) {
        // Counted first so the heading can show the group's size; e.g. two dropped entries give
        // "Not imported (2)".
        const auto n =
            std::count_if(report.entries.begin(), report.entries.end(),
                          [severity](const ReportEntry& e) { return e.severity == severity; });
        if (n == 0) continue;
        out += "\n";
        out += std::string(groupTitle(severity)) + " (" + std::to_string(n) + ")\n";
        for (const ReportEntry& entry : report.entries) {
            if (entry.severity != severity) continue;
            out += "- " + entry.message;
            // The count appears only for repeated codes, as "×3"; an entry without pages applies
            // to the whole publication.
            if (entry.count > 1) out += " \u00D7" + std::to_string(entry.count);
            out += " \u2014 ";
            out += entry.pages.empty() ? std::string("Whole publication")
                                       : "Pages " + formatPageRanges(entry.pages);
            out += " [" + entry.code + "]\n";
        }
    }
    // An empty report still carries the success sentence before this line.
    if (report.entries.empty()) out += "\nEverything was imported.\n";
    return out;
}

} // namespace pagora::import
