// Fuzzes the publication file reader: any bytes either fail with a reader message or give a
// publication that can be written again.
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/PublicationFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace pagora::core;
    try {
        PublicationReadResult result = readPublicationFile(std::span<const uint8_t>(data, size));
        (void)writePublicationFile(result.publication, result.assets);
    } catch (const PublicationFileError&) {
    }
    return 0;
}
