// Playing Windows Metafile records (MS-WMF) against the simulated device context. WMF records
// hold 16-bit words, most of them in reverse order (the last coordinate first).
#include <cmath>
#include <cstdio>
#include <numbers>

#include "import/metafile/MetafileConvert.h"
#include "import/metafile/MetafileDevice.h"
#include "import/metafile/MetafileObjects.h"

namespace pagora::metafile {

namespace {

// A leading 32-bit value equal to this marks a placeable header of 22 bytes in front of the
// standard header.
constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7;

// Reads little-endian and returns 0 when fewer than two bytes remain, so a truncated record reads
// as zeros instead of past its end.
std::uint16_t le16(std::span<const std::uint8_t> b, std::size_t at) {
    return at + 2 <= b.size() ? static_cast<std::uint16_t>(b[at] | b[at + 1] << 8) : 0;
}
// Built from two 16-bit reads; returns 0 unless all four bytes are present.
std::uint32_t le32(std::span<const std::uint8_t> b, std::size_t at) {
    return at + 4 <= b.size() ? static_cast<std::uint32_t>(le16(b, at) | le16(b, at + 2) << 16) : 0;
}

// Plays one WMF byte span in two passes over the same records: run() reads the headers and fixes
// the frame, then feeds each record to record(), which changes device_.dc, fills or empties
// objects_, or draws through device_. rec_ holds the current record's parameter bytes for p(),
// color() and words().
class WmfPlayer {
public:
    // Only a span and a reference are kept, so the bytes and the options must outlive the player.
    WmfPlayer(std::span<const std::uint8_t> data, const MetafileOptions& options)
        : data_(data), options_(options), device_(options) {}

