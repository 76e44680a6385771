// Fuzzes the Publisher picture store: the input is split into a drawing stream and a delay
// stream at the position its first two bytes name, and every picture is wanted. The store must
// report and continue, never read outside either stream, and stay within its byte budget.
#include <cstddef>
#include <cstdint>
#include <set>
#include <span>
#include <string>

#include "import/pub/ImportBudget.h"
#include "import/pub/PictureStore.h"
#include "import/pub/PubReport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace pagora::import::pub;
    if (size < 2) return 0;
    const std::size_t split = std::min<std::size_t>(size - 2, data[0] | data[1] << 8);
    const std::span<const std::uint8_t> all(data + 2, size - 2);
    const auto drawing = all.subspan(0, split);
    const auto delay = all.subspan(split);
    std::set<std::string> wanted;
    for (int i = 1; i <= 64; ++i)
        wanted.insert(std::to_string(i));
    PubReport report;
    ImportBudget budget(report);
    // 16 MiB of the budget left: enough for every picture a fuzzed input of a few kilobytes
    // describes honestly, while the claims of huge ones run into the budget instead of spending
    // seconds on memory the full budget would allow.
    constexpr std::uint64_t kFuzzBudget = 16u << 20;
    budget.take(BudgetCounter::DecodedBytes,
                budget.remaining(BudgetCounter::DecodedBytes) - kFuzzBudget);
    // A converter stand-in that accepts every metafile, so the inflation and header paths run.
    const MetafileConverter convert = [](const MetafileInput& in) -> std::optional<MetafileSvg> {
        if (in.data.empty()) return std::nullopt;
        return MetafileSvg{"<svg/>", in.widthPt, in.heightPt, in.data.size() < 8, {}};
    };
    (void)readPictures(drawing, delay, report, wanted, budget, convert);
    return 0;
}
