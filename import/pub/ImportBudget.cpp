/*
 * Keeps six work counters, each starting at a fixed allowance, and hands out units against them.
 * take grants what it can, while takeAll grants the whole request or nothing. Every grant first
 * checks the optional cancel token, so a stop request throws ImportStopped before any counter
 * changes. A counter's first shortfall adds one Dropped entry with that counter's code and message
 * to the report, and later shortfalls add nothing.
 */
#include "import/pub/ImportBudget.h"

#include <algorithm>

namespace pagora::import::pub {

namespace {

// Pairs a counter's starting allowance with the report code and message used on its first
// shortfall.
struct CounterInfo {
    std::uint64_t initial;
    const char* code;
    const char* message;
};

// Initial values sized so that any real publication fits with room to spare; see the import
// budget table of the Publisher import design.
constexpr std::array<CounterInfo, 6> kCounters = {{
    {8000000, "limits.textChars",
     "The publication has more text than can be imported; the rest of the text was left out."},
    {1000000, "limits.runs",
     "The text has too many formatting changes; the rest of the text uses the last formatting "
     "read."},
    {2000000, "limits.propertyBlocks",
     "The text formatting is too large to read completely; some formatting was ignored."},
    {50000, "limits.shapes", "The publication has too many objects; the rest were not imported."},
    {20000, "limits.tableCells",
     "Some tables are too large to import and were imported as plain text boxes."},
    {536870912, "limits.decodedBytes",
     "The file is too large to import completely; some parts were skipped."},
}};

// Relies on kCounters listing its entries in the same order as the BudgetCounter enumerators, from
// TextChars to DecodedBytes.
std::size_t indexOf(BudgetCounter counter) {
    return static_cast<std::size_t>(counter);
}

} // namespace

ImportBudget::ImportBudget(PubReport& report) : report_(report) {
    for (std::size_t i = 0; i < kCounters.size(); ++i)
        left_[i] = kCounters[i].initial;
}

std::uint64_t ImportBudget::remaining(BudgetCounter counter) const {
    return left_[indexOf(counter)];
}

std::uint64_t ImportBudget::take(BudgetCounter counter, std::uint64_t n) {
    // The stop check runs before the counter is touched, so a cancelled import throws without
    // consuming budget.
    checkStop();
    std::uint64_t& left = left_[indexOf(counter)];
    // Example: with 3 left, take(c, 5) grants 3, leaves 0 and reports; a later take(c, 1) grants 0
    // and stays silent.
    const std::uint64_t granted = std::min(n, left);
    left -= granted;
    if (granted < n) reportOnce(counter);
    return granted;
}

bool ImportBudget::takeAll(BudgetCounter counter, std::uint64_t n) {
    checkStop();
    std::uint64_t& left = left_[indexOf(counter)];
    // A refused request subtracts nothing, so a smaller later request can still be granted in
    // full.
    if (n > left) {
        reportOnce(counter);
        return false;
    }
    left -= n;
    return true;
}

void ImportBudget::reportOnce(BudgetCounter counter) {
    const std::size_t i = indexOf(counter);
    // The flag stays set for the life of this budget, so each counter yields at most one report
    // entry.
    if (reported_[i]) return;
    reported_[i] = true;
    report_.add(ReportSeverity::Dropped, kCounters[i].code, kCounters[i].message);
}

} // namespace pagora::import::pub