    // The order is fixed: object capacity is set and the frame mapping installed before the second
    // pass, because records add objects and draw against both.
    MetafileResult run() {
        // 1. The placeable header gives bounds and units per inch; the standard header follows.
        std::size_t start = 0;
        // Stays empty for a zero-width or zero-height rectangle, so a degenerate header never
        // becomes the frame.
        std::optional<std::array<double, 4>> bounds;
        double unitsPerInch = 0;
        // Placeable header: signed left, top, right and bottom at bytes 6 to 13, units per inch at
        // byte 14, and the standard header starting at byte 22.
        if (le32(data_, 0) == kPlaceableKey) {
            const double l = static_cast<std::int16_t>(le16(data_, 6));
            const double t = static_cast<std::int16_t>(le16(data_, 8));
            const double r = static_cast<std::int16_t>(le16(data_, 10));
            const double b = static_cast<std::int16_t>(le16(data_, 12));
            if (r != l && b != t) bounds = std::array<double, 4>{l, t, r, b};
            unitsPerInch = le16(data_, 14);
            start = 22;
        }
        // Bounds handed in by the caller replace the placeable ones, but only when they are not
        // degenerate.
        if (options_.bounds) {
            const auto& ob = *options_.bounds;
            if (ob[2] != ob[0] && ob[3] != ob[1])
                bounds = std::array<double, 4>{double(ob[0]), double(ob[1]), double(ob[2]),
                                               double(ob[3])};
        }
        // The standard header is 18 bytes; its word at +2 must be 9, the same check isWmf makes on
        // an unplaceable file.
        if (start + 18 > data_.size()) throw MetafileError("WMF header is truncated.");
        if (le16(data_, start + 2) != 9) throw MetafileError("WMF header is invalid.");
        // The handle count comes from the header word at +10, capped at kMaxObjects; until this
        // call the table has capacity 0.
        objects_.setCapacity(std::min<std::uint32_t>(le16(data_, start + 10), kMaxObjects));

        // 2. A first pass finds the frame: the first window extent and origin, else the bounds.
        std::optional<Point> ext, org;
        // Only the first records that set the window extent and origin count; the visit returns
        // false once both are found, ending the pass early. Word 1 is x and word 0 is y because
        // parameters are stored last first.
        forEachRecord(start + 18, [&](std::uint16_t fn, std::span<const std::uint8_t> rec) {
            if (fn == 0x020C && !ext) ext = Point{double(w(rec, 1)), double(w(rec, 0))};
            if (fn == 0x020B && !org) org = Point{double(w(rec, 1)), double(w(rec, 0))};
            return !(ext && org);
        });
        // An extent with a zero axis is ignored. Example: extent 2000 by 1000, no origin, bounds
        // starting at (100, 50) give a frame at (100, 50) of 2000 by 1000. With neither a usable
        // extent nor bounds the frame is 1000 by 1000.
        double fx = 0, fy = 0, fw = 0, fh = 0;
        if (ext && ext->x != 0 && ext->y != 0) {
            fx = org ? org->x : (bounds ? (*bounds)[0] : 0);
            fy = org ? org->y : (bounds ? (*bounds)[1] : 0);
            fw = ext->x, fh = ext->y;
        } else if (bounds) {
            fx = (*bounds)[0], fy = (*bounds)[1];
            fw = (*bounds)[2] - (*bounds)[0], fh = (*bounds)[3] - (*bounds)[1];
        }
        if (fw == 0 || fh == 0) fw = 1000, fh = 1000;
        // 3. Play in anisotropic mode with that window and the frame's size as viewport.
        const double ow = std::abs(fw), oh = std::abs(fh);
        device_.frame = std::array<double, 4>{0, 0, ow, oh};
        device_.dc.mapMode = 8;
        device_.dc.winOrg = {fx, fy};
        device_.dc.winExt = {fw, fh};
        device_.dc.vpOrg = {0, 0};
        device_.dc.vpExt = {ow, oh};
        // Page size in points: the caller's size when both are positive, else the bounds in inches
        // times 72, else 0.75 pt per frame unit. Example: bounds 1440 wide at 1440 units per inch
        // give 72 pt.
        if (options_.widthPt > 0 && options_.heightPt > 0) {
            device_.widthPt = options_.widthPt, device_.heightPt = options_.heightPt;
        } else if (bounds && unitsPerInch > 0) {
            device_.widthPt = std::abs((*bounds)[2] - (*bounds)[0]) / unitsPerInch * 72;
            device_.heightPt = std::abs((*bounds)[3] - (*bounds)[1]) / unitsPerInch * 72;
        } else {
            device_.widthPt = ow * 0.75, device_.heightPt = oh * 0.75;
        }
        // Frame units per 1/96 of the page width, at least 0.001. Example: a 2000-unit frame on
        // 150 pt gives 2000 / 200 = 10 units.
        device_.hairline = std::max(0.001, ow / (device_.widthPt * 4 / 3));

        // Each record is counted against kMaxRecords before it plays, and rec_ must be set first
        // because every parameter read goes through it.
        forEachRecord(start + 18, [&](std::uint16_t fn, std::span<const std::uint8_t> rec) {
            device_.countRecord(kMaxRecords, "WMF has too many records.");
            rec_ = rec;
            record(fn);
            return true;
        });
        return device_.finish();
    }

private:
    // Calls `visit` with each record's function and parameter bytes until it returns false, the
    // EOF record comes or a record runs past the end.
    template <typename Visit> void forEachRecord(std::size_t pos, Visit visit) {
        while (pos + 6 <= data_.size()) {
            // The record size is in 16-bit words and includes the 6-byte header; holding it in 64
            // bits keeps words * 2 from overflowing.
            const std::uint64_t words = le32(data_, pos);
            const std::uint16_t fn = le16(data_, pos + 4);
            // Fewer than 3 words cannot hold the header, and a size running past the data ends the
            // walk.
            if (words < 3 || words * 2 > data_.size() - pos) break;
            if (fn == 0) break;
            // The span excludes the size and function fields, so word 0 of rec is the first
            // parameter.
            const auto rec = data_.subspan(pos + 6, static_cast<std::size_t>(words * 2 - 6));
            pos += static_cast<std::size_t>(words * 2);
            if (!visit(fn, rec)) break;
        }
    }

