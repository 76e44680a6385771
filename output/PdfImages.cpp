#include "output/PdfImages.h"

#include "output/ImageDecode.h"

namespace pagora::output {

std::optional<ImageEntry> ImageEmbedder::get(const std::string& assetId,
                                             std::span<const std::uint8_t> bytes) {
    if (const auto it = byAsset_.find(assetId); it != byAsset_.end()) return it->second;
    std::optional<ImageEntry> entry;
    const std::string key = hexLower(hash128(bytes)) + ":" + std::to_string(bytes.size());
    if (const auto it = byContent_.find(key); it != byContent_.end()) {
        entry = it->second;
    } else {
        try {
            entry = embed(bytes);
        } catch (const ImageError& e) {
            warnings_.push_back("Image " + assetId + ": " + e.what());
        }
        if (entry) byContent_.emplace(key, *entry);
    }
    byAsset_.emplace(assetId, entry);
    return entry;
}

std::optional<ImageEntry> ImageEmbedder::embed(std::span<const std::uint8_t> bytes) {
    if (isJpeg(bytes)) {
        const JpegInfo info = parseJpeg(bytes);
        const char* space = info.components == 1   ? "DeviceGray"
                            : info.components == 4 ? "DeviceCMYK"
                                                   : "DeviceRGB";
        PdfDict dict{{"Type", name("XObject")},    {"Subtype", name("Image")},
                     {"Width", info.width},        {"Height", info.height},
                     {"ColorSpace", name(space)},  {"BitsPerComponent", info.bitsPerComponent},
                     {"Filter", name("DCTDecode")}};
        if (info.adobeInverted) {
            const double decode[] = {1, 0, 1, 0, 1, 0, 1, 0};
            dict.set("Decode", numbers(decode));
        }
        return ImageEntry{writer_.addStream(std::move(dict), bytes), info.width, info.height};
    }
    if (isPng(bytes)) {
        const DecodedPng png = decodePng(bytes);
        std::optional<PdfRef> mask;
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
    return std::nullopt;
}

} // namespace pagora::output
