// Fuzzes the font-table readers used when embedding fonts in PDF files: the table directory,
// the summary tables, the reverse character map and the CFF charset must either give their
// answer or fail with a FontError, never read outside the input.
#include <cstddef>
#include <cstdint>
#include <span>

#include "output/SfntReader.h"
#include "text/FontSniffer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace pagora;
    const std::span<const std::uint8_t> bytes(data, size);
    try {
        (void)output::parseSfnt(bytes);
    } catch (const text::FontError&) {
    }
    try {
        (void)output::reverseCmap(bytes);
    } catch (const text::FontError&) {
    }
    try {
        if (auto cff = output::getTable(bytes, "CFF ")) (void)output::cffGidToCid(*cff);
    } catch (const text::FontError&) {
    }
    return 0;
}
