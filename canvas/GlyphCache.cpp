#include "canvas/GlyphCache.h"

#include <cstdlib>
#include <exception>

namespace pagora::canvas {

QPainterPath outlineToPath(std::string_view outline) {
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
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

int GlyphCache::unitsPerEm(std::string_view faceId) {
    const auto found = unitsPerEm_.find(faceId);
    if (found != unitsPerEm_.end()) return found->second;
    int units = 1000;
    try {
        units = registry_.info(faceId).unitsPerEm;
        if (units <= 0) units = 1000;
    } catch (const std::exception&) {
        // An unknown face draws at the usual em of 1000 units.
    }
    unitsPerEm_.emplace(std::string(faceId), units);
    return units;
}

} // namespace pagora::canvas
