// Fuzzes the EMF converter: every input converts or fails with a MetafileError, within the
// converter's limits on records, points, elements and output size.
#include <cstddef>
#include <cstdint>
#include <span>

#include "import/metafile/MetafileConvert.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        (void)pagora::metafile::convertEmf(std::span<const std::uint8_t>(data, size));
    } catch (const pagora::metafile::MetafileError&) {
    }
    return 0;
}
