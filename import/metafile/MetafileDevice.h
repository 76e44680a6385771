#pragma once
// The simulated device context both metafile players draw through, and the SVG it writes: the
// mapping from logical to output units, pens, brushes, fonts, clips, text and bitmaps.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "import/metafile/MetafileConvert.h"

namespace pagora::metafile {

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
};
Rgb colorRef(std::uint32_t value);

struct Xform {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0; // x' = a x + c y + e, y' = b x + d y + f
};
Xform multiply(const Xform& first, const Xform& then); // `first` applied first

struct Pen {
    int style = 0; // low nibble: 0 solid … 5 null; 0x100/0x200 end caps; 0x1000/0x2000 joins
    double width = 0;
    Rgb color;
    bool cosmetic = true;
};

struct Brush {
    bool null = false;
    Rgb color{255, 255, 255};
    bool approximated = false;
};

struct Font {
    double height = 0;
    double escapement = 0;
    int weight = 400;
    bool italic = false, underline = false, strike = false;
    int charset = 1;
    std::string face = "Arial";
};

struct Point {
    double x = 0, y = 0;
};

// A clip in output units, kept as SVG path data.
struct ClipState {
    std::string path; // empty: no clip
    bool isRect = false;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

struct DeviceContext {
    Pen pen;
    Brush brush;
    Font font;
    Rgb textColor{0, 0, 0};
    Rgb bkColor{255, 255, 255};
    int bkMode = 2;
    int fillMode = 1;
    int textAlign = 0;
    int rop2 = 13;
    int mapMode = 1;
    Point winOrg{0, 0}, winExt{1, 1}, vpOrg{0, 0}, vpExt{1, 1};
    Xform world;
    Point position;
    bool clockwise = false;
    double miterLimit = 10;
    ClipState clip;
};

// Bitmap bytes as a metafile record holds them: the info header with colours, then the bits.
struct DibSource {
    std::span<const std::uint8_t> info;
    std::span<const std::uint8_t> bits;
};

// How bitmap pixels are combined with the page.
struct BlitEffects {
    std::uint32_t rop = 0x00CC0020;
    std::optional<Rgb> transparent;
    std::optional<int> constantAlpha;
    bool perPixelAlpha = false;
    // The source rectangle in bitmap pixels (from the top-left), or none for the whole bitmap.
    std::optional<std::array<int, 4>> source; // x, y, width, height
};

class MetafileDevice {
public:
    explicit MetafileDevice(const MetafileOptions& options);

    DeviceContext dc;
    double pixelsPerMm = 96 / 25.4;
    double hairline = 1;
    // The frame in output units, when known: the viewBox.
    std::optional<std::array<double, 4>> frame; // x, y, width, height
    double widthPt = 0, heightPt = 0;

    // Logical to output units.
    Xform matrix() const;
    Point map(double x, double y);
    double scaleX() const;
    double scaleY() const;

    // Path data building: each point is mapped, charged and recorded in the bounds.
    void moveTo(std::string& d, double x, double y);
    void lineTo(std::string& d, double x, double y);
    void cubicTo(std::string& d, Point c1, Point c2, Point end);
    void close(std::string& d) { d += "Z"; }
    // An elliptical arc in logical units from angle a0 sweeping `sweep` radians (y down), as
    // cubic pieces of at most 90 degrees; with `move` the path starts at the arc's start.
    void arc(std::string& d, double cx, double cy, double rx, double ry, double a0, double sweep,
             bool move);
    void rectangle(std::string& d, double l, double t, double r, double b);
    void ellipse(std::string& d, double l, double t, double r, double b);

    // Writes a path element with the current brush and pen; `fill`/`stroke` say which apply.
    void drawPath(const std::string& d, bool fill, bool stroke);
    void fillWith(const std::string& d, Rgb color);
    void text(Point reference, const std::u16string& text,
              std::optional<std::array<double, 4>> opaqueRect);
    // Draws a bitmap into the logical rectangle; false when the bitmap cannot be used.
    bool bitmap(const DibSource& dib, double x, double y, double w, double h,
                const BlitEffects& effects);

    // Clips.
    void intersectClipRect(double l, double t, double r, double b);
    void setClipPath(const std::string& d, bool rect, double x0, double y0, double x1, double y1);
    void clearClip() { dc.clip = {}; }

    void skipped(const std::string& name);
    void countRecord(std::uint64_t limit, const char* message);

    MetafileResult finish();

    // Decodes 8-bit text by a font charset (ICU), bytes as code points when that fails.
    static std::u16string decodeCharset(std::span<const std::uint8_t> bytes, int charset);

private:
    void emit(std::string element);
    void chargePoints(std::uint64_t n);
    std::string clipAttribute();
    std::string strokeAttributes();

    const MetafileOptions& options_;
    std::vector<std::string> elements_;
    std::map<std::string, std::string> clipIds_; // path -> id
    std::string defs_;
    std::uint64_t bytes_ = 0, points_ = 0;
    bool hasBounds_ = false;
    double minX_ = 0, minY_ = 0, maxX_ = 0, maxY_ = 0;
    MetafileResult result_;
};

// Numbers as written into the SVG: at most two decimals, no "-0".
std::string fmt(double v);
// Text made safe for XML content and attribute values: characters XML forbids and lone
// surrogates dropped, markup characters escaped.
std::string xmlText(const std::u16string& text);
std::string xmlAttr(const std::string& utf8);
std::string base64(std::span<const std::uint8_t> bytes);

} // namespace pagora::metafile
