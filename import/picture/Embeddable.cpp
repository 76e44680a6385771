/*
 * PNG and JPEG bytes pass through unchanged, and convertible kinds go through `decodeToRgba` and
 * `encodePng`. Anything that fails keeps its original bytes and mime, with a warning built from
 * whichever reason is known.
 */
#include "import/picture/Embeddable.h"

#include <new>

#include "import/picture/ImageSniff.h"
#include "import/picture/PictureDecode.h"
#include "import/picture/PngEncode.h"

namespace pagora::picture {

Embeddable toEmbeddable(std::span<const std::uint8_t> bytes, const std::string& mime,
                        std::optional<double> dpi) {
    // A copy is made up front because every path except a successful conversion returns the
    // original bytes.
    const std::vector<std::uint8_t> copy(bytes.begin(), bytes.end());
    if (mime == "image/png" || mime == "image/jpeg") return {copy, mime, std::nullopt};
    std::string error;
    if (isConvertibleMime(mime)) {
        DecodedPicture decoded = decodeToRgba(bytes);
        if (decoded.image) {
            try {
                // `encodePng` may throw, including on allocation failure. The exception becomes a
                // warning rather than escaping.
                return {encodePng(*decoded.image, dpi), "image/png", std::nullopt};
            } catch (const std::exception&) {
                error = "The picture could not be converted to PNG.";
            }
        } else if (mime == "image/tiff") {
            // Only the TIFF decoder says why; the others just fail.
            error = decoded.error;
        }
    }
    if (!error.empty())
        return {copy, mime, error + " PDF export may not be able to embed this image."};
    // This generic message covers mimes that are not convertible and non-TIFF pictures whose
    // decode failed.
    return {copy, mime,
            mime + " images could not be converted to PNG here; PDF export may not be able to "
                   "embed this image."};
}

bool canvasAvailable() {
    return false;
}

} // namespace pagora::picture
