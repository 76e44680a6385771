#pragma once
// The import report: what a document import dropped or approximated, under stable codes, with
// the pages where it happened and how often. Importers collect entries with ImportReportBuilder;
// the finished report is sorted for display and has one plain-text form for copying.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pagora::import {

enum class ReportSeverity { Dropped, Approx, Info };

// "dropped", "approx" or "info".
const char* severityName(ReportSeverity severity);

struct ReportEntry {
    ReportSeverity severity = ReportSeverity::Dropped;
    // Dotted identifier of the kind of loss, unique within a report.
    std::string code;
    // The sentence given at the first occurrence of the code.
    std::string message;
    // 0-based page indices, unique and ascending; empty means the whole publication.
    std::vector<int> pages;
    int count = 1;
    friend bool operator==(const ReportEntry&, const ReportEntry&) = default;
};

struct ImportSource {
    std::string fileName;
    std::optional<std::string> publisherVersion;
    friend bool operator==(const ImportSource&, const ImportSource&) = default;
};

struct ImportReport {
    ImportSource source;
    // Ordered by severity (dropped, approx, info), then by code.
    std::vector<ReportEntry> entries;
    friend bool operator==(const ImportReport&, const ImportReport&) = default;
};

// Collects entries while an importer runs; one entry per code, in first-insertion order.
class ImportReportBuilder {
public:
    explicit ImportReportBuilder(ImportSource source = {}) : source_(std::move(source)) {}

    // Counts one occurrence of `code`. The first occurrence fixes severity and message; `page`,
    // when given, is added to the entry's pages once.
    void add(ReportSeverity severity, const std::string& code, const std::string& message,
             std::optional<int> page = std::nullopt);
    // True when an entry with this code was added.
    bool has(const std::string& code) const { return index_.contains(code); }
    // The entry with this code, or null.
    const ReportEntry* find(const std::string& code) const;
    // The entries in first-insertion order, pages in insertion order.
    const std::vector<ReportEntry>& entries() const { return entries_; }
    void setSource(ImportSource source) { source_ = std::move(source); }

    // The report: pages sorted, entries in report order.
    ImportReport build() const;

private:
    ImportSource source_;
    std::vector<ReportEntry> entries_;
    std::map<std::string, std::size_t> index_;
};

// Sorts entries into report order: severity rank, then code in the order people read ids
// (letter case folded first, lower case before upper on ties).
void sortReportEntries(std::vector<ReportEntry>& entries);

// "Imported 1 page from “{name}”." or "Imported {n} pages from “{name}”.".
std::string importSuccessSentence(int pageCount, const std::string& fileName);

// 1-based page numbers: runs of consecutive pages as "first–last", joined by ", ".
std::string formatPageRanges(const std::vector<int>& pages);

// The plain-text form of a report (what "Copy Report" copies), ending in a line feed.
std::string reportText(const ImportReport& report, int pageCount);

} // namespace pagora::import
