/*
 * Draws the ribbon's icons in code rather than from image files. Each command name maps to a
 * drawing on a 16 × 16 grid, made through a small pen helper that strokes and fills paths in one
 * colour, lighter when faint and broken when dashed. The name table is built once, on first use;
 * an alias reuses another entry's drawing and toggles mirror or transpose flags on it. ribbonIcon
 * wraps an entry in an icon engine that scales the grid to the requested square, applies those
 * flags and picks the theme's normal or disabled colour. The engine caches one pixmap per size and
 * mode; hasRibbonIcon only looks the name up.
 */
#include "ui/RibbonIcons.h"

#include <cmath>
#include <functional>
#include <map>
#include <numbers>
#include <string>
#include <tuple>

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>

namespace pagora::ui {

namespace {

// Draws on a 16 × 16 grid mapped onto the icon's square; every stroke has round ends so the
// drawings stay even at 17 and 26 pixels.
class Ink {
public:
    // Keeps a reference to the painter, so an Ink must not outlive it. Coordinates are grid units:
    // the painter's transform has to be set up before drawing. Every draw overwrites the painter's
    // pen and brush.
    Ink(QPainter& painter, QColor colour) : p_(painter), colour_(colour) {}

    // The width is in grid units, so it scales with the icon. It stays in force until it is set
    // again, which is why helpers that thicken it (magnifier, magnet) set it back to the 1.3
    // default.
    void width(double w) { width_ = w; }
    // Secondary parts (the page behind, the picture's content) in a lighter tone.
    void faint(bool on) { faint_ = on; }
    // Affects strokes only; fills ignore it.
    void dashed(bool on) { dashed_ = on; }