    // The i-th parameter word as a signed 16-bit value; 0 when the record is too short.
    static std::int16_t w(std::span<const std::uint8_t> rec, std::size_t i) {
        return static_cast<std::int16_t>(le16(rec, i * 2));
    }
    std::int16_t p(std::size_t i) const { return w(rec_, i); }
    // A 32-bit value spanning words i and i + 1, used for colours and raster operations.
    std::uint32_t color(std::size_t i) const { return le32(rec_, i * 2); }
    // Counts whole words only; an odd trailing byte is dropped.
    std::size_t words() const { return rec_.size() / 2; }
    DeviceContext& dc() { return device_.dc; }

    // Each function number updates state, adds or removes an object, or draws; a number with no
    // case below is reported through device_.skipped under recordName's name for it.
    void record(std::uint16_t fn) {
        switch (fn) {
        case 0x0201:
            dc().bkColor = colorRef(color(0));
            break;
        case 0x0102:
            dc().bkMode = p(0);
            break;
        case 0x0103:
            // The converter keeps its anisotropic frame mapping; mode 1 changes nothing.
            if (p(0) != 1) dc().mapMode = p(0);
            break;
        case 0x0104:
            dc().rop2 = p(0);
            break;
        case 0x0106:
            dc().fillMode = p(0);
            break;
        case 0x0209:
            dc().textColor = colorRef(color(0));
            break;
        case 0x012E:
            dc().textAlign = static_cast<std::uint16_t>(p(0));
            break;
        case 0x020B:
            dc().winOrg = {double(p(1)), double(p(0))};
            break;
        case 0x020C:
            dc().winExt = {double(p(1)), double(p(0))};
            break;
        case 0x020D:
            dc().vpOrg = {double(p(1)), double(p(0))};
            break;
        case 0x020E:
            dc().vpExt = {double(p(1)), double(p(0))};
            break;
        case 0x020F:
            // Offsets add to the current origin instead of replacing it; x again comes from word
            // 1.
            dc().winOrg.x += p(1), dc().winOrg.y += p(0);
            break;
        case 0x0211:
            dc().vpOrg.x += p(1), dc().vpOrg.y += p(0);
            break;
        case 0x0410:
        case 0x0412: {
            Point& e = fn == 0x0410 ? dc().winExt : dc().vpExt;
            // Each axis is scaled by numerator over denominator and left alone when the
            // denominator is zero. Example: an x extent of 1000 with words 3 and 2 holding 3 and 2
            // becomes 1500.
            if (p(2) != 0) e.x = e.x * p(3) / p(2);
            if (p(0) != 0) e.y = e.y * p(1) / p(0);
            break;
        }
        case 0x001E:
            // Saving and restoring go through the object table, which keeps the stack of saved
            // contexts and its limit.
            objects_.save(dc(), device_);
            break;
        case 0x0127:
            objects_.restore(dc(), p(0));
            break;
        case 0x0416:
            // Parameters are reversed, so word 3 is left and word 0 is bottom.
            device_.intersectClipRect(p(3), p(2), p(1), p(0));
            break;
        // These functions are accepted and dropped without being reported as skipped.
        case 0x0107:
        case 0x0231:
        case 0x0108:
        case 0x020A:
        case 0x0035:
        case 0x0037:
        case 0x0234:
        case 0x0139:
        case 0x0436:
        case 0x0626:
            break;
        case 0x012D:
            // Handles are read unsigned, so a negative word names a high slot.
            objects_.select(dc(), static_cast<std::uint16_t>(p(0)));
            break;
        case 0x01F0:
            objects_.remove(static_cast<std::uint16_t>(p(0)));
            break;
        // Word 1 is the pen width in x, word 2 is not read, and the colour starts at word 3; a
        // width of zero or less gives a cosmetic pen.
        case 0x02FA: {
            Pen pen;
            pen.style = static_cast<std::uint16_t>(p(0));
            pen.width = p(1);
            pen.cosmetic = pen.width <= 0;
            pen.color = colorRef(color(3));
            objects_.add(pen);
            break;
        }
        // Style 1 is a null brush; any style other than 0 and 1 is drawn as a solid brush of its
        // colour and flagged approximated.
        case 0x02FC: {
            Brush brush;
            const int style = static_cast<std::uint16_t>(p(0));
            brush.null = style == 1;
            brush.color = colorRef(color(1));
            brush.approximated = style != 0 && style != 1;
            objects_.add(brush);
            break;
        }
        // The pattern bitmap starts at byte 4, after two words, and only its average colour is
        // kept.
        case 0x0142: {
            Brush brush;
            brush.approximated = true;
            brush.color = averageColor(packedDib(4));
            objects_.add(brush);
            break;
        }
        // This brush record is not read at all: it becomes an approximated mid grey brush so that
        // it still takes a handle.
        case 0x01F9:
            objects_.add(Brush{false, {0x80, 0x80, 0x80}, true});
            break;
        // Height, escapement and weight are words 0, 2 and 4; italic, underline, strike-out and
        // charset are single bytes 10 to 13, with charset 1 when the record is too short. The face
        // is at most 32 bytes from byte 18, stops at a NUL, is decoded by the charset and falls
        // back to Arial when empty.
        case 0x02FB: {
            Font font;
            font.height = p(0);
            font.escapement = p(2);
            font.weight = p(4);
            font.italic = rec_.size() > 10 && rec_[10];
            font.underline = rec_.size() > 11 && rec_[11];
            font.strike = rec_.size() > 12 && rec_[12];
            font.charset = rec_.size() > 13 ? rec_[13] : 1;
            std::string face;
            for (std::size_t i = 18; i < rec_.size() && i < 18 + 32 && rec_[i]; ++i)
                face += static_cast<char>(rec_[i]);
            const auto decoded = MetafileDevice::decodeCharset(
                std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(face.data()),
                                              face.size()),
                font.charset);
            font.face = utf8(decoded);
            if (font.face.empty()) font.face = "Arial";
            objects_.add(font);
            break;
        }
        // Objects that cannot be used still take a slot, because add() fills the lowest free one
        // and later handles must keep their numbers.
        case 0x00F7:
        case 0x06FF:
            objects_.add(Placeholder{});
            break;
        case 0x0214:
            dc().position = {double(p(1)), double(p(0))};
            break;
        // The line runs from the current position to the new point, which becomes the current
        // position; the path is drawn with the fill argument false.
        case 0x0213: {
            std::string d;
            device_.moveTo(d, dc().position.x, dc().position.y);
            dc().position = {double(p(1)), double(p(0))};
            device_.lineTo(d, dc().position.x, dc().position.y);
            device_.drawPath(d, false, true);
            break;
        }
        // A count, then that many x, y pairs in forward order, so words 1 + 2n must be present; n
        // of zero draws nothing. Only the polygon function closes the path and passes true for
        // fill.
        case 0x0324:
        case 0x0325: {
            const std::size_t n = static_cast<std::uint16_t>(p(0));
            if (n == 0 || 1 + 2 * n > words()) break;
            std::string d;
            for (std::size_t i = 0; i < n; ++i)
                i == 0 ? device_.moveTo(d, p(1), p(2))
                       : device_.lineTo(d, p(1 + 2 * i), p(2 + 2 * i));
            if (fn == 0x0324) device_.close(d);
            device_.drawPath(d, fn == 0x0324, true);
            break;
        }
        // A polygon count, one point count per polygon, then all points. Polygons are joined into
        // one path, and the first one that would run past the record ends the loop while those
        // already added are still drawn.
        case 0x0538: {
            const std::size_t polys = static_cast<std::uint16_t>(p(0));
            if (1 + polys > words()) break;
            std::string d;
            std::size_t at = 1 + polys;
            for (std::size_t k = 0; k < polys; ++k) {
                const std::size_t n = static_cast<std::uint16_t>(p(1 + k));
                if (at + 2 * n > words()) break;
                for (std::size_t i = 0; i < n; ++i)
                    i == 0 ? device_.moveTo(d, p(at), p(at + 1))
                           : device_.lineTo(d, p(at + 2 * i), p(at + 2 * i + 1));
                if (n) device_.close(d);
                at += 2 * n;
            }
            device_.drawPath(d, true, true);
            break;
        }
        // Both take left, top, right, bottom in reversed order.
        case 0x041B:
        case 0x0418: {
            std::string d;
            if (fn == 0x041B)
                device_.rectangle(d, p(3), p(2), p(1), p(0));
            else
                device_.ellipse(d, p(3), p(2), p(1), p(0));
            device_.drawPath(d, true, true);
            break;
        }
        // Corner width and height are words 1 and 0, halved and capped at half the rectangle.
        // Example: a 100-wide rectangle with corner width 300 gets rx 50. A zero radius draws a
        // plain rectangle, else four quarter arcs run from the top edge through the right, bottom
        // and left corners.
        case 0x061C: {
            const double l = p(5), t = p(4), r = p(3), b = p(2);
            const double rx = std::min(std::abs(p(1)) / 2.0, std::abs(r - l) / 2);
            const double ry = std::min(std::abs(p(0)) / 2.0, std::abs(b - t) / 2);
            std::string d;
            if (rx <= 0 || ry <= 0) {
                device_.rectangle(d, l, t, r, b);
            } else {
                const double L = std::min(l, r), R = std::max(l, r), T = std::min(t, b),
                             B = std::max(t, b), q = std::numbers::pi / 2;
                device_.arc(d, R - rx, T + ry, rx, ry, -q, q, true);
                device_.arc(d, R - rx, B - ry, rx, ry, 0, q, false);
                device_.arc(d, L + rx, B - ry, rx, ry, q, q, false);
                device_.arc(d, L + rx, T + ry, rx, ry, 2 * q, q, false);
                device_.close(d);
            }
            device_.drawPath(d, true, true);
            break;
        }
        // The bounding box is words 7 to 4, the start point words 3 and 2 (x, y), the end point
        // words 1 and 0. Angles are taken after dividing by the radii, so they are ellipse angles.
        // The pie adds a line to the centre; pie and chord close and fill, the arc only strokes. A
        // flat box draws nothing.
        case 0x0817:
        case 0x081A:
        case 0x0830: {
            const double l = p(7), t = p(6), r = p(5), b = p(4);
            const double cx = (l + r) / 2, cy = (t + b) / 2, rx = std::abs(r - l) / 2,
                         ry = std::abs(b - t) / 2;
            if (rx == 0 || ry == 0) break;
            const double a0 = std::atan2((p(2) - cy) / ry, (p(3) - cx) / rx);
            const double a1 = std::atan2((p(0) - cy) / ry, (p(1) - cx) / rx);
            // Arcs run counter-clockwise on the page; with a y-flipping frame that is positive.
            const Xform m = device_.matrix();
            // A negative determinant means the frame flips y. Example unflipped: a0 = 0, a1 = pi/2
            // gives sweep pi/2 - 2pi = -3pi/2. Equal angles always become a full turn in either
            // direction.
            const bool flipped = m.a * m.d - m.b * m.c < 0;
            double sweep = a1 - a0;
            if (flipped) {
                while (sweep <= 0)
                    sweep += 2 * std::numbers::pi;
            } else {
                while (sweep >= 0)
                    sweep -= 2 * std::numbers::pi;
            }
            std::string d;
            device_.arc(d, cx, cy, rx, ry, a0, sweep, true);
            if (fn == 0x081A) device_.lineTo(d, cx, cy);
            if (fn != 0x0817) device_.close(d);
            device_.drawPath(d, fn != 0x0817, true);
            break;
        }
        case 0x061D: {
            // The operation is the high half of the 32-bit value at word 0; black and white
            // operations fill with those colours, any other fills with the brush colour unless the
            // brush is null.
            const std::uint32_t rop = color(0) >> 16;
            std::string d;
            // Left and top are words 5 and 4, width and height words 3 and 2.
            device_.rectangle(d, p(5), p(4), p(5) + p(3), p(4) + p(2));
            if (rop == 0x00)
                device_.fillWith(d, {0, 0, 0});
            else if (rop == 0xFF)
                device_.fillWith(d, {255, 255, 255});
            else if (!dc().brush.null)
                device_.fillWith(d, dc().brush.color);
            break;
        }
        case 0x0521: {
            const std::size_t n = static_cast<std::uint16_t>(p(0));
            // The string is padded to whole words and the y and x words follow it. Example: 5
            // bytes take 3 words, so y is word 4 and x word 5.
            const std::size_t padded = (n + 1) / 2;
            if (1 + padded + 2 > words()) break;
            const auto bytes = rec_.subspan(2, n);
            const double y = p(1 + padded), x = p(2 + padded);
            device_.text({x, y}, MetafileDevice::decodeCharset(bytes, dc().font.charset),
                         std::nullopt);
            break;
        }
        case 0x0A32: {
            if (words() < 4) break;
            const double y = p(0), x = p(1);
            const std::size_t n = static_cast<std::uint16_t>(p(2));
            const int opts = static_cast<std::uint16_t>(p(3));
            std::size_t at = 8;
            std::optional<std::array<double, 4>> opaque;
            // Either option bit 2 or bit 4 means a four-word rectangle follows the first four
            // words; only bit 2 turns it into an opaque background, and the string then starts at
            // byte 16 instead of 8.
            if (opts & 6) {
                if (rec_.size() < 16) break;
                if (opts & 2)
                    opaque = std::array<double, 4>{double(p(4)), double(p(5)), double(p(6)),
                                                   double(p(7))};
                at = 16;
            }
            // Only the string is read; anything after it in the record is ignored.
            if (at + n > rec_.size()) break;
            device_.text({x, y},
                         MetafileDevice::decodeCharset(rec_.subspan(at, n), dc().font.charset),
                         opaque);
            break;
        }
        case 0x0F43: { // STRETCHDIB
            // The operation is at words 0 and 1, the source rectangle words 6 to 3, the
            // destination words 10 to 7, and the bitmap starts at byte 22.
            if (words() < 11) break;
            BlitEffects fx;
            fx.rop = color(0);
            fx.source = std::array<int, 4>{p(6), p(5), p(4), p(3)};
            if (!device_.bitmap(packedDib(22), p(10), p(9), p(8), p(7), fx))
                device_.skipped("StretchDIB (bitmap)");
            break;
        }
        case 0x0B41: { // DIBSTRETCHBLT
            // A record of 11 words or fewer carries no bitmap and is dropped without being
            // reported.
            const bool withBitmap = words() > 11;
            if (!withBitmap) break;
            BlitEffects fx;
            fx.rop = color(0);
            fx.source = std::array<int, 4>{p(5), p(4), p(3), p(2)};
            if (!device_.bitmap(packedDib(20), p(9), p(8), p(7), p(6), fx))
                device_.skipped("DIBStretchBlt (bitmap)");
            break;
        }
        case 0x0940: { // DIBBITBLT
            const bool withBitmap = words() > 9;
            if (!withBitmap) break;
            BlitEffects fx;
            fx.rop = color(0);
            // This record has no source size, so the source rectangle reuses the destination width
            // and height from words 5 and 4.
            fx.source = std::array<int, 4>{p(3), p(2), p(5), p(4)};
            if (!device_.bitmap(packedDib(16), p(7), p(6), p(5), p(4), fx))
                device_.skipped("DIBBitBlt (bitmap)");
            break;
        }
        case 0x0D33: { // SETDIBTODEV
            // No raster operation is read; the source origin is words 4 and 3 with the destination
            // size from words 6 and 5.
            if (words() < 9) break;
            BlitEffects fx;
            fx.source = std::array<int, 4>{p(4), p(3), p(6), p(5)};
            if (!device_.bitmap(packedDib(18), p(8), p(7), p(6), p(5), fx))
                device_.skipped("SetDIBToDev (bitmap)");
            break;
        }
        default:
            device_.skipped(recordName(fn));
            break;
        }
    }

