// Fuzzes the Markdown reader on decoded text: any input converts without fault, with nesting
// bounded and the inline scan linear.
#include <cstddef>
#include <cstdint>
#include <span>

#include "import/text/Markdown.h"
#include "import/text/TextDecode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace pagora::import::text;
    (void)markdownToParagraphs(decodeText(std::span<const std::uint8_t>(data, size)));
    return 0;
}
