#pragma once
// The import budget: counters that bound the work one Publisher import may do on a large or
// hostile file. Each counter is reported at most once, when it first runs short.

#include <array>
#include <cstdint>
#include <optional>

#include "import/CancelToken.h"
#include "import/pub/PubReport.h"

namespace pagora::import::pub {

enum class BudgetCounter { TextChars, Runs, PropertyBlocks, Shapes, TableCells, DecodedBytes };

class ImportBudget {
public:
    explicit ImportBudget(PubReport& report);

    // From now on every take checks the token and throws ImportStopped once it asks to stop, so
    // a cancel or a time-out ends the import at the next unit of work.
    void setCancelToken(CancelToken token) { cancel_ = std::move(token); }

    std::uint64_t remaining(BudgetCounter counter) const;
    // Grants min(n, what is left) and subtracts it; reports the counter when it granted less.
    std::uint64_t take(BudgetCounter counter, std::uint64_t n);
    // Grants all of n, or nothing (and reports the counter) when n exceeds what is left.
    bool takeAll(BudgetCounter counter, std::uint64_t n);

private:
    void reportOnce(BudgetCounter counter);
    void checkStop() const {
        if (cancel_ && cancel_->stopRequested()) throw ImportStopped();
    }

    PubReport& report_;
    std::array<std::uint64_t, 6> left_;
    std::array<bool, 6> reported_{};
    std::optional<CancelToken> cancel_;
};

} // namespace pagora::import::pub
