/*
 * Turns picture bytes into PDF image objects for ImageEmbedder::get. JPEG data is written as it is
 * with DCT decoding. PNG and other kinds are decoded to 8-bit samples, with any transparency split
 * off into a grey soft-mask image. Results are cached by asset id and by content, so identical
 * bytes are written once. An ImageError or a failed allocation becomes a warning and an empty
 * result.
 */
#include "output/PdfImages.h"

#include <algorithm>
#include <new>

#include "import/picture/PictureDecode.h"
#include "output/ImageDecode.h"

namespace pagora::output {

std::optional<ImageEntry> ImageEmbedder::get(const std::string& assetId,
                                             std::span<const std::uint8_t> bytes) {
    // The asset cache also keeps failures as empty entries, so a failing asset is tried and warned
    // about once.
    if (const auto it = byAsset_.find(assetId); it != byAsset_.end()) return it->second;
    std::optional<ImageEntry> entry;
    // The content key joins the hex hash with the byte count, so the same bytes under two asset
    // ids share one image object.
    const std::string key = hexLower(hash128(bytes)) + ":" + std::to_string(bytes.size());
    if (const auto it = byContent_.find(key); it != byContent_.end()) {
        entry = it->second;
    } else {
        try {
            entry = embed(bytes);
        } catch (const ImageError& e) {
            warnings_.push_back("Image " + assetId + ": " + e.what());
        } catch (const std::bad_alloc&) {
            warnings_.push_back("Image " + assetId + ": the picture is too large to decode here");
        }
        // Only successes are cached by content, so another asset with the same failing bytes is
        // tried again and warns under its own id.
        if (entry) byContent_.emplace(key, *entry);
    }
    byAsset_.emplace(assetId, entry);
    return entry;
}

std::optional<ImageEntry> ImageEmbedder::embed(std::span<const std::uint8_t> bytes) {
    if (isJpeg(bytes)) {
        const JpegInfo info = parseJpeg(bytes);
        // The component count picks the colour space: 1 is grey, 4 is CMYK and any other count is
        // RGB.
        const char* space = info.components == 1   ? "DeviceGray"
                            : info.components == 4 ? "DeviceCMYK"
                                                   : "DeviceRGB";
        PdfDict dict{{"Type", name("XObject")},    {"Subtype", name("Image")},
                     {"Width", info.width},        {"Height", info.height},
                     {"ColorSpace", name(space)},  {"BitsPerComponent", info.bitsPerComponent},
                     {"Filter", name("DCTDecode")}};
        // The pairs 1 0 reverse the range of each of up to four components, so samples stored
        // inverted are read the right way round.
        if (info.adobeInverted) {
            const double decode[] = {1, 0, 1, 0, 1, 0, 1, 0};
            dict.set("Decode", numbers(decode));
        }
        // The JPEG bytes go into the stream unchanged and the viewer decodes them.
        return ImageEntry{writer_.addStream(std::move(dict), bytes), info.width, info.height};
    }
    if (isPng(bytes)) {
        const DecodedPng png = decodePng(bytes);
        std::optional<PdfRef> mask;
        // The PNG's alpha becomes a separate grey image, written first so its reference can go
        // into the picture's SMask entry.
        if (png.alpha)
            mask = writer_.addStream(PdfDict{{"Type", name("XObject")},
                                             {"Subtype", name("Image")},
                                             {"Width", png.width},
                                             {"Height", png.height},
                                             {"ColorSpace", name("DeviceGray")},
                                             {"BitsPerComponent", 8}},
                                     *png.alpha);
        PdfDict dict{{"Type", name("XObject")},
                     {"Subtype", name("Image")},
                     {"Width", png.width},
                     {"Height", png.height},
                     {"ColorSpace", name(png.channels == 1 ? "DeviceGray" : "DeviceRGB")},
                     {"BitsPerComponent", 8}};
        if (mask) dict.set("SMask", *mask);
        return ImageEntry{writer_.addStream(std::move(dict), png.pixels), png.width, png.height};
    }
    return embedDecoded(bytes);
}

std::optional<ImageEntry> ImageEmbedder::embedDecoded(std::span<const std::uint8_t> bytes) {
    // GIF, BMP, TIFF and WebP pictures are decoded to pixels and written like a decoded PNG:
    // RGB samples, and a soft mask when any pixel is not opaque.
    const picture::DecodedPicture decoded = picture::decodeToRgba(bytes);
    // A failed decode throws ImageError with the decoder's message, which get turns into a
    // warning.
    if (!decoded.image) throw ImageError(decoded.error);
    const picture::RgbaImage& image = *decoded.image;
    // A 2×2 picture has 4 pixels, so its 16 RGBA bytes split into 12 RGB bytes and 4 alpha bytes.
    const std::size_t pixels =
        static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
    std::vector<std::uint8_t> rgb(pixels * 3), alpha(pixels);
    // opaque stays true only while every alpha is 255; a fully opaque picture gets no soft mask.
    bool opaque = true;
    for (std::size_t i = 0; i < pixels; ++i) {
        std::copy_n(image.data.begin() + static_cast<std::ptrdiff_t>(i * 4), 3,
                    rgb.begin() + static_cast<std::ptrdiff_t>(i * 3));
        alpha[i] = image.data[i * 4 + 3];
        opaque = opaque && alpha[i] == 255;
    }
    std::optional<PdfRef> mask;
    if (!opaque)
        mask = writer_.addStream(PdfDict{{"Type", name("XObject")},
                                         {"Subtype", name("Image")},
                                         {"Width", image.width},
                                         {"Height", image.height},
                                         {"ColorSpace", name("DeviceGray")},
                                         {"BitsPerComponent", 8}},
                                 alpha);
    PdfDict dict{
        {"Type", name("XObject")}, {"Subtype", name("Image")},        {"Width", image.width},
        {"Height", image.height},  {"ColorSpace", name("DeviceRGB")}, {"BitsPerComponent", 8}};
    if (mask) dict.set("SMask", *mask);
    return ImageEntry{writer_.addStream(std::move(dict), rgb), image.width, image.height};
}

} // namespace pagora::output
