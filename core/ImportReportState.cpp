/*
 * Converts an import report to the JSON the interface state stores and back, and tells whether a
 * stored report belongs to the open publication. Reading is lenient: missing or mistyped fields
 * become defaults, and bad entries are skipped instead of failing the whole report.
 */
#include "core/ImportReportState.h"

namespace pagora::core {

model::Json importReportJson(const import::ImportReport& report, int pageCount) {
    model::Json entries = model::Json::array();
    for (const import::ReportEntry& entry : report.entries)
        entries.push_back({{"severity", import::severityName(entry.severity)},
                           {"code", entry.code},
                           {"message", entry.message},
                           {"pages", entry.pages},
                           {"count", entry.count}});
    return {{"fileName", report.source.fileName},
            {"pageCount", pageCount},
            {"entries", std::move(entries)}};
}

std::optional<ShownImportReport> importReportFromJson(const model::Json& json) {
    if (!json.is_object() || !json.contains("entries") || !json["entries"].is_array())
        return std::nullopt;
    ShownImportReport shown;
    // A missing or non-string field reads as an empty string instead of throwing.
    const auto text = [](const model::Json& object, const char* key) {
        const auto it = object.find(key);
        return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    shown.report.source.fileName = text(json, "fileName");
    if (json.contains("pageCount") && json["pageCount"].is_number_integer())
        shown.pageCount = std::max(0, json["pageCount"].get<int>());
    for (const model::Json& item : json["entries"]) {
        // The limit counts kept entries only, so skipped items do not use it up.
        if (shown.report.entries.size() >= kMaxShownEntries) break;
        if (!item.is_object()) continue;
        import::ReportEntry entry;
        const std::string severity = text(item, "severity");
        // An entry whose severity is none of these three names is dropped whole.
        if (severity == "dropped")
            entry.severity = import::ReportSeverity::Dropped;
        else if (severity == "approx")
            entry.severity = import::ReportSeverity::Approx;
        else if (severity == "info")
            entry.severity = import::ReportSeverity::Info;
        else
            continue;
        entry.code = text(item, "code");
        entry.message = text(item, "message");
        // A count below 1 becomes 1, so 0 or -3 both read as 1; an absent count keeps the entry's
        // default.
        if (item.contains("count") && item["count"].is_number_integer())
            entry.count = std::max(1, item["count"].get<int>());
        // Only page numbers from 0 to 99999 are kept; others are dropped one by one while the rest
        // of the entry stays.
        if (item.contains("pages") && item["pages"].is_array())
            for (const model::Json& page : item["pages"])
                if (page.is_number_integer() && page.get<long long>() >= 0 &&
                    page.get<long long>() < 100000)
                    entry.pages.push_back(page.get<int>());
        shown.report.entries.push_back(std::move(entry));
    }
    return shown;
}

bool importReportOffered(const model::Json& stored, const std::string& openDocumentId) {
    // A stored value that is not an object is never offered; otherwise its "docId" must equal the
    // open publication's id.
    return stored.is_object() && stored.value("docId", std::string()) == openDocumentId;
}

} // namespace pagora::core
