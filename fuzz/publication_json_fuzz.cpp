// Fuzzes the JSON reader and the publication reader built on it: any bytes must either fail with
// a clear error or give a publication that writes back and reads again to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "model/PublicationJson.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace pagora::model;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        Publication publication = readPublicationJson(text);
        std::string once = writePublicationJson(publication);
        if (writePublicationJson(readPublicationJson(once)) != once) std::abort();
    } catch (const JsonParseError&) {
    } catch (const PublicationReadError&) {
    }
    return 0;
}
