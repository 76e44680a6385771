// Fuzzes the HTML reader (markup parser, style rules, element conversion) on decoded text.
#include <cstddef>
#include <cstdint>
#include <span>

#include "import/text/Html.h"
#include "import/text/TextDecode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace pagora::import::text;
    (void)parseHtml(decodeText(std::span<const std::uint8_t>(data, size)));
    return 0;
}
