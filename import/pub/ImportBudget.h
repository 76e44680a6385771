#pragma once
// The import budget: counters that bound the work one Publisher import may do on a large or
// hostile file. Each counter is reported at most once, when it first runs short.

#include <array>
#include <cstdint>

#include "import/pub/PubReport.h"

namespace pagora::import::pub {

enum class BudgetCounter { TextChars, Runs, PropertyBlocks, Shapes, TableCells, DecodedBytes };

class ImportBudget {
public:
    explicit ImportBudget(PubReport& report);

    std::uint64_t remaining(BudgetCounter counter) const;
    // Grants min(n, what is left) and subtracts it; reports the counter when it granted less.
    std::uint64_t take(BudgetCounter counter, std::uint64_t n);
    // Grants all of n, or nothing (and reports the counter) when n exceeds what is left.
    bool takeAll(BudgetCounter counter, std::uint64_t n);

private:
    void reportOnce(BudgetCounter counter);

    PubReport& report_;
    std::array<std::uint64_t, 6> left_;
    std::array<bool, 6> reported_{};
};

} // namespace pagora::import::pub
