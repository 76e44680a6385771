#pragma once
// The one list of link schemes the program keeps: links read from foreign files and clipboard
// payloads, and links written into exports, must be web or mail addresses.

#include <string_view>

namespace pagora::model {

// Whether the address uses http, https or mailto. Leading blanks and control characters are
// skipped first (browsers skip them when reading a scheme) and the scheme compares without case.
bool isAllowedLink(std::string_view url);

} // namespace pagora::model
