// Fuzzes the document structure stream reader: any bytes give a structure (possibly empty) and
// report entries, never a crash, a hang or a read outside the buffer.
#include <cstddef>
#include <cstdint>
#include <span>

#include "import/pub/ContentsStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace pagora::import::pub;
    PubReport report;
    ImportBudget budget(report);
    const PubStructure structure =
        readPubStructure(std::span<const std::uint8_t>(data, size), report, budget);
    // Touch the views so that a dangling or out-of-range one shows up under the sanitizer.
    std::size_t sum = 0;
    for (const PubFont& font : structure.fonts) {
        if (font.eot) {
            for (std::uint8_t b : *font.eot)
                sum += b;
        }
    }
    for (const PubPageRecord& page : structure.pages)
        sum += page.name.size() + page.shapes.size();
    return sum == 0xFFFFFFFF ? 1 : 0;
}