    // A packed bitmap (info header, colours, bits) from byte `at` of the record.
    DibSource packedDib(std::size_t at) const {
        // At least 40 bytes are required even for a 12-byte core header; any shortfall returns an
        // empty source.
        if (at + 40 > rec_.size()) return {};
        const auto info = rec_.subspan(at);
        const std::uint32_t headerSize = le32(info, 0);
        if (headerSize < 12 || headerSize > info.size()) return {};
        std::size_t colors = 0;
        // Colour entries come from the used count, capped at 256, or 2^bits, 4 bytes each;
        // bit-field compression with a 40-byte header adds 12 bytes of masks. Example: 8 bits with
        // no used count give 1024 table bytes and 1064 header bytes.
        if (headerSize >= 40) {
            const int bits = le16(info, 14);
            const std::uint32_t compression = le32(info, 16);
            const std::uint32_t used = le32(info, 32);
            if (bits <= 8) colors = used ? std::min<std::uint32_t>(used, 256) : (1u << bits);
            std::size_t table = colors * 4;
            if (compression == 3 && headerSize == 40) table += 12;
            const std::size_t infoSize = headerSize + table;
            if (infoSize > info.size()) return {};
            return {info.first(infoSize), info.subspan(infoSize)};
        }
        // A core header has 3-byte colour entries and always 2^bits of them at 8 bits or fewer.
        const int bits = le16(info, 10);
        if (bits <= 8) colors = 1u << bits;
        const std::size_t infoSize = headerSize + colors * 3;
        if (infoSize > info.size()) return {};
        return {info.first(infoSize), info.subspan(infoSize)};
    }

