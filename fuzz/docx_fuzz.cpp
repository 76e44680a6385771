// Fuzzes the DOCX reader: ZIP container, capped inflation, XML parsing and the conversion of
// styles, numbering and body. Every input gives paragraphs or a warning, never a fault.
#include <cstddef>
#include <cstdint>
#include <span>

#include "import/text/Docx.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)pagora::import::text::docxToParagraphs(std::span<const std::uint8_t>(data, size));
    return 0;
}