    void line(double x1, double y1, double x2, double y2) {
        // Built as a path so a single line goes through the same pen setup as every other stroke.
        QPainterPath path({x1, y1});
        path.lineTo(x2, y2);
        stroke(path);
    }
    void rect(double x, double y, double w, double h, double radius = 0) {
        QPainterPath path;
        // A radius of 0 gives square corners.
        path.addRoundedRect(QRectF(x, y, w, h), radius, radius);
        stroke(path);
    }
    void fillRect(double x, double y, double w, double h, double radius = 0) {
        QPainterPath path;
        path.addRoundedRect(QRectF(x, y, w, h), radius, radius);
        fill(path);
    }
    // Clears the area (the icon's background is transparent) so a shape can stand in front.
    void clearRect(double x, double y, double w, double h) {
        // save/restore puts the composition mode back, so only this fill clears pixels.
        p_.save();
        p_.setCompositionMode(QPainter::CompositionMode_Clear);
        // Clear mode makes the pixels transparent whatever the brush. The area grows by 0.6 on
        // each side, about half the default 1.3 stroke width, so outlines drawn earlier leave a
        // small gap around whatever is drawn on top afterwards.
        p_.fillRect(QRectF(x - 0.6, y - 0.6, w + 1.2, h + 1.2), Qt::transparent);
        p_.restore();
    }
    void ellipse(double cx, double cy, double rx, double ry, bool filled = false) {
        QPainterPath path;
        path.addEllipse(QPointF(cx, cy), rx, ry);
        // rx and ry are radii around the centre, not a bounding box.
        filled ? fill(path) : stroke(path);
    }
    void poly(std::initializer_list<QPointF> points, bool closed, bool filled = false) {
        QPainterPath path;
        bool first = true;
        for (const QPointF& point : points) {
            // The first point starts the path and every later point extends it; an empty list
            // leaves an empty path.
            first ? path.moveTo(point) : path.lineTo(point);
            first = false;
        }
        if (closed) path.closeSubpath();
        filled ? fill(path) : stroke(path);
    }
    // A line with a filled head at its end.
    void arrow(double x1, double y1, double x2, double y2, double head = 2.6) {
        // `head` is the head's length back from the tip. The shaft stops at the head's base so its
        // round cap does not show past the tip.
        const double angle = std::atan2(y2 - y1, x2 - x1);
        const QPointF tip(x2, y2);
        const QPointF back(x2 - head * std::cos(angle), y2 - head * std::sin(angle));
        line(x1, y1, back.x(), back.y());
        // The perpendicular half-width of the head is 0.6 × head. For (1.5, 8) → (14.5, 8) with
        // head 4: back is (10.5, 8), side is (0, 2.4), and the triangle is (14.5, 8), (10.5,
        // 10.4), (10.5, 5.6).
        const QPointF side(-std::sin(angle) * head * 0.6, std::cos(angle) * head * 0.6);
        poly({tip, back + side, back - side}, true, true);
    }
    // An arc around (cx, cy) from one angle to another (degrees, counter-clockwise positive, as
    // QPainterPath counts them) with a head at its end.
    void arcArrow(double cx, double cy, double r, double from, double sweep) {
        QPainterPath path;
        const QRectF box(cx - r, cy - r, 2 * r, 2 * r);
        // arcMoveTo starts a new subpath on the arc itself, so no stray segment runs from the
        // path's origin.
        path.arcMoveTo(box, from);
        path.arcTo(box, from, sweep);
        stroke(path);
        // The end angle in radians. The y term is negated because screen y grows downward while
        // the angle counts counter-clockwise.
        const double end = (from + sweep) * std::numbers::pi / 180;
        const QPointF tip(cx + r * std::cos(end), cy - r * std::sin(end));
        // The tangent in the direction of travel.
        const double sign = sweep > 0 ? 1 : -1;
        // The derivative of (cos e, −sin e) is (−sin e, −cos e); multiplying by the sweep's sign
        // points it onward. rotateRight ends at −90°: the tip is (8, 14), along is (−1, 0) and
        // across is (0, 1), giving the head (5.8, 14), (8, 16), (8, 12).
        const QPointF along(-std::sin(end) * sign, -std::cos(end) * sign);
        const QPointF across(along.y(), -along.x());
        poly({tip + along * 2.2, tip + across * 2.0, tip - across * 2.0}, true, true);
    }
    void text(const QString& text, QRectF box, double size, int weight = QFont::Normal,
              bool italic = false, const QString& family = QString()) {
        // An empty family means the painter's current font family.
        QFont font(family.isEmpty() ? p_.font().family() : family);
        // Pixel sizes are whole numbers: the glyphs are laid out at 100 px and scaled to the
        // grid's units.
        font.setPixelSize(100);
        font.setWeight(QFont::Weight(weight));
        font.setItalic(italic);
        QPainterPath path;
        path.addText(0, 0, font, text);
        // A size of 12 scales the 100 px outlines by 0.12, so `size` is the letter's pixel size in
        // grid units.
        path = QTransform::fromScale(size / 100, size / 100).map(path);
        const QRectF bounds = path.boundingRect();
        // The text is centred on its ink, meaning the outline's bounding box rather than the font
        // metrics, so "x" and "2" sit where their glyphs actually are. The box only positions the
        // text; it neither clips nor scales it.
        path.translate(box.center() - bounds.center());
        fill(path);
    }
    void fill(const QPainterPath& path) {
        // No pen, so fills have no outline and do not grow by the stroke width.
        p_.setPen(Qt::NoPen);
        p_.setBrush(tone());
        p_.drawPath(path);
    }
    void stroke(const QPainterPath& path) {
        QPen pen(tone(), width_, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        // Qt measures dash patterns in multiples of the pen width, so the gaps scale with width().
        // Round caps lengthen each dash.
        if (dashed_) pen.setDashPattern({1.2, 1.6});
        p_.setPen(pen);
        p_.setBrush(Qt::NoBrush);
        p_.drawPath(path);
    }

private:
    QColor tone() const {
        QColor c = colour_;
        // Alpha is multiplied rather than replaced, so a colour that is already translucent stays
        // proportionally lighter.
        if (faint_) c.setAlphaF(c.alphaF() * 0.45f);
        return c;
    }

    QPainter& p_;
    QColor colour_;
    // Defaults for every drawing, because the engine makes a fresh Ink for each paint.
    double width_ = 1.3;
    bool faint_ = false;
    bool dashed_ = false;
};

using Drawing = std::function<void(Ink&)>;

// Text lines of a paragraph: four rows whose left and right ends are given per row.
void rows(Ink& ink, std::initializer_list<std::pair<double, double>> spans, double top = 3,
          double step = 3.33) {
    // One row per span, whatever their number. With the defaults the rows fall at y 3, 6.33, 9.66
    // and 12.99.
    double y = top;
    for (const auto& [from, to] : spans) {
        ink.line(from, y, to, y);
        y += step;
    }
}

void page(Ink& ink, double x, double y, double w, double h) {
    // The folded corner is 30 % of the shorter side; page(i, 2.5, 1.5, 11, 13) gets a fold of 3.3.
    const double fold = std::min(w, h) * 0.3;
    ink.poly({{x, y}, {x + w - fold, y}, {x + w, y + fold}, {x + w, y + h}, {x, y + h}}, true);
    // Drawn open: the fold's two inner edges, since the closed outline above already has the
    // diagonal.
    ink.poly({{x + w - fold, y}, {x + w - fold, y + fold}, {x + w, y + fold}}, false);
}

void picture(Ink& ink, double x, double y, double w, double h) {
    ink.rect(x, y, w, h, 1);
    // The hills and sun are laid out on a 12 × 10 grid stretched to the box. The sun's radius of
    // 1.1 is not stretched.
    const double sx = w / 12, sy = h / 10;
    ink.poly({{x + 1 * sx, y + 9 * sy},
              {x + 4.5 * sx, y + 5 * sy},
              {x + 7 * sx, y + 7.5 * sy},
              {x + 8.5 * sx, y + 6 * sy},
              {x + 11 * sx, y + 9 * sy}},
             false);
    ink.ellipse(x + 8.5 * sx, y + 3 * sy, 1.1, 1.1, true);
}

void magnifier(Ink& ink) {
    // The lens is centred at (6.5, 6.5); zoomIn and zoomOut draw their signs around that centre.
    ink.ellipse(6.5, 6.5, 4.3, 4.3);
    ink.width(1.8);
    ink.line(9.7, 9.7, 14, 14);
    // Back to the default so drawings that continue after the magnifier stroke at 1.3.
    ink.width(1.3);
}

// A magnet on the left, for the snapping toggles.
void magnet(Ink& ink) {
    // A U shape: down the left leg to y 7.5, then a half ellipse from 180° through the bottom (y
    // 10.5) to the right side, then up to y 3.
    QPainterPath path({2.5, 3});
    path.lineTo(2.5, 7.5);
    // The arc starts at (2.5, 7.5), the current point, so no joining segment is added.
    path.arcTo(QRectF(2.5, 4.5, 7, 6), 180, 180);
    path.lineTo(9.5, 3);
    ink.width(1.8);
    ink.stroke(path);
    ink.width(1.3);
    // The pole ends: filled squares over the tops of the two legs at x 2.5 and 9.5.
    ink.fillRect(1.6, 2, 1.8, 1.8);
    ink.fillRect(8.6, 2, 1.8, 1.8);
}

// A small table: a grid of three columns and `lines` rows in the box.
void grid(Ink& ink, double x, double y, double w, double h, int columns, int lines) {
    // columns − 1 inner vertical lines and lines − 1 inner horizontal ones; counts of 1 or less
    // leave only the frame.
    ink.rect(x, y, w, h);
    for (int c = 1; c < columns; ++c)
        ink.line(x + w * c / columns, y, x + w * c / columns, y + h);
    for (int r = 1; r < lines; ++r)
        ink.line(x, y + h * r / lines, x + w, y + h * r / lines);
}

// Two chain links side by side, apart by `gap`.
void chain(Ink& ink, double gap) {
    // Each link is 8 × 5 with radius 2.5, half its height, so the ends are fully round. With gap 0
    // the links span x 1.5–9.5 and 6.5–14.5 and overlap by 3; each moves out by gap / 2.
    ink.rect(1.5 - gap / 2, 5.5, 8, 5, 2.5);
    ink.rect(6.5 + gap / 2, 5.5, 8, 5, 2.5);
}

// The transforms that make an icon out of another: mirrored across the vertical axis or the
// horizontal one, or with x and y swapped.
enum Transform { None = 0, FlipX = 1, FlipY = 2, Transpose = 4 };

// `transform` is a bit set of Transform flags, combined with |.
struct Entry {
    Drawing draw;
    int transform = None;
};

const std::map<std::string, Entry, std::less<>>& drawings() {
    // The table is a function-local static, built on the first call and shared by every later one.
    // std::less<> lets find() take a string_view without building a string.
    static const std::map<std::string, Entry, std::less<>> table = [] {
        std::map<std::string, Entry, std::less<>> t;
        const auto add = [&t](const std::string& name, Drawing draw, int transform = None) {
            // Adding a name twice replaces the earlier entry.
            t[name] = Entry{std::move(draw), transform};
        };
        const auto alias = [&t](const std::string& name, const std::string& like,
                                int transform = None) {
            // at() throws if `like` is not in the table yet, so every alias must come after its
            // source. The copy also copies the drawing's function.
            Entry entry = t.at(like);
            // XOR composes flags along alias chains: align.bottom = align.top (Transpose) ^ FlipY
            // = Transpose | FlipY. Giving the same flag twice cancels it.
            entry.transform ^= transform;
            t[name] = entry;
        };
        // Captured by value into the italic drawing, which needs a serif face for a recognisable
        // slanted I.
        const QString serif = QStringLiteral("serif");

        // Clipboard.
        add("edit.paste", [](Ink& i) {
            i.rect(3, 2.5, 10, 12, 1.5);
            i.fillRect(5.5, 1.3, 5, 2.7, 0.8);
            rows(i, {{5.5, 10.5}, {5.5, 10.5}, {5.5, 8.5}}, 7, 2.5);
        });
        add("edit.cut", [](Ink& i) {
            i.ellipse(4.5, 12.3, 2.1, 2.1);
            i.ellipse(11.5, 12.3, 2.1, 2.1);
            i.line(5.8, 10.6, 11.2, 1.8);
            i.line(10.2, 10.6, 4.8, 1.8);
        });
        add("edit.copy", [](Ink& i) {
            i.poly({{5.5, 11.5}, {2.5, 11.5}, {2.5, 2}, {10.5, 2}, {10.5, 5}}, false);
            i.rect(5.5, 5, 8, 9.5, 1);
        });
        add("edit.duplicate", [](Ink& i) {
            i.poly({{5.5, 11.5}, {2.5, 11.5}, {2.5, 2}, {10.5, 2}, {10.5, 5}}, false);
            i.rect(5.5, 5, 8, 9.5, 1);
            i.line(9.5, 7.5, 9.5, 12);
            i.line(7.25, 9.75, 11.75, 9.75);
        });
        add("edit.undo", [](Ink& i) {
            // A curve from the arrow's base at (5, 6) that bends round to the lower right; the
            // head is drawn separately as a filled triangle pointing left.
            QPainterPath path({5, 6});
            path.cubicTo(11, 5.5, 14.5, 8, 12.5, 11.5);
            path.lineTo(11, 13.5);
            i.stroke(path);
            i.poly({{1.8, 6}, {6, 2.8}, {6, 9.2}}, true, true);
        });
        // Mirrored across x = 8, so the arrow points right.
        alias("edit.redo", "edit.undo", FlipX);

        // Font styles: letters in the interface's font.
        add("format.bold", [](Ink& i) { i.text("B", {1, 1, 14, 14}, 12, QFont::Black); });
        add("format.italic", [serif](Ink& i) {
            i.text("I", {1, 1, 14, 14}, 12, QFont::Normal, true, serif);
        });
        add("format.underline", [](Ink& i) {
            i.text("U", {1, 0, 14, 12.5}, 10.5);
            i.line(3.5, 14.2, 12.5, 14.2);
        });
        add("format.strikethrough", [](Ink& i) {
            i.text("S", {1, 1, 14, 14}, 11.5);
            i.line(2, 8.2, 14, 8.2);
        });
        add("format.superscript", [](Ink& i) {
            i.text("x", {0.5, 4, 10, 11}, 10);
            i.text("2", {10, 0.5, 5.5, 7}, 6, QFont::Bold);
        });
        add("format.subscript", [](Ink& i) {
            i.text("x", {0.5, 1, 10, 11}, 10);
            i.text("2", {10, 9, 5.5, 7}, 6, QFont::Bold);
        });
        add("format.clearFormatting", [](Ink& i) {
            i.text("A", {0, 0.5, 11, 12}, 10.5);
            i.line(9.5, 9.5, 14.5, 14.5);
            i.line(14.5, 9.5, 9.5, 14.5);
        });

        // Paragraph.
        add("format.bullets", [](Ink& i) {
            for (double y : {3.5, 8.0, 12.5}) {
                i.ellipse(2.8, y, 1.2, 1.2, true);
                i.line(6, y, 14.5, y);
            }
        });
        add("format.numbering", [](Ink& i) {
            // n advances once per row, so each of the three rows gets its own digit.
            const char* digits[] = {"1", "2", "3"};
            int n = 0;
            for (double y : {3.5, 8.0, 12.5}) {
                i.text(digits[n++], {0.3, y - 2.3, 4.5, 4.6}, 4.6, QFont::Bold);
                i.line(6, y, 14.5, y);
            }
        });
        add("ui.indentMore", [](Ink& i) {
            rows(i, {{1.5, 14.5}, {7, 14.5}, {7, 14.5}, {1.5, 14.5}}, 2.5, 3.66);
            i.poly({{1.5, 6}, {4.8, 8}, {1.5, 10}}, true, true);
        });
        add("ui.indentLess", [](Ink& i) {
            rows(i, {{1.5, 14.5}, {7, 14.5}, {7, 14.5}, {1.5, 14.5}}, 2.5, 3.66);
            i.poly({{4.8, 6}, {1.5, 8}, {4.8, 10}}, true, true);
        });
        add("format.ltr", [](Ink& i) {
            i.text(QStringLiteral("¶"), {3, 0, 10, 9}, 10, QFont::Bold);
            i.width(1.5);
            i.arrow(1.5, 13, 14.5, 13, 3.4);
        });
        add("format.rtl", [](Ink& i) {
            i.text(QStringLiteral("¶"), {3, 0, 10, 9}, 10, QFont::Bold);
            i.width(1.5);
            i.arrow(14.5, 13, 1.5, 13, 3.4);
        });
        // The colour pickers' signs: a letter over a bar, and a marker pen.
        add("ui.fontColor", [](Ink& i) {
            i.text("A", {1, 0, 14, 11}, 11, QFont::Bold);
            i.fillRect(1.5, 12.5, 13, 2.5, 0.5);
        });
        add("ui.highlight", [](Ink& i) {
            i.poly({{5, 10}, {11.5, 2.5}, {14, 5}, {7.5, 12.5}}, true);
            // The pen's tip is drawn filled over the body's lower end.
            i.poly({{5, 10}, {7.5, 12.5}, {5.5, 13.5}, {4, 12}}, true, true);
            // Faint is set last, so only the bar under the pen comes out lighter.
            i.faint(true);
            i.fillRect(1, 14, 14, 2);
        });
        add("format.align.left", [](Ink& i) {
            rows(i, {{1.5, 14.5}, {1.5, 10}, {1.5, 14.5}, {1.5, 8}});
        });
        add("format.align.center", [](Ink& i) {
            rows(i, {{1.5, 14.5}, {4, 12}, {1.5, 14.5}, {5, 11}});
        });
        add("format.align.right", [](Ink& i) {
            rows(i, {{1.5, 14.5}, {6, 14.5}, {1.5, 14.5}, {8, 14.5}});
        });
        add("format.align.justify", [](Ink& i) {
            rows(i, {{1.5, 14.5}, {1.5, 14.5}, {1.5, 14.5}, {1.5, 9}});
        });
        add("menu:lineSpacing", [](Ink& i) {
            rows(i, {{7.5, 14.5}, {7.5, 14.5}, {7.5, 14.5}, {7.5, 14.5}});
            i.width(1.1);
            // Both arrows start at the middle, y 8, and point outward to the top and bottom.
            i.arrow(3.5, 8, 3.5, 1.5, 2.4);
            i.arrow(3.5, 8, 3.5, 14.5, 2.4);
        });
        add("format.dropCap", [](Ink& i) {
            i.text("A", {1, 1, 8, 9}, 9.5, QFont::Bold);
            rows(i, {{10.5, 14.5}, {10.5, 14.5}, {10.5, 14.5}}, 2.8, 3.2);
            i.line(1.5, 13, 14.5, 13);
        });
        add("view.specialChars", [](Ink& i) {
            i.text(QStringLiteral("¶"), {1, 1, 14, 14}, 12, QFont::Bold);
        });

        // Objects.
        add("insert.textBox", [](Ink& i) {
            i.rect(1.5, 1.5, 13, 13, 1);
            i.text("A", {3, 3, 10, 10}, 8.5, QFont::Bold);
        });
        add("insert.picture", [](Ink& i) { picture(i, 1.5, 2.5, 13, 11); });
        add("insert.pictureFrame", [](Ink& i) {
            i.dashed(true);
            i.rect(1.5, 2.5, 13, 11);
            i.dashed(false);
            i.faint(true);
            i.line(1.5, 2.5, 14.5, 13.5);
            i.line(14.5, 2.5, 1.5, 13.5);
        });
        add("menu:shapes", [](Ink& i) {
            i.rect(1.5, 6.5, 8, 8);
            // Clears the circle's whole bounding square (plus margin) before the circle is
            // outlined, so the square's corner disappears behind the circle.
            i.clearRect(6.5, 1.5, 8, 8);
            i.ellipse(10.5, 5.5, 4, 4);
        });
        add("insert.table", [](Ink& i) { grid(i, 1.5, 2.5, 13, 11, 3, 3); });
        add("insert.file", [](Ink& i) {
            page(i, 3, 1.5, 10, 13);
            i.arrow(8, 5.5, 8, 12.5, 2.4);
        });

        // Arrange.
        add("arrange.order.front", [](Ink& i) {
            i.rect(1.5, 1.5, 7, 7);
            i.rect(7.5, 7.5, 7, 7);
            // The middle square is cleared and then filled, so it covers both outlines: the front
            // object.
            i.clearRect(4.5, 4.5, 7, 7);
            i.fillRect(4.5, 4.5, 7, 7);
        });
        add("arrange.order.back", [](Ink& i) {
            i.fillRect(4.5, 4.5, 7, 7);
            // Here the filled square goes first and the outlines' areas are cleared over it, so
            // the outlines stand in front.
            i.clearRect(1.5, 1.5, 7, 7);
            i.rect(1.5, 1.5, 7, 7);
            i.clearRect(7.5, 7.5, 7, 7);
            i.rect(7.5, 7.5, 7, 7);
        });
        add("arrange.order.forward", [](Ink& i) {
            i.rect(1.5, 1.5, 9, 9);
            i.clearRect(6, 6, 8.5, 8.5);
            i.fillRect(6, 6, 8.5, 8.5);
        });
        add("arrange.order.backward", [](Ink& i) {
            i.fillRect(6, 6, 8.5, 8.5);
            i.clearRect(1.5, 1.5, 9, 9);
            i.rect(1.5, 1.5, 9, 9);
        });
        add("arrange.group", [](Ink& i) {
            i.dashed(true);
            i.rect(1, 1, 14, 14);
            i.dashed(false);
            i.rect(3.5, 3.5, 5, 5);
            i.fillRect(7.5, 7.5, 5, 5);
        });
        add("arrange.ungroup", [](Ink& i) {
            i.rect(1.5, 1.5, 6, 6);
            i.fillRect(8.5, 8.5, 6, 6);
            i.dashed(true);
            i.faint(true);
            i.line(1.5, 14.5, 14.5, 1.5);
        });
        add("arrange.align.left", [](Ink& i) {
            i.line(1.5, 1, 1.5, 15);
            i.fillRect(3.5, 3, 10, 3.5, 0.5);
            i.fillRect(3.5, 9.5, 6, 3.5, 0.5);
        });
        add("arrange.align.centerH", [](Ink& i) {
            i.line(8, 1, 8, 15);
            i.fillRect(2.5, 3, 11, 3.5, 0.5);
            i.fillRect(4.5, 9.5, 7, 3.5, 0.5);
        });
        // The right-align icon is the left one mirrored across x = 8.
        alias("arrange.align.right", "arrange.align.left", FlipX);
        // Transpose turns the vertical line into a horizontal one at the top, with the bars
        // hanging below it.
        alias("arrange.align.top", "arrange.align.left", Transpose);
        alias("arrange.align.middle", "arrange.align.centerH", Transpose);
        // Transpose | FlipY: the line moves to y 14.5. This only comes out right because the
        // engine applies Transpose to the drawing before FlipY.
        alias("arrange.align.bottom", "arrange.align.top", FlipY);
        add("arrange.distribute.h", [](Ink& i) {
            i.line(1.5, 1, 1.5, 15);
            i.line(14.5, 1, 14.5, 15);
            i.fillRect(5.5, 3.5, 5, 9, 0.5);
        });
        alias("arrange.distribute.v", "arrange.distribute.h", Transpose);
        // With no flags, the align menu shows the left-align drawing unchanged.
        alias("menu:align", "arrange.align.left");
        // Starts at 160° and sweeps 250° clockwise, ending at −90°, the bottom, with the head at
        // (8, 14).
        add("arrange.rotateRight", [](Ink& i) { i.arcArrow(8, 8.5, 5.5, 160, -250); });
        alias("arrange.rotateLeft", "arrange.rotateRight", FlipX);
        alias("menu:rotate", "arrange.rotateRight");
        add("arrange.flipH", [](Ink& i) {
            i.dashed(true);
            i.line(8, 1, 8, 15);
            i.dashed(false);
            i.poly({{6, 3}, {6, 13}, {1, 13}}, true);
            i.poly({{10, 3}, {10, 13}, {15, 13}}, true, true);
        });
        // Transposing turns the vertical mirror line horizontal and stacks the two triangles.
        alias("arrange.flipV", "arrange.flipH", Transpose);
        add("arrange.wrap.none", [](Ink& i) {
            rows(i, {{1, 15}, {1, 15}, {1, 15}, {1, 15}}, 2.5, 3.66);
            // Clears behind the square so the text lines break around it instead of running
            // through it.
            i.clearRect(5, 5, 6, 6);
            i.fillRect(5, 5, 6, 6);
        });
        add("arrange.wrap.box", [](Ink& i) {
            i.line(1, 2, 15, 2);
            i.line(1, 14, 15, 14);
            for (double y : {6.0, 10.0}) {
                i.line(1, y, 3, y);
                i.line(13, y, 15, y);
            }
            i.fillRect(5, 4.5, 6, 7);
        });
        add("arrange.wrap.contour", [](Ink& i) {
            i.line(1, 2, 15, 2);
            i.line(1, 14, 15, 14);
            for (double y : {6.0, 10.0}) {
                i.line(1, y, 3.5, y);
                i.line(12.5, y, 15, y);
            }
            i.ellipse(8, 8, 3.5, 3.5, true);
        });
        add("arrange.wrap.jump", [](Ink& i) {
            i.line(1, 2, 15, 2);
            i.line(1, 14, 15, 14);
            i.fillRect(4, 4.5, 8, 7);
        });
        alias("menu:wrap", "arrange.wrap.box");
        add("arrange.lock", [](Ink& i) {
            i.rect(3, 7, 10, 7.5, 1.2);
            QPainterPath shackle({5.2, 7});
            shackle.lineTo(5.2, 5);
            // The negative sweep runs from the left side over the top to the right side, forming
            // the shackle's arch.
            shackle.arcTo(QRectF(5.2, 2, 5.6, 6), 180, -180);
            shackle.lineTo(10.8, 7);
            i.stroke(shackle);
            i.ellipse(8, 10.6, 1, 1, true);
        });

        // Editing.
        add("edit.find", [](Ink& i) { magnifier(i); });
        add("edit.replace", [](Ink& i) {
            i.text("a", {0.5, 0, 6, 7}, 6.5, QFont::Bold);
            i.text("b", {9.5, 8.5, 6, 7}, 6.5, QFont::Bold);
            // Two quarter-turn arrows on one circle, clockwise from 150° and from −30°, one
            // heading toward each letter.
            i.arcArrow(8, 8, 5, 150, -95);
            i.arcArrow(8, 8, 5, -30, -95);
        });
        add("edit.selectAll", [](Ink& i) {
            i.dashed(true);
            i.rect(1.5, 1.5, 13, 13);
            i.dashed(false);
            i.fillRect(4.5, 4.5, 7, 7);
        });

        // Pages.
        add("page.add", [](Ink& i) {
            page(i, 2.5, 1.5, 11, 13);
            i.line(8, 6, 8, 12);
            i.line(5, 9, 11, 9);
        });
        add("page.duplicate", [](Ink& i) {
            i.faint(true);
            page(i, 1.5, 1, 9, 11);
            i.faint(false);
            // Clears the front page's area so the faint page behind shows only around it.
            i.clearRect(5.5, 4, 9, 11);
            page(i, 5.5, 4, 9, 11);
        });

        // View: toggles, zoom and layout.
        add("view.rulers", [](Ink& i) {
            i.rect(1, 5, 14, 6, 0.8);
            for (double x : {4.0, 7.5, 11.0})
                i.line(x, 5, x, 8.5);
            for (double x : {5.75, 9.25, 12.75})
                i.line(x, 5, x, 7);
        });
        add("view.guides", [](Ink& i) {
            i.faint(true);
            i.rect(1.5, 1.5, 13, 13);
            i.faint(false);
            i.dashed(true);
            i.line(5.5, 0.5, 5.5, 15.5);
            i.line(0.5, 10.5, 15.5, 10.5);
        });
        add("view.margins", [](Ink& i) {
            i.rect(2, 1, 12, 14);
            i.dashed(true);
            i.rect(4.5, 3.5, 7, 9);
        });
        add("view.baselines", [](Ink& i) {
            i.text("Ab", {1, 0, 14, 8}, 7.5);
            i.width(1);
            i.faint(true);
            for (double y : {7.0, 10.5, 14.0})
                i.line(1, y, 15, y);
        });
        add("view.frameEdges", [](Ink& i) {
            i.dashed(true);
            i.rect(1.5, 1.5, 13, 13);
            i.dashed(false);
            rows(i, {{4, 12}, {4, 12}, {4, 9}}, 5, 3);
        });
        add("view.snapGuides", [](Ink& i) {
            magnet(i);
            i.dashed(true);
            i.line(13.5, 1, 13.5, 15);
        });
        add("view.snapObjects", [](Ink& i) {
            magnet(i);
            i.fillRect(11.5, 9.5, 4, 5);
        });
        add("view.grid", [](Ink& i) {
            i.width(1);
            grid(i, 1.5, 1.5, 13, 13, 3, 3);
        });
        add("view.snapGrid", [](Ink& i) {
            magnet(i);
            for (double x : {12.0, 15.0})
                for (double y : {9.5, 12.5})
                    i.ellipse(x, y, 0.9, 0.9, true);
        });
        add("view.snapBaseline", [](Ink& i) {
            magnet(i);
            i.line(1, 14.5, 15, 14.5);
        });
        add("view.measurement", [](Ink& i) {
            i.arrow(4, 3.5, 1, 3.5, 2.2);
            i.arrow(12, 3.5, 15, 3.5, 2.2);
            i.line(4, 3.5, 12, 3.5);
            i.rect(1, 8, 14, 6, 0.8);
            for (double x : {4.5, 8.0, 11.5})
                i.line(x, 8, x, 10.5);
        });
        add("view.rulerGuides", [](Ink& i) {
            i.rect(1, 1, 14, 4, 0.8);
            for (double x : {4.5, 8.0, 11.5})
                i.line(x, 1, x, 3);
            i.dashed(true);
            i.line(8, 7, 8, 15);
        });
        add("view.gridGuides", [](Ink& i) {
            i.dashed(true);
            i.width(1);
            grid(i, 1.5, 1.5, 13, 13, 3, 3);
        });
        add("view.textFlow", [](Ink& i) {
            i.rect(1, 1.5, 6, 6);
            i.rect(9, 8.5, 6, 6);
            QPainterPath path({7, 4.5});
            path.cubicTo(10.5, 4.5, 12, 5, 12, 7);
            i.stroke(path);
            i.poly({{12, 8.3}, {10.5, 6.3}, {13.5, 6.3}}, true, true);
        });
        add("view.actualSize", [](Ink& i) { i.text("1:1", {0, 2, 16, 12}, 8.5, QFont::Bold); });
        add("view.fitPage", [](Ink& i) {
            i.rect(4.5, 3.5, 7, 9);
            i.poly({{1, 4}, {1, 1}, {4, 1}}, false);
            i.poly({{12, 1}, {15, 1}, {15, 4}}, false);
            i.poly({{15, 12}, {15, 15}, {12, 15}}, false);
            i.poly({{4, 15}, {1, 15}, {1, 12}}, false);
        });
        add("view.fitWidth", [](Ink& i) {
            i.rect(3.5, 2, 9, 12);
            i.arrow(8, 8, 1, 8, 2.4);
            i.arrow(8, 8, 15, 8, 2.4);
        });
        add("view.zoomIn", [](Ink& i) {
            magnifier(i);
            i.line(6.5, 4.3, 6.5, 8.7);
            i.line(4.3, 6.5, 8.7, 6.5);
        });
        add("view.zoomOut", [](Ink& i) {
            magnifier(i);
            i.line(4.3, 6.5, 8.7, 6.5);
        });
        add("view.twoPage", [](Ink& i) {
            i.rect(1, 3, 6.5, 10);
            i.rect(8.5, 3, 6.5, 10);
        });
        add("view.masterPage", [](Ink& i) {
            page(i, 2.5, 1.5, 11, 13);
            i.text("M", {3, 5, 10, 8}, 6.5, QFont::Bold);
        });
        add("view.leftPanel", [](Ink& i) {
            i.rect(1, 2.5, 14, 11, 1);
            i.fillRect(1, 2.5, 4.5, 11, 1);
        });
        alias("view.rightPanel", "view.leftPanel", FlipX);
        add("view.darkMode", [](Ink& i) {
            QPainterPath moon;
            moon.addEllipse(QPointF(8, 8), 6, 6);
            QPainterPath bite;
            bite.addEllipse(QPointF(11, 5.5), 5, 5);
            i.fill(moon.subtracted(bite));
        });
        add("app.commandPalette", [](Ink& i) {
            i.rect(1, 2.5, 14, 11, 1.5);
            i.poly({{4, 6}, {6.5, 8}, {4, 10}}, false);
            i.line(8, 10.5, 12, 10.5);
        });

        // Text frames.
        add("frame.columns.1", [](Ink& i) { rows(i, {{2, 14}, {2, 14}, {2, 14}, {2, 10}}); });
        add("frame.columns.2", [](Ink& i) {
            rows(i, {{1.5, 7}, {1.5, 7}, {1.5, 7}, {1.5, 7}});
            rows(i, {{9, 14.5}, {9, 14.5}, {9, 14.5}, {9, 12}});
        });
        add("frame.columns.3", [](Ink& i) {
            rows(i, {{1, 4.5}, {1, 4.5}, {1, 4.5}, {1, 4.5}});
            rows(i, {{6.3, 9.7}, {6.3, 9.7}, {6.3, 9.7}, {6.3, 9.7}});
            rows(i, {{11.5, 15}, {11.5, 15}, {11.5, 15}, {11.5, 13}});
        });
        // Three drawings that differ only in where the two text rows start: y 4.5, 7 or 9.5, each
        // with a step of 2.5.
        for (const auto& [name, top] :
             {std::pair{"frame.valign.top", 4.5}, std::pair{"frame.valign.middle", 7.0},
              std::pair{"frame.valign.bottom", 9.5}})
            add(name, [top = top](Ink& i) {
                i.rect(1.5, 1.5, 13, 13, 1);
                rows(i, {{4, 12}, {4, 10}}, top, 2.5);
            });
        add("frame.autofit.none", [](Ink& i) {
            i.rect(1.5, 1.5, 13, 10, 1);
            rows(i, {{4, 12}, {4, 12}, {4, 12}, {4, 9}}, 4.5, 3);
        });
        add("frame.autofit.shrink", [](Ink& i) {
            i.rect(1.5, 1.5, 13, 13, 1);
            i.text("A", {4, 4, 8, 8}, 6, QFont::Bold);
            i.width(1.1);
            i.arrow(1.5, 8, 4, 8, 1.8);
            i.arrow(14.5, 8, 12, 8, 1.8);
        });
        add("frame.autofit.grow", [](Ink& i) {
            i.rect(1.5, 1.5, 13, 9, 1);
            rows(i, {{4, 12}, {4, 10}}, 4.5, 2.5);
            i.arrow(8, 10.5, 8, 15, 2.2);
        });
        add("frame.createLink", [](Ink& i) { chain(i, 0); });
        add("frame.breakLink", [](Ink& i) {
            chain(i, 2.5);
            i.line(8, 1.5, 8, 3.8);
            i.line(8, 12.2, 8, 14.5);
        });
        add("frame.breakBackLink", [](Ink& i) {
            i.faint(true);
            i.rect(0.25, 5.5, 8, 5, 2.5);
            i.faint(false);
            i.rect(7.75, 5.5, 8, 5, 2.5);
            i.line(8, 1.5, 8, 3.8);
            // The left link's trailing stroke was faint; these two marks show the break at x = 8.
            i.line(8, 12.2, 8, 14.5);
        });
        add("frame.continue", [](Ink& i) {
            page(i, 1.5, 1.5, 8, 11);
            i.arrow(8, 13.5, 15, 13.5, 2.4);
        });
        add("frame.nextBox", [](Ink& i) {
            i.rect(1, 3, 8, 10, 1);
            i.arrow(9, 8, 15, 8, 2.6);
        });
        alias("frame.prevBox", "frame.nextBox", FlipX);
        add("frame.autoflow", [](Ink& i) {
            i.rect(1, 1, 5.5, 7, 0.8);
            i.rect(9.5, 8, 5.5, 7, 0.8);
            QPainterPath path({3.75, 8});
            path.cubicTo(3.75, 12, 6, 12, 8.3, 11.5);
            i.stroke(path);
            i.poly({{9.4, 11.4}, {7.6, 9.8}, {7.6, 13}}, true, true);
        });

        // Pictures.
        add("picture.change", [](Ink& i) {
            picture(i, 1, 1.5, 11, 9);
            i.clearRect(8.5, 8.5, 7, 7);
            i.width(1.2);
            // The arrow goes clockwise for 270° from 120° around the cleared corner, so it stands
            // clear of the picture.
            i.arcArrow(12, 12, 3, 120, -270);
        });
        add("picture.fit.fill", [](Ink& i) {
            i.faint(true);
            i.fillRect(0.5, 3.5, 15, 9);
            i.faint(false);
            i.rect(3.5, 3.5, 9, 9);
        });
        add("picture.fit.fit", [](Ink& i) {
            i.rect(1.5, 1.5, 13, 13);
            i.faint(true);
            i.fillRect(1.5, 4.5, 13, 7);
        });
        add("picture.fit.stretch", [](Ink& i) {
            i.rect(1.5, 1.5, 13, 13);
            i.faint(true);
            i.fillRect(1.5, 1.5, 13, 13);
            i.faint(false);
            i.width(1.1);
            i.arrow(8, 8, 3, 3, 2.2);
            i.arrow(8, 8, 13, 13, 2.2);
        });
        add("picture.fit.center", [](Ink& i) {
            i.rect(1.5, 1.5, 13, 13);
            i.faint(true);
            i.fillRect(5, 5, 6, 6);
        });
        add("picture.fit.none", [](Ink& i) {
            i.rect(1.5, 1.5, 13, 13);
            i.faint(true);
            i.fillRect(1.5, 1.5, 7, 6);
        });
        add("picture.clip.rect", [](Ink& i) { i.rect(1.5, 2.5, 13, 11); });
        add("picture.clip.rounded", [](Ink& i) { i.rect(1.5, 2.5, 13, 11, 3.5); });
        add("picture.clip.ellipse", [](Ink& i) { i.ellipse(8, 8, 6.5, 5.5); });
        add("picture.clip.hexagon", [](Ink& i) {
            i.poly({{4.5, 2}, {11.5, 2}, {15, 8}, {11.5, 14}, {4.5, 14}, {1, 8}}, true);
        });
        add("picture.clip.star", [](Ink& i) {
            QPainterPath star;
            for (int k = 0; k < 10; ++k) {
                // Points alternate between the outer radius 7 (even k) and the inner 3.
                const double r = k % 2 ? 3 : 7;
                // The first point is straight up, and each step turns 36°, so ten points make a
                // five-pointed star centred at (8, 8.5).
                const double a = -std::numbers::pi / 2 + k * std::numbers::pi / 5;
                const QPointF point(8 + r * std::cos(a), 8.5 + r * std::sin(a));
                k ? star.lineTo(point) : star.moveTo(point);
            }
            star.closeSubpath();
            i.stroke(star);
        });

        // Shapes: line ends, weights and dashes.
        add("shape.arrowEnd", [](Ink& i) { i.arrow(1.5, 8, 14.5, 8, 4); });
        // Mirrored, so the head sits at the left end.
        alias("shape.arrowStart", "shape.arrowEnd", FlipX);
        add("menu:lineWeight", [](Ink& i) {
            i.width(0.8);
            i.line(1.5, 3, 14.5, 3);
            i.width(1.6);
            i.line(1.5, 7.5, 14.5, 7.5);
            i.width(3);
            i.line(1.5, 12.5, 14.5, 12.5);
        });
        add("menu:dash", [](Ink& i) {
            i.line(1.5, 3, 14.5, 3);
            // x = 1.5, 5.5, 9.5 and 13.5: four dashes, the last ending at 15.5.
            for (double x = 1.5; x < 14; x += 4)
                i.line(x, 8, x + 2, 8);
            // x runs from 1.5 to 14.5 in steps of 2.6, giving six dots.
            for (double x = 1.5; x < 15; x += 2.6)
                i.ellipse(x, 13, 0.7, 0.7, true);
        });

        // Tables: a new row or column in front of a small table.
        add("table.rowAbove", [](Ink& i) {
            grid(i, 1.5, 7, 13, 7.5, 3, 2);
            // The new row is a filled bar above a two-row grid.
            i.fillRect(1.5, 1.5, 13, 3.5, 0.5);
        });
        alias("table.rowBelow", "table.rowAbove", FlipY);
        // Transpose moves the bar to the left of the grid.
        alias("table.colLeft", "table.rowAbove", Transpose);
        // Transpose | FlipX: because Transpose is applied first, the left bar is then mirrored to
        // the right.
        alias("table.colRight", "table.colLeft", FlipX);
        add("table.deleteRow", [](Ink& i) {
            grid(i, 1.5, 1.5, 9, 13, 2, 3);
            i.faint(true);
            i.fillRect(1.5, 5.8, 9, 4.4);
            i.faint(false);
            i.line(11.5, 6, 15, 10);
            i.line(15, 6, 11.5, 10);
        });
        add("table.deleteCol", [](Ink& i) {
            grid(i, 1.5, 1.5, 13, 9, 3, 2);
            i.faint(true);
            i.fillRect(5.8, 1.5, 4.4, 9);
            i.faint(false);
            i.line(6, 11.5, 10, 15);
            i.line(10, 11.5, 6, 15);
        });
        add("table.mergeRight", [](Ink& i) {
            i.rect(1, 3, 14, 10);
            i.dashed(true);
            i.line(8, 3, 8, 13);
            i.dashed(false);
            i.width(1.1);
            i.arrow(2.5, 8, 6.5, 8, 2);
            i.arrow(13.5, 8, 9.5, 8, 2);
        });
        // Transposed, the cell divides horizontally and the arrows point up and down toward it.
        alias("table.mergeDown", "table.mergeRight", Transpose);
        add("table.split", [](Ink& i) {
            i.rect(1, 3, 14, 10);
            i.line(8, 3, 8, 13);
            i.width(1.1);
            i.arrow(6.5, 8, 2.5, 8, 2);
            i.arrow(9.5, 8, 13.5, 8, 2);
        });
        return t;
    }();
    return table;
}

// Paints a drawing in a colour at any size; the icon follows the theme through the colours it
// was made with.
class DrawnIconEngine : public QIconEngine {
public:
    // The entry, including its drawing function and flags, is held by value, so the engine does
    // not depend on the table's storage.
    DrawnIconEngine(const Entry& entry, QColor normal, QColor disabled)
        : entry_(entry), normal_(normal), disabled_(disabled) {}

