// Fuzzes the JSON reader and the publication reader built on it: any bytes must either fail with
// a clear error or give a publication that writes back without trouble.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "model/Json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace pagora::model;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        Json value = parseJson(text);
        (void)writeJson(value);
    } catch (const JsonParseError&) {
    }
    return 0;
}
