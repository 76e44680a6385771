// Playing Enhanced Metafile records (MS-EMF) against the simulated device context.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "import/metafile/MetafileConvert.h"
#include "import/metafile/MetafileDevice.h"
#include "import/metafile/MetafileObjects.h"

namespace pagora::metafile {

namespace {

class EmfPlayer {
public:
    EmfPlayer(std::span<const std::uint8_t> data, const MetafileOptions& options)
        : data_(data), device_(options) {}

    // Header is read first because it sets pixelsPerMm and the frame, and every later coordinate
    // mapping depends on them. Records are then played in file order until the data runs out, a
    // record is malformed, or type 14 is reached.
    MetafileResult run() {
        header();
        // Records: type and size (at least 8, a multiple of 4, inside the data); a bad record
        // ends the conversion, EOF ends it normally.
        std::size_t pos = 0;
        // The loop needs eight bytes for a record's type and size; a shorter tail is ignored.
        while (pos + 8 <= data_.size()) {
            const std::uint32_t type = u32(pos), size = u32(pos + 4);
            // The size is compared with the bytes left rather than with pos + size, so a huge size
            // cannot wrap around. With 100 bytes left, a size of 0xFFFFFFF0 stops the loop.
            if (size < 8 || size % 4 != 0 || size > data_.size() - pos) break;
            // Each record, including the final type 14, is counted. A MetafileError is thrown once
            // the count passes kMaxRecords.
            device_.countRecord(kMaxRecords, "EMF has too many records.");
            // rec_ is narrowed to this record before it is played, so r32, i32, i16 and f32 can
            // only read this record's own bytes.
            rec_ = data_.subspan(pos, size);
            pos += size;
            // Type 14 stops playback without being played, and any bytes after it are ignored.
            if (type == 14) break;
            record(type);
        }
        return device_.finish();
    }

private:
    // Reads a little-endian value from the whole data and gives 0 past its end. The top byte is
    // cast before the 24-bit shift so that a byte of 0x80 or more does not overflow the promoted
    // int.
    std::uint32_t u32(std::size_t at) const {
        if (at + 4 > data_.size()) return 0;
        return data_[at] | data_[at + 1] << 8 | data_[at + 2] << 16 |
               static_cast<std::uint32_t>(data_[at + 3]) << 24;
    }
    // Record fields; reads past the record's end give 0, so short records draw nothing useful
    // but never read beyond their bytes.
    std::uint32_t r32(std::size_t at) const {
        // Same assembly as u32, but bounded by the current record.
        if (at + 4 > rec_.size()) return 0;
        return rec_[at] | rec_[at + 1] << 8 | rec_[at + 2] << 16 |
               static_cast<std::uint32_t>(rec_[at + 3]) << 24;
    }
    // The bits are reinterpreted as two's complement, so bytes FF FF FF FF read as -1.
    std::int32_t i32(std::size_t at) const { return static_cast<std::int32_t>(r32(at)); }
    // Used for the 16-bit point forms; bytes FE FF read as -2.
    std::int16_t i16(std::size_t at) const {
        if (at + 2 > rec_.size()) return 0;
        return static_cast<std::int16_t>(rec_[at] | rec_[at + 1] << 8);
    }
    // The bits are copied with memcpy to reinterpret them as a float. NaN and infinities become 0,
    // so transforms and angles built from them stay finite.
    float f32(std::size_t at) const {
        const std::uint32_t v = r32(at);
        float f;
        std::memcpy(&f, &v, 4);
        return std::isfinite(f) ? f : 0.0f;
    }
    // at is checked before the subtraction so it cannot wrap. A length of zero at exactly the
    // record's end still fits.
    bool fits(std::size_t at, std::size_t n) const {
        return at <= rec_.size() && n <= rec_.size() - at;
    }

