#include "import/pub/FreeformOutline.h"

#include <cmath>
#include <vector>

#include "import/pub/ShapePath.h"

namespace pagora::import::pub {

namespace {

constexpr std::size_t kArrayHeader = 6;

// Element size of a complex array: the 16-bit word at byte 4; 0xFFF0 stands for 4.
std::size_t elementSize(Bytes array) {
    if (array.size() < kArrayHeader) return 0;
    const std::uint16_t size = readU16(array, 4);
    return size == 0xFFF0 ? 4 : size;
}

} // namespace

std::optional<ShapeOutline> freeformOutline(Bytes vertices, std::optional<Bytes> segments,
                                            const GeoRect& rect, double widthPt, double heightPt) {
    // 1. Check the size and the coordinate rectangle.
    // 2. Read the points (byte, 16-bit or 32-bit pairs), moved to the rectangle's origin.
    // 3. Interpret the segment codes, or close the points into one polygon without them.
    // 4. Scale the rectangle onto the box.
    if (!std::isfinite(widthPt) || !std::isfinite(heightPt) || widthPt < 0 || heightPt < 0) {
        return std::nullopt;
    }
    if (!std::isfinite(rect.left) || !std::isfinite(rect.top) || !std::isfinite(rect.right) ||
        !std::isfinite(rect.bottom) || rect.right < rect.left || rect.bottom < rect.top) {
        return std::nullopt;
    }
    const std::size_t size = elementSize(vertices);
    if (size != 2 && size != 4 && size != 8) return std::nullopt;
    const std::size_t count =
        std::min<std::size_t>(readU16(vertices, 0), (vertices.size() - kArrayHeader) / size);
    std::vector<model::Point> points;
    points.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = kArrayHeader + i * size;
        double x = 0, y = 0;
        if (size == 2) {
            x = vertices[at];
            y = vertices[at + 1];
        } else if (size == 4) {
            x = static_cast<std::int16_t>(readU16(vertices, at));
            y = static_cast<std::int16_t>(readU16(vertices, at + 2));
        } else {
            x = static_cast<std::int32_t>(readU32(vertices, at));
            y = static_cast<std::int32_t>(readU32(vertices, at + 4));
        }
        points.push_back({x - rect.left, y - rect.top});
    }
    if (points.empty()) return std::nullopt;

    ShapePathBuilder builder;
    if (segments) {
        const std::size_t step = elementSize(*segments) == 4 ? 4 : 2;
        std::vector<std::uint16_t> codes;
        for (std::size_t at = kArrayHeader;
             segments->size() >= kArrayHeader && at + 2 <= segments->size(); at += step) {
            codes.push_back(readU16(*segments, at));
        }
        if (codes.empty()) return std::nullopt;
        interpretSegments(codes, points, builder);
    } else {
        if (points.size() < 2) return std::nullopt;
        polygonPath(points, builder);
    }
    const double extentX = rect.right - rect.left;
    const double extentY = rect.bottom - rect.top;
    return finishPath(builder, extentX == 0 ? 0 : widthPt / extentX,
                      extentY == 0 ? 0 : heightPt / extentY, std::nullopt);
}

} // namespace pagora::import::pub
