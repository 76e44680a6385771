/*
 * The sniffed mime picks the decoder. Bytes that start like a TIFF also go to the TIFF decoder
 * when sniffing failed. A decoder's `TiffError` supplies the message as it stands, while an empty
 * result or an allocation failure gets a generic message naming the kind.
 */
#include "import/picture/PictureDecode.h"

#include <cctype>
#include <new>

#include "import/picture/BmpDecode.h"
#include "import/picture/GifDecode.h"
#include "import/picture/ImageSniff.h"
#include "import/picture/TiffDecode.h"
#include "import/picture/WebpDecode.h"

namespace pagora::picture {

DecodedPicture decodeToRgba(std::span<const std::uint8_t> bytes) {
    DecodedPicture result;
    const auto info = sniffImage(bytes);
    // When sniffing fails, the mime is empty and only the TIFF fallback below can still decode.
    const std::string mime = info ? info->mime : std::string();
    try {
        if (mime == "image/gif") {
            result.image = decodeGif(bytes);
        } else if (mime == "image/bmp") {
            result.image = decodeBmp(bytes);
        } else if (mime == "image/webp") {
            result.image = decodeWebp(bytes);
        } else if (mime == "image/tiff" ||
                   (bytes.size() >= 4 && ((bytes[0] == 'I' && bytes[1] == 'I') ||
                                          (bytes[0] == 'M' && bytes[1] == 'M')))) {
            // A TIFF whose directory the sniffer could not read still gets the decoder's
            // reason.
            result.image = decodeTiff(bytes);
        } else {
            result.error = "The picture is not of a kind that can be converted.";
            return result;
        }
    } catch (const TiffError& e) {
        result.error = e.what();
        return result;
    } catch (const std::bad_alloc&) {
        result.image.reset();
    }
    if (!result.image) {
        // The kind is the part after the slash, upper-cased, so "image/gif" gives "GIF". An empty
        // mime gives an empty kind.
        std::string kind = mime.substr(mime.find('/') + 1);
        for (char& c : kind)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        result.error = "The " + kind + " picture could not be decoded.";
    }
    return result;
}

} // namespace pagora::picture