    // rec_ is pointed at the whole data so the record readers work on header offsets. Example:
    // 1920 device pixels over 508 mm gives 3.78 pixels per millimetre. A micrometre field of
    // 508000 gives the same ratio and, when present, replaces it. Out-of-range values leave
    // pixelsPerMm unchanged.
    void header() {
        // Header: bounds at 8, frame at 24, device pixels at 72 and millimetres at 80 (and
        // micrometres at 100 in headers of 108 bytes or more) give the pixels per millimetre.
        rec_ = data_;
        const std::uint32_t headerSize = u32(4);
        const double pxX = i32(72), mmX = i32(80);
        if (pxX > 0 && mmX > 0 && pxX < 100000 && mmX < 100000) device_.pixelsPerMm = pxX / mmX;
        if (headerSize >= 108) {
            const double umX = i32(100);
            if (pxX > 0 && umX > 0 && umX < 100000000) {
                const double v = pxX / (umX / 1000);
                if (v > 0 && v < 100000) device_.pixelsPerMm = v;
            }
        }
        // Frame values are in hundredths of a millimetre, and s turns them into device pixels.
        // Example: a frame 21000 wide at 3.78 px/mm gives 793.8 pixels, and widthPt is 21000 / 100
        // / 25.4 × 72 ≈ 595.3.
        const double fl = i32(24), ft = i32(28), fr = i32(32), fb = i32(36);
        const double s = device_.pixelsPerMm / 100;
        if (fr > fl && fb > ft) {
            device_.frame = std::array<double, 4>{fl * s, ft * s, (fr - fl) * s, (fb - ft) * s};
            device_.widthPt = (fr - fl) / 100 / 25.4 * 72;
            device_.heightPt = (fb - ft) / 100 / 25.4 * 72;
        } else {
            // Without a usable frame, the inclusive pixel bounds are used, hence the + 1. Left 0
            // and right 99 give a width of 100 pixels.
            const double bl = i32(8), bt = i32(12), br = i32(16), bb = i32(20);
            if (br >= bl && bb >= bt) {
                device_.frame = std::array<double, 4>{bl, bt, br - bl + 1, bb - bt + 1};
                device_.widthPt = (br - bl + 1) / device_.pixelsPerMm / 25.4 * 72;
                device_.heightPt = (bb - bt + 1) / device_.pixelsPerMm / 25.4 * 72;
            }
        }
        // Sets the thinnest stroke width strokeAttributes will write, in SVG units.
        device_.hairline = 1;
    }

    // Shorthand for the device's context. Records change it in place, and objects_ also receives
    // it on select, save and restore.
    DeviceContext& dc() { return device_.dc; }

    // Points of a poly record: 32-bit pairs or 16-bit pairs.
    std::vector<Point> points(std::size_t at, std::uint32_t count, bool small) {
        std::vector<Point> out;
        const std::size_t step = small ? 4 : 8;
        if (!fits(at, static_cast<std::size_t>(count) * step)) return out;
        out.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::size_t p = at + i * step;
            out.push_back(small ? Point{double(i16(p)), double(i16(p + 2))}
                                : Point{double(i32(p)), double(i32(p + 4))});
        }
        return out;
    }

    // Inside a path bracket the geometry is appended to path_ and the fill and stroke flags are
    // dropped. The later fill, stroke or clip record decides how it is used.
    void drawOrCollect(const std::string& d, bool fill, bool stroke) {
        if (inPath_)
            path_ += d;
        else
            device_.drawPath(d, fill, stroke);
    }

    // The count is at 24, after the bounds rectangle at 8, and points start at 28. Types 5, 6, 88
    // and 89 continue from the current position. Types 2, 5, 85 and 88 are Bézier curves. Only
    // types 3 and 86 close and fill.
    void poly(std::uint32_t type, bool small) {
        const std::uint32_t count = r32(24);
        const auto pts = points(28, count, small);
        if (pts.empty()) return;
        std::string d;
        const bool to = type == 5 || type == 6 || type == 88 || type == 89;
        const bool bezier = type == 2 || type == 5 || type == 85 || type == 88;
        std::size_t i = 0;
        // When the path bracket already holds geometry, no move is written, so these segments
        // extend the collected subpath.
        if (to) {
            // The "to" forms continue from the current position (inside a path bracket, from
            // the path collected so far).
            if (!inPath_ || path_.empty()) device_.moveTo(d, dc().position.x, dc().position.y);
        } else {
            // Forms that do not continue from the current position start at their first point, so
            // drawing resumes from index 1.
            device_.moveTo(d, pts[0].x, pts[0].y);
            i = 1;
        }
        // Each cubic takes three points, and a remainder of one or two points is dropped. Example:
        // 7 points give a move and two cubics, from indices 1–3 and 4–6.
        if (bezier) {
            for (; i + 2 < pts.size(); i += 3)
                device_.cubicTo(d, pts[i], pts[i + 1], pts[i + 2]);
        } else {
            for (; i < pts.size(); ++i)
                device_.lineTo(d, pts[i].x, pts[i].y);
        }
        const bool polygon = type == 3 || type == 86;
        if (polygon) device_.close(d);
        // The continuing forms leave the current position at their last point, in logical
        // coordinates.
        if (to) dc().position = pts.back();
        drawOrCollect(d, polygon, true);
    }

