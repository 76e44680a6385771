// Fuzzes the whole Publisher import, from the file's bytes through the readers and the
// publication builder: it must give a publication with at least one page or fail with a
// PubFormatError, within bounded time and memory.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "import/pub/PubImport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace pagora::import::pub;
    try {
        const PubImportResult result =
            importPub(std::span<const std::uint8_t>(data, size), "fuzz.pub");
        if (result.doc.pages.empty()) std::abort();
    } catch (const PubFormatError&) {
    }
    return 0;
}
