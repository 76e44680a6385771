// Fuzzes encoding detection and the plain-text reader: every byte sequence must decode and split
// into paragraphs without fault, in time linear in its length.
#include <cstddef>
#include <cstdint>
#include <span>

#include "import/text/PlainText.h"
#include "import/text/TextDecode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace pagora::import::text;
    const std::span<const std::uint8_t> bytes(data, size);
    (void)decodeUtf8Strict(bytes);
    (void)plainTextToParagraphs(bytes);
    return 0;
}