    // n group counts start at 32 and are followed by count points. Nothing is drawn unless all
    // count points are present.
    void polyPoly(bool polygon, bool small) {
        const std::uint32_t n = r32(24), count = r32(28);
        if (!fits(32, static_cast<std::size_t>(n) * 4)) return;
        const auto pts = points(32 + static_cast<std::size_t>(n) * 4, count, small);
        if (pts.size() != count) return;
        std::string d;
        std::size_t k = 0;
        for (std::uint32_t i = 0; i < n; ++i) {
            const std::uint32_t c = r32(32 + i * 4);
            // Stops at a group that would run past the remaining points. Example: counts 4 and 3
            // with only 6 points draw the first group only, because 3 > 6 − 4.
            if (c > pts.size() - k) break;
            for (std::uint32_t j = 0; j < c; ++j, ++k)
                j == 0 ? device_.moveTo(d, pts[k].x, pts[k].y)
                       : device_.lineTo(d, pts[k].x, pts[k].y);
            // An empty group neither moves nor closes.
            if (polygon && c > 0) device_.close(d);
        }
        drawOrCollect(d, polygon, true);
    }

    // One type byte per point follows the points. Values with (t & 6) == 6 move, 4 starts a cubic
    // using the next two points, and anything else draws a line. Bit 1 closes the figure after
    // that point.
    void polyDraw(bool small) {
        const std::uint32_t count = r32(24);
        const auto pts = points(28, count, small);
        const std::size_t typesAt = 28 + static_cast<std::size_t>(count) * (small ? 4 : 8);
        if (pts.size() != count || !fits(typesAt, count)) return;
        std::string d;
        // A move to the current position is always written first, so leading line segments have a
        // start point.
        device_.moveTo(d, dc().position.x, dc().position.y);
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint8_t t = rec_[typesAt + i];
            if ((t & 6) == 6) {
                device_.moveTo(d, pts[i].x, pts[i].y);
            } else if ((t & 6) == 4 && i + 2 < count) {
                device_.cubicTo(d, pts[i], pts[i + 1], pts[i + 2]);
                i += 2;
            } else {
                device_.lineTo(d, pts[i].x, pts[i].y);
            }
            if (t & 1) device_.close(d);
        }
        // The current position ends at the last point whenever there is one.
        if (!pts.empty()) dc().position = pts.back();
        drawOrCollect(d, false, true);
    }

    // Angles of the arc records: start and end points projected on the ellipse, sweep by the
    // arc direction (and the matrix orientation).
    void arcRecord(std::uint32_t type) {
        // The box is at 8, the start radial point at 24 and the end radial point at 32. The
        // offsets are divided by the radii, so the angles are the parametric angles that
        // device_.arc expects on the ellipse.
        const double l = i32(8), t = i32(12), r = i32(16), b = i32(20);
        const double cx = (l + r) / 2, cy = (t + b) / 2, rx = std::abs(r - l) / 2,
                     ry = std::abs(b - t) / 2;
        // A box with no width or height draws nothing and leaves the current position unchanged.
        if (rx == 0 || ry == 0) return;
        const double a0 = std::atan2((i32(28) - cy) / ry, (i32(24) - cx) / rx);
        const double a1 = std::atan2((i32(36) - cy) / ry, (i32(32) - cx) / rx);
        const Xform m = device_.matrix();
        // A negative determinant mirrors the drawing and reverses the visible direction, so the
        // context's flag is inverted.
        const bool flipped = m.a * m.d - m.b * m.c < 0;
        // Counter-clockwise on the page is a negative sweep in y-down coordinates.
        const bool clockwise = dc().clockwise != flipped;
        // The sweep is normalised to (0, 2π] for clockwise or [−2π, 0) otherwise; equal start and
        // end angles give a full turn. Example: a0 = 0 and a1 = π/2 counter-clockwise gives π/2,
        // which becomes −3π/2.
        double sweep = a1 - a0;
        if (clockwise) {
            while (sweep <= 0)
                sweep += 2 * std::numbers::pi;
        } else {
            while (sweep >= 0)
                sweep -= 2 * std::numbers::pi;
        }
        std::string d;
        const bool arcTo = type == 55;
        // Type 55 draws a line from the current position to the arc's start, because arc with move
        // false begins with a lineTo.
        if (arcTo) {
            device_.moveTo(d, dc().position.x, dc().position.y);
            device_.arc(d, cx, cy, rx, ry, a0, sweep, false);
        } else {
            device_.arc(d, cx, cy, rx, ry, a0, sweep, true);
        }
        // Type 47 also draws a line to the centre. Types 46 and 47 close and fill, while 45 and 55
        // stay open and are stroked only.
        if (type == 47) device_.lineTo(d, cx, cy);
        if (type == 46 || type == 47) device_.close(d);
        // The new position is the arc's end, computed in logical coordinates from the final angle.
        if (arcTo) dc().position = {cx + rx * std::cos(a0 + sweep), cy + ry * std::sin(a0 + sweep)};
        drawOrCollect(d, type == 46 || type == 47, true);
    }

