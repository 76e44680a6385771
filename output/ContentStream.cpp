/*
 * Collects PDF content-stream operators as text lines and joins them with toString. Paths,
 * rectangles, colours and matrices are each written as operands followed by their operator. CMYK
 * colours use k/K and RGB colours use rg/RG. Any other colour space is written as RGB black.
 */
#include "output/ContentStream.h"

#include "output/PdfObjects.h"

namespace pagora::output {

namespace {

// Each operand is followed by a blank, then the operator, so {"1","2"} with "m" gives "1 2 m".
std::string join(std::initializer_list<std::string> operands, std::string_view op) {
    std::string line;
    for (const std::string& operand : operands) {
        line += operand;
        line += ' ';
    }
    line += op;
    return line;
}

void colorLine(ContentStream& stream, const model::Color& color, bool stroke) {
    if (color.space == model::ColorSpace::Cmyk) {
        stream.op(
            join({num(color.c), num(color.m), num(color.y), num(color.k)}, stroke ? "K" : "k"));
    } else if (color.space == model::ColorSpace::Rgb) {
        stream.op(join({num(color.r), num(color.g), num(color.b)}, stroke ? "RG" : "rg"));
    } else {
        stream.op(stroke ? "0 0 0 RG" : "0 0 0 rg");
    }
}

} // namespace

void ContentStream::cm(const model::Matrix& m) {
    // A matrix equal to a default-constructed Matrix writes nothing.
    if (m == model::Matrix{}) return;
    op(join({num(m.a, 6), num(m.b, 6), num(m.c, 6), num(m.d, 6), num(m.e), num(m.f)}, "cm"));
}

void ContentStream::path(const model::Path& commands) {
    // The current point is needed to convert a quadratic segment and to reset the position after a
    // closepath.
    double cx = 0, cy = 0;         // current point
    double startX = 0, startY = 0; // start of the current subpath
    for (const model::PathCommand& c : commands) {
        const auto& v = c.v;
        switch (c.op) {
        case 'M':
            op(join({num(v[0]), num(v[1])}, "m"));
            cx = startX = v[0];
            cy = startY = v[1];
            break;
        case 'L':
            op(join({num(v[0]), num(v[1])}, "l"));
            cx = v[0];
            cy = v[1];
            break;
        case 'C':
            op(join({num(v[0]), num(v[1]), num(v[2]), num(v[3]), num(v[4]), num(v[5])}, "c"));
            cx = v[4];
            cy = v[5];
            break;
        case 'Q': {
            // The cubic with the same curve: controls two thirds of the way to the control point.
            const double c1x = cx + 2.0 / 3.0 * (v[0] - cx);
            const double c1y = cy + 2.0 / 3.0 * (v[1] - cy);
            const double c2x = v[2] + 2.0 / 3.0 * (v[0] - v[2]);
            const double c2y = v[3] + 2.0 / 3.0 * (v[1] - v[3]);
            // For example, start (0,0), control (3,3) and end (6,0) give controls (2,2) and (4,2).
            op(join({num(c1x), num(c1y), num(c2x), num(c2y), num(v[2]), num(v[3])}, "c"));
            cx = v[2];
            cy = v[3];
            break;
        }
        case 'Z':
            op("h");
            // After a closepath the current point returns to the subpath's start, as with PDF's h.
            cx = startX;
            cy = startY;
            break;
        // Any other command letter is skipped without output.
        default:
            break;
        }
    }
}

void ContentStream::rect(double x, double y, double w, double h) {
    op(join({num(x), num(y), num(w), num(h)}, "re"));
}

void ContentStream::fillColor(const model::Color& color) {
    colorLine(*this, color, false);
}

void ContentStream::strokeColor(const model::Color& color) {
    colorLine(*this, color, true);
}

std::string ContentStream::toString() const {
    // Each line counts once for its newline, so the reserve covers the whole result. An empty
    // stream gives "".
    std::size_t size = 0;
    for (const std::string& line : lines_)
        size += line.size() + 1;
    std::string out;
    out.reserve(size);
    for (const std::string& line : lines_) {
        out += line;
        out += '\n';
    }
    return out;
}

} // namespace pagora::output
