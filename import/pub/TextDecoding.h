#pragma once
// Decoding of the text encodings found in Publisher and compound files into UTF-8.

#include <cstdint>
#include <string>
#include <string_view>

#include "import/pub/LittleEndian.h"
#include "model/Utf.h"

namespace pagora::import::pub {

// UTF-16 code units to UTF-8 (an unpaired surrogate becomes U+FFFD), and one code point appended
// as UTF-8: the model's conversions.
using model::appendUtf8;
using model::utf16ToUtf8;

// UTF-16LE bytes up to the first zero code unit (or the end; an odd last byte is ignored).
std::u16string readUtf16Le(Bytes bytes);

// Windows-1252 bytes to UTF-8; the five bytes the code page leaves undefined map to the code
// point of the same number.
std::string windows1252ToUtf8(Bytes bytes);

// UTF-8 bytes, checked: invalid sequences become U+FFFD.
std::string checkedUtf8(Bytes bytes);

} // namespace pagora::import::pub