    // Offsets are relative to the record's start. Any span outside the record gives an empty
    // source, which device_.bitmap rejects because its info has fewer than 12 bytes.
    DibSource dib(std::size_t offBmi, std::size_t cbBmi, std::size_t offBits, std::size_t cbBits) {
        if (!fits(offBmi, cbBmi) || !fits(offBits, cbBits)) return {};
        return {rec_.subspan(offBmi, cbBmi), rec_.subspan(offBits, cbBits)};
    }

    void blit(std::uint32_t type) {
        BlitEffects fx;
        double x, y, w, h;
        DibSource source;
        if (type == 81) { // STRETCHDIBITS
            // Here the destination size is at 72, the raster operation at 68 and the source
            // rectangle at 32.
            x = i32(24), y = i32(28), w = i32(72), h = i32(76);
            fx.rop = r32(68);
            fx.source = std::array<int, 4>{i32(32), i32(36), i32(40), i32(44)};
            source = dib(r32(48), r32(52), r32(56), r32(60));
        } else if (type == 80) { // SETDIBITSTODEVICE
            x = i32(24), y = i32(28), w = i32(40), h = i32(44);
            // The source extent at 40 also serves as the destination size.
            fx.source = std::array<int, 4>{i32(32), i32(36), i32(40), i32(44)};
            source = dib(r32(48), r32(52), r32(56), r32(60));
        } else { // BITBLT 76, STRETCHBLT 77, ALPHABLEND 114, TRANSPARENTBLT 116
            x = i32(24), y = i32(28), w = i32(32), h = i32(36);
            const std::uint32_t v40 = r32(40);
            if (type == 76 || type == 77) fx.rop = v40;
            if (type == 114) {
                fx.constantAlpha = (v40 >> 16) & 0xFF;
                fx.perPixelAlpha = ((v40 >> 24) & 1) != 0;
            }
            if (type == 116) fx.transparent = colorRef(v40);
            // Type 76 has no source size field, so the destination size is used. The other types
            // read it at 100.
            const double cxSrc = type == 76 ? w : i32(100), cySrc = type == 76 ? h : i32(104);
            fx.source = std::array<int, 4>{i32(44), i32(48), int(cxSrc), int(cySrc)};
            source = dib(r32(84), r32(88), r32(92), r32(96));
            // Without bitmap info or bits, only three raster-operation values paint, using black,
            // white or the current brush. Any other value draws nothing and is not reported.
            if (source.info.empty() || r32(88) == 0) {
                // No bitmap: the raster operation alone paints the rectangle.
                const std::uint32_t rop = fx.rop >> 16;
                std::string d;
                device_.rectangle(d, x, y, x + w, y + h);
                if (rop == 0x00)
                    device_.fillWith(d, Rgb{0, 0, 0});
                else if (rop == 0xFF)
                    device_.fillWith(d, Rgb{255, 255, 255});
                else if (rop == 0xF0 && !dc().brush.null)
                    device_.fillWith(d, dc().brush.color);
                return;
            }
        }
        // A bitmap that cannot be decoded is reported under the record's name.
        if (!device_.bitmap(source, x, y, w, h, fx))
            device_.skipped(type == 81   ? "STRETCHDIBITS (bitmap)"
                            : type == 80 ? "SETDIBITSTODEVICE (bitmap)"
                                         : "BLT (bitmap)");
    }