    // `state` is ignored, so checked and unchecked icons look the same.
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // The drawing fills the largest centred square. A 26 × 20 rect gives a side of 20, an x
        // offset of 3 and a scale of 1.25 px per grid unit.
        const double side = std::min(rect.width(), rect.height());
        painter->translate(rect.x() + (rect.width() - side) / 2,
                           rect.y() + (rect.height() - side) / 2);
        painter->scale(side / 16, side / 16);
        // FlipX maps x to 16 − x, FlipY maps y to 16 − y, and Transpose swaps x and y. Each
        // combined transform is applied to the drawing before the ones already set, so a drawing
        // is transposed first, then flipped in y, then in x. align.bottom and table.colRight
        // depend on that order.
        if (entry_.transform & FlipX) painter->setTransform(QTransform(-1, 0, 0, 1, 16, 0), true);
        if (entry_.transform & FlipY) painter->setTransform(QTransform(1, 0, 0, -1, 0, 16), true);
        if (entry_.transform & Transpose) painter->setTransform(QTransform(0, 1, 1, 0, 0, 0), true);
        // Disabled mode takes the disabled colour and every other mode the normal one. A new Ink
        // per paint means no width, faint or dashed state carries over between paints.
        Ink ink(*painter, mode == QIcon::Disabled ? disabled_ : normal_);
        entry_.draw(ink);
        painter->restore();
    }

