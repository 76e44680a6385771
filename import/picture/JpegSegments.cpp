/*
 * Walks the segments from just after SOI, resynchronising on 0xFF and handing each
 * length-delimited segment to `visit`. Markers without a length field are stepped over, and any
 * length that does not fit ends the walk.
 */
#include "import/picture/JpegSegments.h"

namespace pagora::picture {

void forEachJpegSegment(
    std::span<const std::uint8_t> bytes,
    const std::function<bool(std::uint8_t marker, std::span<const std::uint8_t> segment)>& visit) {
    std::size_t pos = 2;
    while (pos < bytes.size()) {
        // Bytes outside a marker are stepped over one at a time until the next 0xFF.
        if (bytes[pos] != 0xFF) {
            ++pos;
            continue;
        }
        while (pos < bytes.size() && bytes[pos] == 0xFF)
            ++pos;
        if (pos >= bytes.size()) return;
        const std::uint8_t marker = bytes[pos++];
        // These markers carry no length field, so the walk continues straight after them.
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
        if (marker == 0xD9 || marker == 0xDA || pos + 2 > bytes.size()) return;
        const std::size_t length = std::size_t(bytes[pos]) << 8 | bytes[pos + 1];
        // The length counts its own two bytes, so values below 2 are invalid. A length of 16 gives
        // a 14-byte segment at pos + 2 and advances pos by 16.
        if (length < 2 || length > bytes.size() - pos) return;
        if (!visit(marker, bytes.subspan(pos + 2, length - 2))) return;
        pos += length;
    }
}

} // namespace pagora::picture
