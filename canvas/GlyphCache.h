#pragma once
// Glyph outlines for the screen: each face's glyph drawn once as a QPainterPath in font units
// (y up) and kept for every later run that shows it.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include <QImage>
#include <QPainterPath>
#include <QPoint>

#include "text/HbFontRegistry.h"

namespace pagora::canvas {

class GlyphCache {
public:
    explicit GlyphCache(const text::HbFontRegistry& registry) : registry_(registry) {}
    GlyphCache(const GlyphCache&) = delete;
    GlyphCache& operator=(const GlyphCache&) = delete;

    const text::HbFontRegistry& registry() const { return registry_; }

    // The outline of a glyph in font units, y up; null for a glyph without outline. An outline
    // the registry cannot produce (it throws) is null and asked for again next time; an empty
    // outline is remembered as null.
    const QPainterPath* outline(std::string_view faceId, std::uint32_t glyphId);
    // The face's units per em; 1000 when the registry does not know the face.
    int unitsPerEm(std::string_view faceId);
    // How many outlines are cached (empty ones included).
    std::size_t size() const { return outlines_.size(); }

    // A glyph drawn in device pixels, for drawing text at a size and colour seen before by
    // blitting instead of filling its outline again.
    struct Mask {
        QImage image;  // premultiplied colour; null for a glyph without outline
        QPoint offset; // of the image's top-left corner from the pen's whole pixel
    };
    // The glyph at `pixelsPerUnit` device pixels per font unit (horizontally times `scaleX`) with
    // the pen `quarter` quarters of a pixel right of a whole pixel, in `rgba`. Null when the glyph
    // has no outline. When the images reach kMaxMaskBytes they are all dropped.
    const Mask* mask(std::string_view faceId, std::uint32_t glyphId, double pixelsPerUnit,
                     double scaleX, int quarter, unsigned rgba);
    // 64 MB: the glyphs of several pages of text at any zoom up to 512 px per em and a few
    // colours, without letting a long session at changing zooms grow without bound.
    static constexpr std::size_t kMaxMaskBytes = 64u << 20;

private:
    const text::HbFontRegistry& registry_;
    // Keyed by face id, NUL and the glyph id's decimal digits.
    std::unordered_map<std::string, std::optional<QPainterPath>> outlines_;
    std::map<std::string, int, std::less<>> unitsPerEm_;
    std::unordered_map<std::string, Mask> masks_;
    std::size_t maskBytes_ = 0;
    std::string key_;
};

// Parses the registry's outline text ("M10,0L10,700Q…C…Z", commands without blanks) into a
// path; unknown letters end the parse, keeping what was read.
QPainterPath outlineToPath(std::string_view outline);

} // namespace pagora::canvas