    // Buttons ask for the pixmap on every paint: each size and mode is drawn once.
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        // The key is size plus mode; state is left out, matching paint, which ignores it. Entries
        // are never removed, so there is one pixmap per distinct size and mode for as long as the
        // engine lives.
        const auto key = std::tuple(size.width(), size.height(), int(mode));
        if (const auto it = cache_.find(key); it != cache_.end()) return it->second;
        QPixmap pixmap(size);
        // Filled transparent so clearRect and antialiased edges blend with the button behind.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        // The painter has to end before the pixmap is stored and returned.
        painter.end();
        cache_.emplace(key, pixmap);
        return pixmap;
    }

    // The copy includes the cache and the colours.
    QIconEngine* clone() const override { return new DrawnIconEngine(*this); }

private:
    Entry entry_;
    QColor normal_, disabled_;
    std::map<std::tuple<int, int, int>, QPixmap> cache_;
};

} // namespace

bool hasRibbonIcon(std::string_view name) {
    // Finds aliases and menu: names as well, since they are all entries in the same table.
    return drawings().find(name) != drawings().end();
}

QIcon ribbonIcon(std::string_view name, const ThemeColors& colors) {
    const auto it = drawings().find(name);
    // An unknown name gives a null QIcon.
    if (it == drawings().end()) return {};
    // The colours are read from the theme's text and faintText strings once, here. A theme change
    // therefore needs a new icon; an existing one keeps its colours.
    return QIcon(new DrawnIconEngine(it->second, QColor(QString::fromLatin1(colors.text)),
                                     QColor(QString::fromLatin1(colors.faintText))));
}

} // namespace pagora::ui