    // Names for the skipped list; any other function appears as four hex digits.
    static std::string recordName(std::uint16_t fn) {
        switch (fn) {
        case 0x0626:
            return "Escape";
        case 0x0419:
            return "FloodFill";
        case 0x0548:
            return "ExtFloodFill";
        case 0x0228:
            return "FillRegion";
        case 0x0429:
            return "FrameRegion";
        case 0x012A:
            return "InvertRegion";
        case 0x012B:
            return "PaintRegion";
        case 0x012C:
            return "SelectClipRegion";
        case 0x0415:
            return "ExcludeClipRect";
        case 0x0220:
            return "OffsetClipRgn";
        case 0x0922:
            return "BitBlt";
        case 0x0B23:
            return "StretchBlt";
        case 0x041F:
            return "SetPixel";
        default: {
            char buf[8];
            std::snprintf(buf, sizeof buf, "0x%04X", fn);
            return buf;
        }
        }
    }

    std::span<const std::uint8_t> data_;
    // Points into data_ and is replaced before each record plays.
    std::span<const std::uint8_t> rec_;
    const MetafileOptions& options_;
    MetafileDevice device_;
    // Starts with capacity 0 and no stock handles; run() sets the capacity from the header.
    ObjectTable objects_{0, /*stockObjects=*/false};
};

} // namespace

// The placeable key alone is enough; otherwise the type must be 1 or 2, the header size 9 words
// and the version 0x0100 or 0x0300.
bool isWmf(std::span<const std::uint8_t> b) {
    if (b.size() < 18) return false;
    if (le32(b, 0) == kPlaceableKey) return true;
    const std::uint16_t type = le16(b, 0), size = le16(b, 2), version = le16(b, 4);
    return (type == 1 || type == 2) && size == 9 && (version == 0x0100 || version == 0x0300);
}

// Throws MetafileError for bytes that are not a WMF; run() may throw too on a truncated or invalid
// standard header.
MetafileResult convertWmf(std::span<const std::uint8_t> bytes, const MetafileOptions& options) {
    if (!isWmf(bytes)) throw MetafileError("Not a Windows Metafile.");
    return WmfPlayer(bytes, options).run();
}

} // namespace pagora::metafile
