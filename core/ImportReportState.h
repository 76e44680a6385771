#pragma once
// The import report as the interface state holds it (UiState::importReport): a JSON object with
// the report's source, entries and the page count of the imported publication, so the Import
// Report dialog and the backstage can show it without the importer's types.

#include <optional>

#include "import/ImportReport.h"
#include "model/Json.h"

namespace pagora::core {

struct ShownImportReport {
    import::ImportReport report;
    int pageCount = 0;
};

// {"fileName", "pageCount", "entries": [{"severity", "code", "message", "pages", "count"}]}.
model::Json importReportJson(const import::ImportReport& report, int pageCount);

// The report of that JSON, or nothing when it is not one. Unknown severities, negative pages and
// counts below 1 are dropped or clamped; at most kMaxShownEntries entries are read.
std::optional<ShownImportReport> importReportFromJson(const model::Json& json);

inline constexpr std::size_t kMaxShownEntries = 1000;

// Whether the stored report (with the "docId" of the publication it came from) is offered: only
// while that publication is the open one.
bool importReportOffered(const model::Json& stored, const std::string& openDocumentId);

} // namespace pagora::core