    // The reference point is at 36, the character count at 44, the text offset (from the record
    // start) at 48 and the options at 52. With option bit 2 set, the opaque rectangle is at 56.
    // The count is capped before multiplying, so the byte length cannot overflow.
    void textOut(bool wide) {
        const double rx = i32(36), ry = i32(40);
        const std::uint32_t n = r32(44), off = r32(48), options = r32(52);
        if (n > 1048576) return;
        std::u16string text;
        // Wide text is little-endian UTF-16 code units. Narrow text is decoded through the
        // selected font's charset.
        if (wide) {
            if (!fits(off, static_cast<std::size_t>(n) * 2)) return;
            for (std::uint32_t i = 0; i < n; ++i)
                text += static_cast<char16_t>(rec_[off + 2 * i] | rec_[off + 2 * i + 1] << 8);
        } else {
            if (!fits(off, n)) return;
            text = MetafileDevice::decodeCharset(rec_.subspan(off, n), dc().font.charset);
        }
        std::optional<std::array<double, 4>> opaque;
        if (options & 2)
            opaque = std::array<double, 4>{double(i32(56)), double(i32(60)), double(i32(64)),
                                           double(i32(68))};
        device_.text({rx, ry}, text, opaque);
    }

    // Region data: a header of 32 bytes, then its rectangles.
    std::string regionPath(std::size_t at, std::size_t size, int* rects = nullptr) {
        std::string d;
        if (!fits(at, 32) || size < 32) return d;
        const std::uint32_t count = r32(at + 8);
        if (!fits(at + 32, static_cast<std::size_t>(count) * 16)) return d;
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::size_t p = at + 32 + i * 16;
            device_.rectangle(d, i32(p), i32(p + 4), i32(p + 8), i32(p + 12));
        }
        if (rects) *rects = static_cast<int>(count);
        return d;
    }

    // Types in the long empty-case list are consumed silently. Any type not handled is counted as
    // skipped under its recordName label.
    void record(std::uint32_t type) {
        switch (type) {
        case 1:
            break; // a second header
        case 2:
        case 3:
        case 4:
        case 5:
        case 6:
            poly(type, false);
            break;
        case 85:
        case 86:
        case 87:
        case 88:
        case 89:
            poly(type, true);
            break;
        case 7:
        case 8:
            polyPoly(type == 8, false);
            break;
        case 90:
        case 91:
            polyPoly(type == 91, true);
            break;
        case 56:
            polyDraw(false);
            break;
        case 92:
            polyDraw(true);
            break;
        case 9:
            // Window and viewport origins and extents are stored raw. matrix() rebuilds the
            // mapping from them on every call, so they affect all geometry that follows.
            dc().winExt = {double(i32(8)), double(i32(12))};
            break;
        case 10:
            dc().winOrg = {double(i32(8)), double(i32(12))};
            break;
        case 11:
            dc().vpExt = {double(i32(8)), double(i32(12))};
            break;
        case 12:
            dc().vpOrg = {double(i32(8)), double(i32(12))};
            break;
        case 31:
        case 32: {
            // Types 31 and 32 scale the viewport or window extent by numerator/denominator, with x
            // at 8/12 and y at 16/20. A zero denominator leaves that axis unchanged. Example: an
            // extent of 1000 scaled by 1/2 becomes 500.
            Point& ext = type == 31 ? dc().vpExt : dc().winExt;
            const double xd = i32(12), yd = i32(20);
            if (xd != 0) ext.x = ext.x * i32(8) / xd;
            if (yd != 0) ext.y = ext.y * i32(16) / yd;
            break;
        }
        case 17:
            dc().mapMode = static_cast<int>(r32(8));
            break;
        case 18:
            dc().bkMode = static_cast<int>(r32(8));
            break;
        case 19:
            dc().fillMode = static_cast<int>(r32(8));
            break;
        case 20:
            dc().rop2 = static_cast<int>(r32(8));
            break;
        case 22:
            dc().textAlign = static_cast<int>(r32(8));
            break;
        case 24:
            dc().textColor = colorRef(r32(8));
            break;
        case 25:
            dc().bkColor = colorRef(r32(8));
            break;
        case 27:
            dc().position = {double(i32(8)), double(i32(12))};
            // Inside a path bracket, a move also starts a new subpath in path_.
            if (inPath_) device_.moveTo(path_, dc().position.x, dc().position.y);
            break;
        case 54: {
            const Point to{double(i32(8)), double(i32(12))};
            std::string d;
            if (!inPath_ || path_.empty()) device_.moveTo(d, dc().position.x, dc().position.y);
            device_.lineTo(d, to.x, to.y);
            dc().position = to;
            drawOrCollect(d, false, true);
            break;
        }
        case 30:
            device_.intersectClipRect(i32(8), i32(12), i32(16), i32(20));
            break;
        case 33:
            objects_.save(dc(), device_);
            break;
        case 34:
            objects_.restore(dc(), i32(8));
            break;
        case 57:
            // Only the value 2 selects clockwise; every other value selects counter-clockwise.
            dc().clockwise = r32(8) == 2;
            break;
        case 58:
            dc().miterLimit = r32(8);
            break;
        case 35:
            dc().world = xform(8);
            break;
        case 36: {
            // Mode 1 resets to identity, 2 applies the record's transform before the current one,
            // 3 after it, and 4 replaces it. Any other mode is ignored.
            const std::uint32_t mode = r32(32);
            if (mode == 1)
                dc().world = {};
            else if (mode == 2)
                dc().world = multiply(xform(8), dc().world);
            else if (mode == 3)
                dc().world = multiply(dc().world, xform(8));
            else if (mode == 4)
                dc().world = xform(8);
            break;
        }
        case 37:
            objects_.select(dc(), r32(8));
            break;
        case 40:
            objects_.remove(r32(8));
            break;
        case 38: {
            Pen pen;
            // Style is at 12, width at 16 and colour at 24. A zero width makes the pen cosmetic.
            pen.style = static_cast<int>(r32(12));
            pen.width = i32(16);
            pen.cosmetic = pen.width == 0;
            pen.color = colorRef(r32(24));
            objects_.put(r32(8), pen);
            break;
        }
        case 95: {
            Pen pen;
            // Style is at 28, width at 32 and brush style at 36. A brush style of 1 sets the style
            // kind to 5, which drawPath treats as no stroke. The pen is cosmetic unless the bits
            // under 0xF0000 equal 0x10000.
            const std::uint32_t style = r32(28);
            pen.style = static_cast<int>(style & 0xFFFF);
            pen.width = r32(32);
            pen.cosmetic = (style & 0xF0000) != 0x10000;
            if (r32(36) == 1) pen.style = (pen.style & ~0xF) | 5;
            pen.color = colorRef(r32(40));
            objects_.put(r32(8), pen);
            break;
        }
        case 39: {
            Brush brush;
            // Style 1 is a null brush. Styles other than 0 and 1 keep only the colour and are
            // marked approximated.
            const std::uint32_t style = r32(12);
            brush.null = style == 1;
            brush.color = colorRef(r32(16));
            brush.approximated = style != 0 && style != 1;
            objects_.put(r32(8), brush);
            break;
        }
        case 93:
        case 94: {
            Brush brush;
            brush.approximated = true;
            // Bitmap brushes become a solid colour, averaged over their bitmap.
            brush.color = averageColor(dib(r32(16), r32(20), r32(24), r32(28)));
            objects_.put(r32(8), brush);
            break;
        }
        case 82: {
            Font font;
            // Height is at 12, escapement at 20 and weight at 28. Flag bytes are at 32–34 and the
            // charset at 35 (1 if missing). The face name is up to 32 UTF-16 units from 40, ending
            // at the first NUL. An empty face becomes Arial.
            font.height = i32(12);
            font.escapement = i32(20);
            font.weight = i32(28);
            font.italic = fits(32, 1) && rec_[32];
            font.underline = fits(33, 1) && rec_[33];
            font.strike = fits(34, 1) && rec_[34];
            font.charset = fits(35, 1) ? rec_[35] : 1;
            std::u16string face;
            for (std::size_t i = 0; i < 32 && fits(40 + 2 * i, 2); ++i) {
                const char16_t c = static_cast<char16_t>(rec_[40 + 2 * i] | rec_[41 + 2 * i] << 8);
                if (c == 0) break;
                face += c;
            }
            font.face = utf8(face);
            if (font.face.empty()) font.face = "Arial";
            objects_.put(r32(8), font);
            break;
        }
        case 42:
        case 43: {
            std::string d;
            if (type == 42)
                device_.ellipse(d, i32(8), i32(12), i32(16), i32(20));
            else
                device_.rectangle(d, i32(8), i32(12), i32(16), i32(20));
            drawOrCollect(d, true, true);
            break;
        }
        case 44: {
            const double l = i32(8), t = i32(12), r = i32(16), b = i32(20);
            // The corner size at 24 is a diameter, so it is halved and then capped at half the
            // box. Example: a box 100 wide with a corner of 300 gives rx 50.
            const double rx = std::min(std::abs(i32(24)) / 2.0, std::abs(r - l) / 2);
            const double ry = std::min(std::abs(i32(28)) / 2.0, std::abs(b - t) / 2);
            drawOrCollect(roundRect(l, t, r, b, rx, ry), true, true);
            break;
        }
        case 45:
        case 46:
        case 47:
        case 55:
            arcRecord(type);
            break;
        case 41: {
            // The centre is at 8, the radius at 16, and the start and sweep are degree floats at
            // 20 and 24. The angles are negated because positive degrees turn counter-clockwise on
            // a y-down page. The sweep is clamped to ±3600 degrees, and the arc is joined to the
            // current position by a line.
            const double cx = i32(8), cy = i32(12), radius = r32(16);
            const double start = f32(20), sweep = std::clamp(double(f32(24)), -3600.0, 3600.0);
            const double a0 = -start * std::numbers::pi / 180, sw = -sweep * std::numbers::pi / 180;
            std::string d;
            device_.moveTo(d, dc().position.x, dc().position.y);
            device_.arc(d, cx, cy, radius, radius, a0, sw, false);
            dc().position = {cx + radius * std::cos(a0 + sw), cy + radius * std::sin(a0 + sw)};
            drawOrCollect(d, false, true);
            break;
        }
        case 71: {
            // The brush named at 28 is selected only to fill the region at 32, whose size is at
            // 24. The previous brush is put back afterwards.
            const Brush saved = dc().brush;
            objects_.select(dc(), r32(28));
            device_.drawPath(regionPath(32, r32(24)), true, false);
            dc().brush = saved;
            break;
        }
        case 74:
            device_.drawPath(regionPath(28, r32(24)), true, false);
            break;
        case 75: {
            const std::uint32_t mode = r32(12);
            // Mode 5 with a zero size removes the clip. With a single rectangle, mode 5 replaces
            // the clip and mode 1 intersects it with a rectangular clip. Larger regions replace
            // the clip path in both modes, and other modes are reported as skipped.
            if (mode == 5 && r32(8) == 0) {
                device_.clearClip();
            } else if (mode == 5 || mode == 1) {
                int rects = 0;
                const std::string d = regionPath(16, r32(8), &rects);
                if (rects == 1) {
                    // This is the first rectangle: the region data starts at 16, followed by its
                    // 32-byte header.
                    const std::size_t p = 16 + 32;
                    if (mode == 5) device_.clearClip();
                    device_.intersectClipRect(i32(p), i32(p + 4), i32(p + 8), i32(p + 12));
                } else if (!d.empty()) {
                    device_.setClipPath(d, false, 0, 0, 0, 0);
                }
            } else {
                device_.skipped("EXTSELECTCLIPRGN (" + std::to_string(mode) + ")");
            }
            break;
        }
        case 83:
            textOut(false);
            break;
        case 84:
            textOut(true);
            break;
        case 76:
        case 77:
        case 80:
        case 81:
        case 114:
        case 116:
            blit(type);
            break;
        // Types 59, 60, 61 and 68 open, end, close and abort a path bracket. Ending only stops
        // collecting, so path_ remains for a later fill, stroke or clip record.
        case 59:
            inPath_ = true;
            path_.clear();
            break;
        case 60:
            inPath_ = false;
            break;
        case 61:
            if (!path_.empty()) device_.close(path_);
            break;
        case 68:
            inPath_ = false;
            path_.clear();
            break;
        // Types 62, 63 and 64 draw path_ with the current brush and/or pen, then empty it. Type 67
        // replaces the clip with the path.
        case 62:
            device_.drawPath(path_, true, false);
            path_.clear();
            break;
        case 63:
            device_.drawPath(path_, true, true);
            path_.clear();
            break;
        case 64:
            device_.drawPath(path_, false, true);
            path_.clear();
            break;
        case 67:
            if (!path_.empty()) device_.setClipPath(path_, false, 0, 0, 0, 0);
            path_.clear();
            break;
        case 13:
        case 16:
        case 21:
        case 28:
        case 48:
        case 49:
        case 50:
        case 51:
        case 52:
        case 70:
        case 98:
        case 99:
        case 100:
        case 101:
        case 102:
        case 103:
        case 104:
        case 105:
        case 106:
        case 107:
        case 110:
        case 111:
        case 112:
        case 113:
        case 115:
        case 119:
        case 120:
        case 121:
        case 122:
        case 123:
        case 124:
            break;
        default:
            device_.skipped(recordName(type));
            break;
        }
    }

    // A zero radius gives a plain rectangle. Otherwise four quarter-arcs run clockwise from the
    // top of the right edge over the normalised box, and each arc after the first joins the
    // previous one with a line.
    std::string roundRect(double l, double t, double r, double b, double rx, double ry) {
        std::string d;
        if (rx <= 0 || ry <= 0) {
            device_.rectangle(d, l, t, r, b);
            return d;
        }
        const double L = std::min(l, r), R = std::max(l, r), T = std::min(t, b), B = std::max(t, b);
        const double q = std::numbers::pi / 2;
        device_.arc(d, R - rx, T + ry, rx, ry, -q, q, true);
        device_.arc(d, R - rx, B - ry, rx, ry, 0, q, false);
        device_.arc(d, L + rx, B - ry, rx, ry, q, q, false);
        device_.arc(d, L + rx, T + ry, rx, ry, 2 * q, q, false);
        device_.close(d);
        return d;
    }

    // Reads six floats in the order a, b, c, d, e, f.
    Xform xform(std::size_t at) const {
        return {f32(at), f32(at + 4), f32(at + 8), f32(at + 12), f32(at + 16), f32(at + 20)};
    }

    // Types without a listed name get a numbered label. Because skipped lists each name once,
    // repeats of a type appear once with a higher count.
    static std::string recordName(std::uint32_t type) {
        switch (type) {
        case 15:
            return "SETPIXELV";
        case 23:
            return "SETCOLORADJUSTMENT";
        case 26:
            return "OFFSETCLIPRGN";
        case 29:
            return "EXCLUDECLIPRECT";
        case 53:
            return "EXTFLOODFILL";
        case 65:
            return "FLATTENPATH";
        case 66:
            return "WIDENPATH";
        case 72:
            return "FRAMERGN";
        case 73:
            return "INVERTRGN";
        case 78:
            return "MASKBLT";
        case 79:
            return "PLGBLT";
        case 96:
            return "POLYTEXTOUTA";
        case 97:
            return "POLYTEXTOUTW";
        case 118:
            return "GRADIENTFILL";
        case 108:
            return "SMALLTEXTOUT";
        default:
            return "EMR " + std::to_string(type);
        }
    }

    std::span<const std::uint8_t> data_;
    std::span<const std::uint8_t> rec_;
    MetafileDevice device_;
    // Holds the created pens, brushes and fonts by index, up to kMaxObjects.
    ObjectTable objects_{kMaxObjects, /*stockObjects=*/true};
    bool inPath_ = false;
    std::string path_;
};

} // namespace

// Needs 88 bytes, record type 1 in the first four bytes, and the four signature bytes at offset
// 40.
bool isEmf(std::span<const std::uint8_t> b) {
    return b.size() >= 88 && b[0] == 1 && b[1] == 0 && b[2] == 0 && b[3] == 0 && b[40] == 0x20 &&
           b[41] == 0x45 && b[42] == 0x4D && b[43] == 0x46;
}

// MetafileError from the signature check or any limit reaches the caller; no partial result is
// returned.
MetafileResult convertEmf(std::span<const std::uint8_t> bytes, const MetafileOptions& options) {
    if (!isEmf(bytes)) throw MetafileError("Not an Enhanced Metafile.");
    return EmfPlayer(bytes, options).run();
}

} // namespace pagora::metafile
