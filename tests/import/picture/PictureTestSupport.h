#pragma once
// Helpers of the picture tests: corpus files and reference decodes through Qt.

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <QImage>

#include "import/picture/RgbaImage.h"

namespace pagora::picture::testing {

// Appends bytes one by one (GCC 12 warns wrongly about vector::insert of short lists).
inline void append(std::vector<std::uint8_t>& out, std::initializer_list<std::uint8_t> bytes) {
    for (std::uint8_t b : bytes)
        out.push_back(b);
}

inline std::vector<std::uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A file of the shared picture corpora (../shared/corpora, read-only).
inline std::vector<std::uint8_t> corpus(const std::string& relative) {
    return readBytes(std::string(PAGORA_CORPORA_DIR) + "/" + relative);
}

// Qt's decode of the bytes (its first frame) as straight RGBA, or a null image.
inline QImage qtDecode(const std::vector<std::uint8_t>& bytes) {
    QImage image = QImage::fromData(bytes.data(), static_cast<int>(bytes.size()));
    return image.isNull() ? image : image.convertToFormat(QImage::Format_RGBA8888);
}

struct PixelDifference {
    bool sizeMatches = false;
    int differing = 0; // pixels with a channel further apart than the tolerance
    std::string first; // the first differing pixel, for the failure message
};

// Compares ours with a reference pixel by pixel. Transparent pixels compare only their alpha.
inline PixelDifference compare(const RgbaImage& ours, const QImage& reference, int tolerance) {
    PixelDifference d;
    if (reference.width() != ours.width || reference.height() != ours.height) return d;
    d.sizeMatches = true;
    for (int y = 0; y < ours.height; ++y) {
        const uchar* ref = reference.constScanLine(y);
        for (int x = 0; x < ours.width; ++x) {
            const std::uint8_t* p =
                ours.data.data() + (static_cast<std::size_t>(y) * ours.width + x) * 4;
            const uchar* q = ref + x * 4;
            const int channels = (p[3] == 0 && q[3] == 0) ? 0 : 3;
            bool differs = std::abs(p[3] - q[3]) > tolerance;
            for (int c = 0; c < channels; ++c)
                differs = differs || std::abs(p[c] - q[c]) > tolerance;
            if (differs && d.differing++ == 0) {
                std::ostringstream text;
                text << "(" << x << "," << y << ") ours " << int(p[0]) << "," << int(p[1]) << ","
                     << int(p[2]) << "," << int(p[3]) << " reference " << int(q[0]) << ","
                     << int(q[1]) << "," << int(q[2]) << "," << int(q[3]);
                d.first = text.str();
            }
        }
    }
    return d;
}

// The same comparison between two of our decodes.
inline PixelDifference compare(const RgbaImage& ours, const RgbaImage& other, int tolerance) {
    const QImage view(other.data.data(), other.width, other.height, other.width * 4,
                      QImage::Format_RGBA8888);
    return compare(ours, view, tolerance);
}

} // namespace pagora::picture::testing
