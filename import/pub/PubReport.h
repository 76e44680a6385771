#pragma once
// What the Publisher readers tell the user about a file: each entry says what was dropped or
// approximated, under a stable code.

#include <optional>
#include <string>
#include <vector>

namespace pagora::import::pub {

enum class ReportSeverity { Dropped, Approx, Info };

struct PubReportEntry {
    ReportSeverity severity = ReportSeverity::Dropped;
    std::string code;
    std::string message;
    friend bool operator==(const PubReportEntry&, const PubReportEntry&) = default;
};

// Collects report entries in the order the readers add them.
class PubReport {
public:
    void add(ReportSeverity severity, std::string code, std::string message) {
        entries_.push_back({severity, std::move(code), std::move(message)});
    }
    // True when an entry with this code was added.
    bool has(const std::string& code) const {
        for (const PubReportEntry& entry : entries_) {
            if (entry.code == code) return true;
        }
        return false;
    }
    const std::vector<PubReportEntry>& entries() const { return entries_; }

private:
    std::vector<PubReportEntry> entries_;
};

// "dropped", "approx" or "info".
const char* severityName(ReportSeverity severity);

} // namespace pagora::import::pub
