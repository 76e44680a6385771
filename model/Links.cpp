/*
 * Accepts a link only when its scheme, read after skipping leading bytes at or below 0x20, is
 * http, https or mailto.
 */
#include "model/Links.h"

#include <string>

namespace pagora::model {

bool isAllowedLink(std::string_view url) {
    std::size_t start = 0;
    while (start < url.size() && static_cast<unsigned char>(url[start]) <= 0x20)
        ++start;
    const std::size_t colon = url.find(':', start);
    if (colon == std::string_view::npos) return false;
    std::string scheme;
    for (char ch : url.substr(start, colon - start)) {
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
        scheme += ch;
    }
    return scheme == "http" || scheme == "https" || scheme == "mailto";
}

} // namespace pagora::model
