/*
 * Builds a text box and its story for an SVG text element. textToFrame combines the page matrix
 * with the text's own transform to size the font and choose a rotation. It guesses the box from
 * the font size, the line count and the longest line, and places it by the anchor around the first
 * line's start point. Each line becomes one paragraph whose props come from paragraphProps and
 * runProps. The frame is made with the story's id and the story lists the frame's id, so the two
 * name each other.
 */
#include "import/svg/SvgTextFrames.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "model/NewRecords.h"
#include "model/PublicationJson.h"
#include "model/Utf.h"
#include "svg/SvgValues.h"

namespace pagora::svgimport {

namespace {

// Rounds half up to the nearest thousandth, with no clamping.
double round3(double v) {
    return std::floor(v * 1000 + 0.5) / 1000;
}

// Counts bytes that are not UTF-8 continuation bytes (10xxxxxx), so each code point counts once;
// e.g. a two-byte accented letter counts 1. The bytes are not validated.
std::size_t codePoints(const std::string& utf8) {
    return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// Every line gets the same props: the anchor chooses the alignment, paragraph spacing is zeroed,
// and line spacing is fixed at 1.2, matching the 1.2 em per line used for the box height.
model::Json paragraphProps(const svg::Text& text) {
    model::Json props = {{"align", text.anchor == svg::TextAnchor::Middle ? "center"
                                   : text.anchor == svg::TextAnchor::End  ? "end"
                                                                          : "start"},
                         {"spaceBefore", 0},
                         {"spaceAfter", 0},
                         {"lineSpacing", {{"mode", "multiple"}, {"value", 1.2}}}};
    if (text.rtl) props["direction"] = "rtl";
    return props;
}

// Weight 400, upright style, no underline and no language are left out rather than written as
// values; the family goes through shippedFamily.
model::Json runProps(const svg::Text& text, double fontSize) {
    model::Json props = {{"fontFamily", svg::shippedFamily(text.family)},
                         {"fontSize", fontSize},
                         {"color", model::toJson(modelColor(text.fill.color))}};
    if (text.weight != 400) props["fontWeight"] = text.weight;
    if (text.italic) props["fontStyle"] = "italic";
    if (text.underline) props["underline"] = true;
    if (!text.language.empty()) props["lang"] = text.language;
    return props;
}

} // namespace

std::optional<std::pair<model::Item, model::Story>>
textToFrame(const svg::Text& text, const model::Matrix& toPage, const Warn& warn) {
    // 1. The matrix's scale sizes the font; a rotation (with uniform scale) turns the box, any
    //    other matrix leaves the box unrotated with a warning.
    // 2. The box is estimated from the font size and the longest line, placed by the anchor
    //    about the first line's start point.
    // 3. One paragraph per line, each with one run.
    if (text.lines.empty()) return std::nullopt;
    const model::Matrix m = model::multiply(toPage, text.transform);
    const double det = m.a * m.d - m.b * m.c;
    // The font scales by the square root of the area factor, so under a uniform scale s it is
    // fontSize × s; e.g. 16 user units at 0.75 pt per unit give 12 pt.
    const double scale = std::sqrt(std::abs(det));
    const double fontSize = round3(text.fontSize * scale);
    // A singular matrix or a non-finite size gives no frame, and this happens before any warning
    // is raised.
    if (!(fontSize > 0) || !std::isfinite(fontSize)) return std::nullopt;
    warn("Text was converted to text frames; font, position and spacing are approximate.");
    const double columnsDot = m.a * m.c + m.b * m.d;
    const double lengthA = std::hypot(m.a, m.b), lengthC = std::hypot(m.c, m.d);
    // similar means a positive determinant, perpendicular columns and equal column lengths, each
    // checked with a relative tolerance of 1e-6; only then does the box turn.
    const bool similar = det > 0 && std::abs(columnsDot) <= 1e-6 * lengthA * lengthC &&
                         std::abs(lengthA - lengthC) <= 1e-6 * std::max(lengthA, lengthC);
    double rotation = 0;
    if (similar) {
        rotation = std::atan2(m.b, m.a) * 180 / std::numbers::pi;
        if (std::abs(rotation) < 1e-6) rotation = 0;
    } else if (std::abs(m.b) > 1e-9 || std::abs(m.c) > 1e-9 || m.a < 0 || m.d < 0) {
        warn("Rotated or skewed text was placed unrotated.");
    }

    std::size_t longest = 0;
    for (const svg::TextLine& line : text.lines)
        longest = std::max(longest, codePoints(line.text));
    // The average glyph width as a fraction of the size, wider for weights of 600 and up.
    const double factor = text.weight >= 600 ? 0.62 : 0.56;
    // The width is the longest line's estimated length, at least one em, plus half an em of slack;
    // e.g. 10 code points at 12 pt regular give 10 × 12 × 0.56 = 67.2, plus 6, so 73.2 pt.
    const double width = std::max(fontSize, double(longest) * fontSize * factor) + 0.5 * fontSize;
    // The height allows 1.2 em per line plus 0.3 em; e.g. two lines at 12 pt give 28.8 + 3.6 =
    // 32.4 pt.
    const double height = 1.2 * fontSize * double(text.lines.size()) + 0.3 * fontSize;
    const double left = text.anchor == svg::TextAnchor::End      ? -width
                        : text.anchor == svg::TextAnchor::Middle ? -width / 2
                                                                 : 0;
    // The start point lies on the first line's baseline, so the box top sits 0.95 em above it.
    const double top = -0.95 * fontSize;
    const model::Point start = model::applyToPoint(m, {text.lines.front().x, text.lines.front().y});
    // The box centre relative to the start point, turned with the box.
    const double ox = left + width / 2, oy = top + height / 2;
    const double radians = rotation * std::numbers::pi / 180;
    // A rotation maps the offset before it is added to the start point; e.g. at 90° an offset of
    // (10, 5) becomes (-5, 10).
    const double cx = start.x + ox * std::cos(radians) - oy * std::sin(radians);
    const double cy = start.y + ox * std::sin(radians) + oy * std::cos(radians);

    model::Story story = model::newStory();
    story.paragraphs = {};
    std::vector<model::ParagraphPtr> paragraphs;
    for (const svg::TextLine& line : text.lines) {
        // Each line's UTF-8 text is converted to the model's UTF-16.
        model::Paragraph p = model::makeParagraph(model::utf8ToUtf16(line.text));
        p.props = paragraphProps(text);
        p.runs.front().props = runProps(text, fontSize);
        paragraphs.push_back(std::make_shared<const model::Paragraph>(std::move(p)));
    }
    story.paragraphs = model::ParagraphList(paragraphs.begin(), paragraphs.end());
    model::Item frame = model::newTextFrame(
        {round3(cx - width / 2), round3(cy - height / 2), round3(width), round3(height)}, story.id);
    // Angles are normalised the same way as image rotations: -30 becomes 330, and an angle that
    // rounds to 360 becomes 0.
    frame.rotation = round3(rotation < 0 ? rotation + 360 : rotation);
    if (frame.rotation >= 360) frame.rotation = 0;
    if (!text.id.empty()) frame.name = text.id;
    if (auto* data = frame.as<model::TextFrameData>())
        data->insets = model::Insets{0, 0, 0, 0, model::Json::object()};
    story.frameIds = {frame.id};
    return std::pair{std::move(frame), std::move(story)};
}

} // namespace pagora::svgimport
