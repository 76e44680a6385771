#pragma once
// Percent-encoding of one URI component, as the "x-path" header of write_file carries a path.

#include <optional>
#include <string>
#include <string_view>

namespace pagora::host {

// Encodes every byte except A–Z a–z 0–9 - _ . ! ~ * ' ( ) as %XX.
std::string encodeUriComponent(std::string_view text);

// Decodes %XX escapes; nothing when an escape is malformed or the result is not UTF-8 text
// without NUL characters.
std::optional<std::string> decodeUriComponent(std::string_view encoded);

} // namespace pagora::host
