#pragma once
// Picture embedding for PDF: JPEG data is passed through with DCTDecode; PNG, GIF, BMP, TIFF and
// WebP pictures are decoded to 8-bit samples and Flate-compressed with their alpha as a soft
// mask. Identical pictures share one image object.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "output/PdfWriter.h"

namespace pagora::output {

struct ImageEntry {
    PdfRef ref;
    int width = 0;
    int height = 0;
};

class ImageEmbedder {
public:
    explicit ImageEmbedder(PdfWriter& writer) : writer_(writer) {}
    // The image object for an asset's bytes, written on first use; none for a picture that does
    // not decode or is of another kind (with the warning "Image {assetId}: {message}"). The
    // answer is cached per asset id.
    std::optional<ImageEntry> get(const std::string& assetId, std::span<const std::uint8_t> bytes);
    const std::vector<std::string>& warnings() const { return warnings_; }

private:
    std::optional<ImageEntry> embed(std::span<const std::uint8_t> bytes);
    std::optional<ImageEntry> embedDecoded(std::span<const std::uint8_t> bytes);

    PdfWriter& writer_;
    std::map<std::string, std::optional<ImageEntry>> byAsset_;
    std::map<std::string, ImageEntry> byContent_;
    std::vector<std::string> warnings_;
};

} // namespace pagora::output
