#pragma once
// The description of one registered font face and the line metrics derived from it.

#include <optional>
#include <stdexcept>
#include <string>

#include "model/Attributes.h"

namespace pagora::text {

// A font file or face that cannot be used, or a request the registry cannot answer. The message
// is meant for the user (for example "Not an OpenType font").
class FontError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where a face came from: shipped with the program, installed on the computer, or embedded in a
// publication.
enum class FaceSource { Bundled, System, Document };

// The Windows line metrics of a face in font units (usWinAscent, usWinDescent and the line gap
// left over from the hhea line height).
struct WinMetrics {
    int ascent = 0;
    int descent = 0;
    int lineGap = 0;
    bool operator==(const WinMetrics&) const = default;
};

// One face as read from its font file. Lengths are in font units.
struct FaceInfo {
    std::string id; // "family|weight|style", with "#2", "#3", ... when taken by another face
    FaceSource source = FaceSource::Document;
    std::string family;
    // The family of name id 1 when the typographic family (name id 16) differs from it, as in
    // "LM Roman 10" beside "Latin Modern Roman"; documents made elsewhere often ask for it.
    std::string legacyFamily;
    std::string fullName;
    std::string postscriptName;
    int weight = 400; // 1..1000
    model::FontStyle style = model::FontStyle::Normal;
    int unitsPerEm = 1000;
    int ascender = 0;
    int descender = 0; // zero or negative
    int lineGap = 0;
    int capHeight = 0;
    int xHeight = 0;
    int underlinePosition = 0;
    int underlineThickness = 0;
    int strikeoutPosition = 0;
    int strikeoutThickness = 0;
    double italicAngle = 0; // degrees
    bool isCFF = false;
    std::optional<WinMetrics> winMetrics;
    int faceIndex = 0; // index inside a collection, 0 for a single-face file
    bool operator==(const FaceInfo&) const = default;
};

// Line metrics as fractions of the em: multiply by the font size to get points. `descent` is
// positive downwards.
struct LineMetrics {
    double ascent = 0;
    double descent = 0;
    double lineGap = 0;
    bool operator==(const LineMetrics&) const = default;
};

// "normal" or "italic".
const char* styleName(model::FontStyle style);

} // namespace pagora::text
