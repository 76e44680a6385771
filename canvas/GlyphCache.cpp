/*
 * Parses the registry's glyph outline text into QPainterPaths and caches them by face and glyph,
 * then fills those paths into coloured pixel masks cached by size, pen offset and colour. mask()
 * gets its path through outline(), so both caches fill on a glyph's first use. Em sizes are cached
 * per face, apart from both. Masks are dropped all at once at their byte limit, while outlines and
 * em sizes stay.
 */
#include "canvas/GlyphCache.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>

#include <QPainter>

namespace pagora::canvas {

QPainterPath outlineToPath(std::string_view outline) {
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    // Copied so strtod reads a NUL-terminated buffer, which a string_view need not provide.
    const std::string text(outline);
    const char* at = text.c_str();
    const char* end = at + text.size();
    // Reads up to `count` numbers separated by commas or blanks; false when one is missing.
    auto numbers = [&](double* out, int count) {
        for (int i = 0; i < count; ++i) {
            while (at < end && (*at == ',' || *at == ' '))
                ++at;
            char* next = nullptr;
            out[i] = std::strtod(at, &next);
            // strtod consumes nothing when no number follows, as for the second number of "L10",
            // and the parse ends, keeping the commands read before it.
            if (next == at) return false;
            at = next;
        }
        return true;
    };
    while (at < end) {
        const char op = *at++;
        double v[6];
        bool ok = true;
        switch (op) {
        case 'M':
            if ((ok = numbers(v, 2))) path.moveTo(v[0], v[1]);
            break;
        case 'L':
            if ((ok = numbers(v, 2))) path.lineTo(v[0], v[1]);
            break;
        case 'Q':
            if ((ok = numbers(v, 4))) path.quadTo(v[0], v[1], v[2], v[3]);
            break;
        case 'C':
            if ((ok = numbers(v, 6))) path.cubicTo(v[0], v[1], v[2], v[3], v[4], v[5]);
            break;
        case 'Z':
            path.closeSubpath();
            break;
        case ' ':
            break;
        default:
            ok = false;
        }
        if (!ok) break;
    }
    return path;
}

const QPainterPath* GlyphCache::outline(std::string_view faceId, std::uint32_t glyphId) {
    // The member string is reused as the key: face id, NUL, then the glyph id in decimal.
    key_.assign(faceId);
    key_ += '\0';
    key_ += std::to_string(glyphId);
    auto found = outlines_.find(key_);
    if (found == outlines_.end()) {
        std::optional<QPainterPath> path;
        try {
            const std::string& text = registry_.glyphPath(faceId, glyphId);
            if (!text.empty()) path = outlineToPath(text);
        } catch (const std::exception&) {
            return nullptr;
        }
        found = outlines_.emplace(key_, std::move(path)).first;
    }
    return found->second ? &*found->second : nullptr;
}

const GlyphCache::Mask* GlyphCache::mask(std::string_view faceId, std::uint32_t glyphId,
                                         double pixelsPerUnit, double scaleX, int quarter,
                                         unsigned rgba) {
    // The key: face, glyph, scale and horizontal scale to a millionth, pen quarter and colour.
    std::string key(faceId);
    key += '\0';
    // The scales are rounded to millionths, so 0.0125 pixels per unit becomes 12500 and nearly
    // equal zooms share a mask; the array's raw bytes, NULs included, end the key.
    const long long numbers[] = {glyphId, std::llround(pixelsPerUnit * 1e6),
                                 std::llround(scaleX * 1e6), quarter, rgba};
    key.append(reinterpret_cast<const char*>(numbers), sizeof numbers);
    const auto found = masks_.find(key);
    if (found != masks_.end()) return found->second.image.isNull() ? nullptr : &found->second;
    // Checked before the new mask is made, so the total may pass the limit by one image until the
    // next miss.
    if (maskBytes_ >= kMaxMaskBytes) {
        masks_.clear();
        maskBytes_ = 0;
    }
    Mask made;
    if (const QPainterPath* path = outline(faceId, glyphId)) {
        // 1. The outline in device pixels, pen at (quarter / 4, 0), y down.
        // 2. Its pixel bounds, one pixel wider on each side for the anti-aliased edge.
        // 3. Filled into an image of that size.
        const QTransform toDevice(pixelsPerUnit * scaleX, 0, 0, -pixelsPerUnit, quarter / 4.0, 0);
        const QPainterPath placed = toDevice.map(*path);
        const QRectF bounds = placed.boundingRect();
        const int left = static_cast<int>(std::floor(bounds.left())) - 1;
        const int top = static_cast<int>(std::floor(bounds.top())) - 1;
        // Bounds from 2.3 to 9.6 give left 1 and width 11 - 1 = 10, which covers pixels 1 through
        // 10.
        const int width = static_cast<int>(std::ceil(bounds.right())) + 1 - left;
        const int height = static_cast<int>(std::ceil(bounds.bottom())) + 1 - top;
        if (width > 0 && height > 0) {
            made.image = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
            made.image.fill(Qt::transparent);
            QPainter painter(&made.image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.translate(-left, -top);
            painter.fillPath(placed, QColor::fromRgba(rgba));
            made.offset = QPoint(left, top);
            maskBytes_ += static_cast<std::size_t>(made.image.sizeInBytes());
        }
    }
    // A glyph without outline is stored with a null image, so later requests stop at the lookup
    // above and return null.
    const Mask& stored = masks_.emplace(std::move(key), std::move(made)).first->second;
    return stored.image.isNull() ? nullptr : &stored;
}

int GlyphCache::unitsPerEm(std::string_view faceId) {
    const auto found = unitsPerEm_.find(faceId);
    if (found != unitsPerEm_.end()) return found->second;
    int units = 1000;
    try {
        units = registry_.info(faceId).unitsPerEm;
        // A non-positive em becomes 1000, like an unknown face; either value is cached, so each
        // face is asked once.
        if (units <= 0) units = 1000;
    } catch (const std::exception&) {
        // An unknown face draws at the usual em of 1000 units.
    }
    unitsPerEm_.emplace(std::string(faceId), units);
    return units;
}

} // namespace pagora::canvas
