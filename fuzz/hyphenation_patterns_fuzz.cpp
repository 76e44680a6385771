// Fuzzes the hyphenation pattern file reader: any bytes must either parse or fail with a
// HyphenationError, within bounded time and memory; a set that parses must hyphenate words safely.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "text/HyphenationPatterns.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace pagora::text;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        auto set = PatternSet::parse(bytes, "fuzz.hyp");
        (void)set->points(u"hyphenation");
        (void)set->points(u"a");
        (void)set->points(u"\xd800x\xdc00");
    } catch (const HyphenationError&) {
    }
    return 0;
}
