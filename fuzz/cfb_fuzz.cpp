// Fuzzes the compound file reader: opening, listing and reading every stream and the summary
// property set must either succeed or fail with a CfbError, within bounded time and memory.
#include <cstddef>
#include <cstdint>
#include <span>

#include "import/pub/CompoundFile.h"
#include "import/pub/SummaryInformation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace pagora::import::pub;
    const std::span<const std::uint8_t> bytes(data, size);
    (void)isCompoundFile(bytes);
    try {
        const CompoundFile file = openCompoundFile(bytes);
        for (const CompoundEntry& entry : file.entries()) {
            if (entry.type != EntryType::Stream) continue;
            try {
                const auto stream = file.stream(entry.path);
                if (stream) (void)readSummaryInformation(*stream);
            } catch (const CfbError&) {
            }
        }
    } catch (const CfbError&) {
    }
    return 0;
}
