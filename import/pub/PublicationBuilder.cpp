/*
 * Turns the interchange record into a model publication, together with the image bytes it uses and
 * requests to move inline objects. Anything approximated or dropped goes into the import report.
 * build runs in a fixed order: page setup, swatches and styles first, because colours and text
 * refer to them. Next, master and page objects are mapped into item lists, and every text frame
 * made is logged in frames_. Then buildStories turns those frames into stories and places inline
 * objects. Last, the finished items get their story ids, metadata is set, and language tags that
 * match the publication language are removed. The context members page_, chainKey_, onMaster_ and
 * target_ are set before each object is mapped, so reports and frame records know where the object
 * sits.
 */
#include "import/pub/PublicationBuilder.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <numbers>
#include <set>

#include "import/pub/TextDecoding.h"
#include "model/Attributes.h"
#include "model/Ids.h"
#include "model/ItemOperations.h"
#include "model/NewPublication.h"
#include "model/PaperSize.h"
#include "model/PublicationJson.h"

namespace pagora::import::pub {

namespace {

using model::Item;
using model::Json;

// Bound in points: positions clamp to ±kMaxCoord, sizes and path coordinates to this range as
// well, so bad source numbers cannot produce huge items.
constexpr double kMaxCoord = 100000;
// A4 in points, used only when the source page size is unreadable or out of range.
constexpr double kA4Width = 595.28, kA4Height = 841.89;
// Inset in points on each side of text frames and table cells when the source gives none or a
// non-finite one.
constexpr double kDefaultInset = 2.88;
// Rows and columns past this count are cut off a table.
constexpr int kMaxTableSide = 128;
// Cell budget shared by all tables of one build; cellsLeft_ starts here and each table that is
// kept spends rows × cols.
constexpr int kMaxTableCells = 50000;
// Groups nested deeper than this are flattened into their parent's children.
constexpr int kMaxGroupDepth = 32;
// Cap on buildStories rounds; each round can add frames found inside inline objects, so the loop
// needs a hard end.
constexpr int kMaxStoryPasses = 64;

// NaN and infinities become the fallback; every other value passes through unchanged.
double finite(double v, double fallback = 0) {
    return std::isfinite(v) ? v : fallback;
}

// A non-finite value is replaced by the fallback before clamping, so the fallback is clamped too.
// For example, clampTo(NaN, 1, 8, 12) gives 8.
double clampTo(double v, double lo, double hi, double fallback = 0) {
    return std::clamp(finite(v, fallback), lo, hi);
}

// Result lies in [0, 360): -90 gives fmod -90, then 270; 720 gives 0. Values within 1e-9 of 0 or
// 360 snap to 0, so callers can test "!= 0" for an unturned object; non-finite input counts as 0.
double normalizedAngle(double degrees) {
    double r = std::fmod(finite(degrees), 360.0);
    if (r < 0) r += 360;
    if (std::abs(r) < 1e-9 || std::abs(r - 360) < 1e-9) r = 0;
    return r;
}

// Upper-cases the first byte only, which is enough for the ASCII effect names it is used on.
std::string capitalized(std::string s) {
    if (!s.empty()) s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
    return s;
}

// Bounding box of the items' unrotated boxes. Items (0,0,10,10) and (20,5,5,5) give (0,0,25,10).
// The empty check comes after the loop so that an empty list returns a default rect instead of the
// sentinels.
model::Rect unionBox(const std::vector<Item>& items) {
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    for (const Item& item : items) {
        x0 = std::min(x0, item.x);
        y0 = std::min(y0, item.y);
        x1 = std::max(x1, item.x + item.width);
        y1 = std::max(y1, item.y + item.height);
    }
    if (items.empty()) return {};
    return {x0, y0, x1 - x0, y1 - y0};
}

// Where a built frame sits and which story it shows.
struct FrameRecord {
    std::string itemId;
    // Id of the story in the source record; frames sharing it are grouped into one chain by
    // buildStories.
    std::string sourceStory;
    // Position in the source text chain; buildStories sorts by it first and uses order only to
    // break ties.
    int chainIndex = 0;
    // Creation count from frameOrder_, keeping frames with equal chain index in the order they
    // were mapped.
    int order = 0;
    // Master id for frames on a master, "page" for document pages; frames of one source story with
    // different keys end up in separate stories.
    std::string chainKey;
    // Page the frame was mapped on, none on masters; placeInline restores it as report context
    // while mapping inline objects.
    std::optional<int> pageIndex;
    // Target: a master index (pageIndex none) or a page index.
    int target = 0;
    // Chooses whether target indexes masterItems_ or pageItems_ when inline objects are added
    // beside the frame.
    bool onMaster = false;
    // Frame box after any text-rotation swap; with insets it gives the top-left where inline
    // objects are put.
    model::Rect box;
    model::Insets insets;
    double rotation = 0;
    // The buildStories round the frame was made in: 0 for frames from the main mapping, later
    // rounds for frames inside inline objects.
    int pass = 0;
};

// buildPublication makes one Builder per import and calls build once. build moves pub_, assets_
// and requests_ out into its result.
class Builder {
public:
    Builder(const PubDocument& record, PubReport& report, const std::string& fileName)
        : rec_(record), report_(report), fileName_(fileName) {}

    BuiltPublication build();

private:
    // Tags the entry with page_, the page being mapped, or with no page on masters and
    // whole-publication steps.
    void add(ReportSeverity s, const std::string& code, const std::string& message) {
        report_.add(s, code, message, page_);
    }
    // For findings about the whole publication, so the entry carries no page even while page_ is
    // set.
    void addWhole(ReportSeverity s, const std::string& code, const std::string& message) {
        report_.add(s, code, message);
    }

    void pageSetup();
    void swatches();
    void styles();
    model::Color color(const PubColorValue& value, double alpha = 1);
    model::Fill fill(const PubFill& f);
    model::Stroke stroke(const std::optional<PubLine>& line);
    model::Arrowhead arrowhead(PubArrow arrow);
    model::Wrap wrap(const PubWrap& w);
    model::ShapeGeometry geometry(const ShapeOutline& outline, double w, double h);
    void common(Item& item, const PubObject& o);
    Item baseItem(const std::string& type, const PubObject& o);
    std::optional<std::string> imageAsset(const std::string& pictureId);
    std::optional<Item> imageFillFrame(const PubObject& o, const model::ShapeGeometry& clip);
    std::vector<Item> borderLines(const PubObject& o, model::Stroke& frameStroke);
    std::vector<Item> mapObject(const PubObject& o, int depth);
    std::vector<Item> mapObjectSafe(const PubObject& o, int depth);
    std::vector<Item> mapText(const PubObject& o);
    std::vector<Item> mapPicture(const PubObject& o);
    std::vector<Item> mapShape(const PubObject& o);
    std::vector<Item> mapGroup(const PubObject& o, int depth);
    std::vector<Item> mapTable(const PubObject& o);
    std::vector<Item> mapBorderArt(const PubObject& o);
    void resolveGroup(std::vector<Item>& children, const PubObject& group);
    model::ItemList finishItems(std::vector<Item> items);

    Json charProps(const PubCharProps& p, bool report);
    Json paraProps(const PubParaProps& p, std::optional<std::string> styleId, bool report);
    model::Paragraph paragraph(const PubParagraph& p, const std::string& styleLang);
    std::vector<model::Paragraph> paragraphs(const PubStory& story);
    std::string mappedStyle(const std::optional<std::string>& source) const;
    std::string styleLanguage(const std::optional<std::string>& source) const;
    double styleLeftIndent(const std::optional<std::string>& source) const;
    void buildStories();
    void placeInline(const PubStory& story, const FrameRecord& frame,
                     const std::vector<model::Paragraph>& built);
    void metadata();

    const PubDocument& rec_;
    PubReport& report_;
    std::string fileName_;
    model::Publication pub_;
    AssetBytesMap assets_;
    std::vector<InlineObjectRequest> requests_;
    // Index of the document page being mapped; reset to none for masters and after the page loop
    // so later reports carry no page.
    std::optional<int> page_;
    // Scheme slot index to the swatch swatches() made for it; color() matches scheme colours
    // against these to turn them into references.
    std::map<int, model::Swatch> slotSwatch_;
    // Source paragraph style id to new style id. styles() fills it before any text is mapped, and
    // paragraphs look their style up here.
    std::map<std::string, std::string> styleMap_;
    // Result of imageAsset per picture id, failures (none) included, so each picture is checked
    // and added as an asset once.
    std::map<std::string, std::optional<std::string>> pictureAssets_;
    // Ids of objects already mapped, plus "story:" followed by the id for every source story whose
    // text was used. placeInline reads it to skip objects placed elsewhere, buildStories to report
    // unused text.
    std::set<std::string> mapped_;
    std::vector<Item> scratchDiscard_;
    // Items of each master and page while they are built.
    std::vector<std::vector<Item>> masterItems_, pageItems_;
    // Horizontal guides derived from the page setup rows; copied to every master, every master's
    // left side and every page without a master.
    std::vector<model::Guide> rowGuides_;
    // Every text frame made, in creation order; buildStories takes the frames in batches, starting
    // after those already handled.
    std::vector<FrameRecord> frames_;
    // Set before each master or page is mapped and copied into every FrameRecord made there.
    std::string chainKey_;
    bool onMaster_ = false;
    // Index into masterItems_ or pageItems_ for the master or page being mapped.
    int target_ = 0;
    // Counter giving each frame its creation order.
    int frameOrder_ = 0;
    int pass_ = 0;
    // Shared by all tables: a table that does not fit what is left is dropped whole.
    int cellsLeft_ = kMaxTableCells;
    // Text frame item id to the new story it shows; read by the final pass in build and by
    // placeInline for inline requests.
    std::map<std::string, std::string> frameStory_;
    // Stories in the order they are added to the publication: table cell stories as tables are
    // mapped, then the chain stories buildStories makes.
    std::vector<std::pair<std::string, model::Story>> newStories_;
    // UTF-16 characters counted per language tag across all runs; metadata picks the largest
    // count.
    std::map<std::string, std::uint64_t> languageChars_;
    // Languages in the order first seen, so a tie in character count goes to the earlier one.
    std::vector<std::string> languageOrder_;
};

// Page setup ---------------------------------------------------------------------------------

void Builder::pageSetup() {
    // Page size and margins come from the record in points; every value is checked or clamped
    // before it reaches the model.
    const PubPageSetup& p = rec_.page;
    double w = p.widthPt, h = p.heightPt;
    // Only finite sizes from 1 to 14400 pt on both axes are accepted; anything else falls back to
    // A4 with one report.
    if (!(std::isfinite(w) && std::isfinite(h) && w >= 1 && w <= 14400 && h >= 1 && h <= 14400)) {
        addWhole(ReportSeverity::Approx, "setup.pageSize.invalid",
                 "The page size could not be read; A4 was used.");
        w = kA4Width;
        h = kA4Height;
    }
    model::PageSetup& setup = pub_.setup;
    setup.width = w;
    setup.height = h;
    // A matching paper size gives its id; otherwise the page is marked custom.
    const model::PaperSize* paper = model::matchPaperSize(w, h, 1);
    setup.paperId = paper ? paper->id : "custom";
    // Each margin is kept to half the page along its axis so opposite margins cannot overlap; a
    // non-finite margin becomes 36 pt.
    setup.margins.top = clampTo(p.marginTop, 0, h / 2, 36);
    setup.margins.bottom = clampTo(p.marginBottom, 0, h / 2, 36);
    setup.margins.inside = clampTo(p.marginInside, 0, w / 2, 36);
    setup.margins.outside = clampTo(p.marginOutside, 0, w / 2, 36);
    setup.columns.count = std::clamp(p.columns, 1, 64);
    setup.columns.gutter = clampTo(p.columnGutterPt, 0, w, 18);
    // The baseline grid is set only when the increment is finite and positive; otherwise the
    // defaults from newPublication stay.
    if (p.baseline && std::isfinite(p.baseline->incrementPt) && p.baseline->incrementPt > 0) {
        setup.baselineGrid.enabled = p.baseline->enabled;
        setup.baselineGrid.start = clampTo(p.baseline->startPt, 0, h, 0);
        setup.baselineGrid.increment = clampTo(p.baseline->incrementPt, 1, h, 12);
    }
    setup.facingPages = p.facingPages;
    // Rows become guides instead of a setup field. With h 800, top and bottom margins 50, rows 3
    // and gutter 10, each row is (800-100-20)/3 ≈ 226.67 high. That gives guides at 276.67 and
    // 286.67, and at 513.33 and 523.33.
    const int rows = std::clamp(p.rows, 1, 64);
    const double gutter = clampTo(p.rowGutterPt, 0, h, 0);
    if (rows > 1) {
        const double rowHeight =
            (h - setup.margins.top - setup.margins.bottom - gutter * (rows - 1)) / rows;
        // Rows that do not fit between the margins produce no guides.
        if (rowHeight > 0) {
            for (int k = 1; k < rows; ++k) {
                const double y = setup.margins.top + k * (rowHeight + gutter);
                // With a gutter, each boundary gets two guides, the end of the row above and the
                // start of the next; without one, a single guide.
                if (gutter > 0) rowGuides_.push_back({model::GuideAxis::Y, y - gutter, {}});
                rowGuides_.push_back({model::GuideAxis::Y, y, {}});
            }
        }
    }
}

// Swatches and colours -----------------------------------------------------------------------

void Builder::swatches() {
    // Only the black and white swatches of the fresh publication are kept; the rest are replaced
    // by one swatch per scheme colour.
    std::vector<model::Swatch> kept;
    for (const model::Swatch& s : pub_.swatches) {
        if (s.id == "sw_black" || s.id == "sw_white") kept.push_back(s);
    }
    for (std::size_t i = 0; i < rec_.schemeColors.size(); ++i) {
        const PubSchemeColor& scheme = rec_.schemeColors[i];
        model::Swatch swatch;
        swatch.id = model::makeId("sw");
        // Unnamed slots are named by their 1-based position, for example "Scheme colour 3".
        swatch.name = scheme.name.empty() ? "Scheme colour " + std::to_string(i + 1) : scheme.name;
        const PubRgb c = scheme.color.plain();
        swatch.color = model::rgb(clampTo(c.r, 0, 1), clampTo(c.g, 0, 1), clampTo(c.b, 0, 1));
        // Slot index is the position in schemeColors, which scheme colour values refer to by slot.
        slotSwatch_[static_cast<int>(i)] = swatch;
        kept.push_back(std::move(swatch));
    }
    pub_.swatches = std::move(kept);
}

model::Color Builder::color(const PubColorValue& value, double alpha) {
    // 1. Plain colours as given (a scheme colour by its fallback).
    // 2. A scheme colour equal to its slot's swatch is a reference to it; one between white and
    //    the swatch is a tint of it.
    // 3. Transparency makes any reference concrete.
    alpha = clampTo(alpha, 0, 1, 1);
    auto withAlpha = [alpha](model::Color c) {
        if (alpha < 1) c.a = alpha;
        return c;
    };
    // CMYK values never become swatch references; each channel is clamped to 0..1.
    if (value.space == PubColorValue::Space::Cmyk)
        return withAlpha(model::cmyk(clampTo(value.c, 0, 1), clampTo(value.m, 0, 1),
                                     clampTo(value.y, 0, 1), clampTo(value.k, 0, 1)));
    const PubRgb c{clampTo(value.rgb.r, 0, 1), clampTo(value.rgb.g, 0, 1),
                   clampTo(value.rgb.b, 0, 1)};
    const model::Color plain = model::rgb(c.r, c.g, c.b);
    // RGB values that are not scheme colours are returned as plain colours.
    if (value.space != PubColorValue::Space::Scheme) return withAlpha(plain);
    const auto found = slotSwatch_.find(value.slot);
    // The report is added each time such a colour is met, tagged with the current page.
    if (found == slotSwatch_.end()) {
        add(ReportSeverity::Approx, "color.scheme.missing",
            "A colour-scheme colour was missing from the scheme; its RGB value was used.");
        return withAlpha(plain);
    }
    const model::Swatch& swatch = found->second;
    const double s[3] = {swatch.color.r, swatch.color.g, swatch.color.b};
    const double v[3] = {c.r, c.g, c.b};
    std::optional<model::Color> reference;
    // A match within 0.004 on every channel, about one 8-bit step, counts as the swatch itself.
    if (std::abs(s[0] - v[0]) <= 0.004 && std::abs(s[1] - v[1]) <= 0.004 &&
        std::abs(s[2] - v[2]) <= 0.004) {
        reference = model::swatchRef(swatch.id);
    } else {
        // A tint is the fraction of the way from white to the swatch, (1 - v) / (1 - s) per
        // channel. Channels where the swatch is white are skipped, but then the value must be
        // white there too. Swatch (0.2, 0.4, 1) with value (0.6, 0.7, 1) gives ratios 0.5 and 0.5,
        // a tint of 0.5.
        std::vector<double> ratios;
        bool ok = true;
        for (int i = 0; i < 3; ++i) {
            if (s[i] < 0.99)
                ratios.push_back((1 - v[i]) / (1 - s[i]));
            else if (v[i] <= 0.99)
                ok = false;
        }
        if (ok && !ratios.empty()) {
            double mean = 0;
            for (double r : ratios)
                mean += r;
            mean /= static_cast<double>(ratios.size());
            // All channel ratios must lie within 0.02 of their mean and the mean strictly between
            // 0 and 1; the tint is rounded to three decimals.
            const bool close = std::all_of(ratios.begin(), ratios.end(),
                                           [mean](double r) { return std::abs(r - mean) <= 0.02; });
            if (close && mean > 0 && mean < 1)
                reference = model::swatchRef(swatch.id, std::floor(mean * 1000 + 0.5) / 1000);
        }
    }
    if (!reference) return withAlpha(plain);
    // A swatch reference here carries no alpha, so any transparency falls back to the plain colour
    // with that alpha.
    if (alpha < 1) return withAlpha(plain);
    return *reference;
}

model::Fill Builder::fill(const PubFill& f) {
    // A solid fill uses its own opacity as the colour's alpha; image fills land in noFill below
    // because imageFillFrame draws them as separate items.
    if (f.type == PubFill::Type::Solid) return model::solidFill(color(f.color, f.opacity));
    if (f.type != PubFill::Type::Gradient) return model::noFill();
    // Stops are sorted by offset; the stable sort keeps stops with equal offsets in source order.
    std::vector<PubGradientStop> stops = f.stops;
    std::stable_sort(stops.begin(), stops.end(),
                     [](const auto& a, const auto& b) { return a.offset < b.offset; });
    if (stops.empty()) return model::noFill();
    // A single stop cannot form a gradient and becomes a solid fill of its colour.
    if (stops.size() == 1) return model::solidFill(color(stops[0].color, stops[0].opacity));
    model::Fill out;
    for (const PubGradientStop& stop : stops)
        out.stops.push_back({clampTo(stop.offset, 0, 1), color(stop.color, stop.opacity), {}});
    if (f.shape == PubFill::Shape::Linear) {
        out.type = model::FillType::Linear;
        out.angle = normalizedAngle(f.angle);
    } else {
        out.type = model::FillType::Radial;
        if (f.shape != PubFill::Shape::Radial)
            add(ReportSeverity::Approx, "fill.gradient.shape",
                "Rectangular and path gradients were imported as radial gradients.");
    }
    return out;
}

model::Stroke Builder::stroke(const std::optional<PubLine>& line) {
    // No line, no colour, or a width that is not a positive finite number gives no stroke at all.
    if (!line || !line->color || !(finite(line->width) > 0)) return model::noStroke();
    model::Stroke s;
    s.color = color(*line->color, line->opacity);
    s.width = clampTo(line->width, 0, 1000);
    // Keeps at most 32 dash entries, skipping non-finite or negative ones.
    for (double d : line->dash) {
        if (s.dash.size() >= 32) break;
        if (std::isfinite(d) && d >= 0) s.dash.push_back(d);
    }
    // Unknown joins become miter and unknown caps become butt.
    s.join = line->join == PubJoin::Round   ? model::LineJoin::Round
             : line->join == PubJoin::Bevel ? model::LineJoin::Bevel
                                            : model::LineJoin::Miter;
    s.cap = line->cap == PubCap::Round    ? model::LineCap::Round
            : line->cap == PubCap::Square ? model::LineCap::Square
                                          : model::LineCap::Butt;
    if (line->compound != PubCompound::Single)
        add(ReportSeverity::Approx, "line.compound",
            "Double and compound lines were imported as single lines.");
    return s;
}

// Open maps to the model's Arrow and Oval to Circle. Stealth and Diamond have no exact match and
// become Triangle and Square, with a report.
model::Arrowhead Builder::arrowhead(PubArrow arrow) {
    switch (arrow) {
    case PubArrow::None:
        return model::Arrowhead::None;
    case PubArrow::Triangle:
        return model::Arrowhead::Triangle;
    case PubArrow::Stealth:
    case PubArrow::Diamond:
        add(ReportSeverity::Approx, "line.arrow",
            "Stealth and diamond arrowheads were imported as the nearest Pagora arrowhead.");
        return arrow == PubArrow::Stealth ? model::Arrowhead::Triangle : model::Arrowhead::Square;
    case PubArrow::Open:
        return model::Arrowhead::Arrow;
    case PubArrow::Oval:
        return model::Arrowhead::Circle;
    }
    // Reached only for a value outside the listed cases.
    return model::Arrowhead::None;
}

model::Wrap Builder::wrap(const PubWrap& w) {
    model::Wrap out;
    // The model keeps one wrap distance, so the largest of the four sides is used for all.
    // Distances 2, 4, 0 and 3 give 4. Non-finite sides count as 0 and the result is clamped to
    // 0..1000.
    const double offset = clampTo(std::max({finite(w.distPt.top), finite(w.distPt.right),
                                            finite(w.distPt.bottom), finite(w.distPt.left)}),
                                  0, 1000);
    switch (w.mode) {
    case PubWrap::Mode::Square:
        out.mode = model::WrapMode::Box;
        out.offset = offset;
        break;
    case PubWrap::Mode::Tight:
    case PubWrap::Mode::Through:
        out.mode = model::WrapMode::Contour;
        out.offset = offset;
        if (!w.polygon.empty())
            add(ReportSeverity::Approx, "wrap.polygon",
                "Edited wrap points were replaced by wrapping around the shape outline.");
        break;
    case PubWrap::Mode::TopBottom:
        out.mode = model::WrapMode::Jump;
        out.offset = offset;
        break;
    // No wrap leaves the default-constructed Wrap.
    case PubWrap::Mode::None:
        break;
    }
    return out;
}

// Ellipses and lines need only their kind, since the item box sizes them. Rectangles keep the kind
// of a default ShapeGeometry and set only a corner radius.
model::ShapeGeometry Builder::geometry(const ShapeOutline& outline, double w, double h) {
    model::ShapeGeometry g;
    switch (outline.kind) {
    case ShapeOutline::Kind::Ellipse:
        g.kind = model::ShapeKind::Ellipse;
        return g;
    case ShapeOutline::Kind::Line:
        g.kind = model::ShapeKind::Line;
        return g;
    case ShapeOutline::Kind::Path: {
        // A path is kept only if it has 1 to 100000 commands, starts with M and uses only M, L, C
        // and Z. Anything else falls back to the default geometry with a report.
        bool ok = !outline.commands.empty() && outline.commands.size() <= 100000 &&
                  outline.commands.front().op == 'M';
        for (const model::PathCommand& c : outline.commands) {
            if (c.op != 'M' && c.op != 'L' && c.op != 'C' && c.op != 'Z') ok = false;
        }
        if (ok) {
            g.kind = model::ShapeKind::Path;
            // The view box is the object's own size, so the commands stay in object coordinates; a
            // non-positive side becomes 1.
            g.viewBox = {w > 0 ? w : 1, h > 0 ? h : 1};
            g.fillRule = model::FillRule::EvenOdd;
            for (model::PathCommand c : outline.commands) {
                for (double& v : c.v)
                    v = clampTo(v, -kMaxCoord, kMaxCoord);
                g.commands.push_back(c);
            }
            return g;
        }
        add(ReportSeverity::Approx, "shape.geometry",
            "A shape outline could not be read; a rectangle was used.");
        return g;
    }
    case ShapeOutline::Kind::Rect:
        // Radius is kept to half the shorter side: a 40 × 20 box allows at most 10.
        g.cornerRadius = clampTo(outline.cornerRadius, 0, std::max(0.0, std::min(w, h) / 2));
        return g;
    }
    return g;
}

// Objects ------------------------------------------------------------------------------------

Item Builder::baseItem(const std::string& type, const PubObject& o) {
    // The id is made with the item type as its prefix; position is clamped to ±kMaxCoord, size to
    // 0..kMaxCoord.
    Item item;
    item.id = model::makeId(type);
    item.type = type;
    item.x = clampTo(o.x, -kMaxCoord, kMaxCoord);
    item.y = clampTo(o.y, -kMaxCoord, kMaxCoord);
    item.width = clampTo(o.width, 0, kMaxCoord);
    item.height = clampTo(o.height, 0, kMaxCoord);
    common(item, o);
    return item;
}

// Sets everything except position and size, so mapGroup and mapShape can apply object settings to
// items they sized themselves.
void Builder::common(Item& item, const PubObject& o) {
    item.name = o.name;
    item.rotation = normalizedAngle(o.rotation);
    item.flipH = o.flipH;
    item.flipV = o.flipV;
    // A non-finite opacity becomes fully opaque.
    item.opacity = clampTo(o.opacity, 0, 1, 1);
    item.hidden = o.hidden;
    item.locked = o.locked;
    item.wrap = wrap(o.wrap);
    std::string alt = o.altText;
    const auto first = alt.find_first_not_of(" \t\r\n");
    const auto last = alt.find_last_not_of(" \t\r\n");
    // Alt text is trimmed of surrounding whitespace and set only when something is left.
    alt = first == std::string::npos ? std::string() : alt.substr(first, last - first + 1);
    if (!alt.empty()) item.altText = alt;
}

std::optional<std::string> Builder::imageAsset(const std::string& pictureId) {
    // A cached result is returned as is, including a cached failure, so a broken picture is
    // reported by each caller but checked only once.
    if (const auto it = pictureAssets_.find(pictureId); it != pictureAssets_.end())
        return it->second;
    std::optional<std::string> assetId;
    const auto found = rec_.images.find(pictureId);
    // Only pictures with bytes present and non-empty, and a MIME type of PNG, JPEG, GIF or SVG,
    // become assets.
    if (found != rec_.images.end() && found->second.bytes && !found->second.bytes->empty()) {
        const PubPicture& picture = found->second;
        static const std::set<std::string> kMimes = {"image/png", "image/jpeg", "image/gif",
                                                     "image/svg+xml"};
        if (kMimes.contains(picture.mime)) {
            auto asset = std::make_shared<model::Asset>();
            asset->id = model::makeId("asset");
            asset->kind = model::AssetKind::Image;
            asset->mime = picture.mime;
            // The extension is the MIME subtype: "image/jpeg" gives "jpeg", and SVG is
            // special-cased to "svg".
            const std::string ext =
                picture.mime == "image/svg+xml" ? "svg" : picture.mime.substr(6);
            asset->name = picture.name.empty() ? "image-" + pictureId + "." + ext : picture.name;
            // Pixel size is recorded only when both sides are at least 1, each rounded half up.
            if (picture.pixelWidth && *picture.pixelWidth >= 1 && picture.pixelHeight &&
                *picture.pixelHeight >= 1) {
                asset->pixelWidth = std::floor(*picture.pixelWidth + 0.5);
                asset->pixelHeight = std::floor(*picture.pixelHeight + 0.5);
            }
            asset->byteLength = static_cast<double>(picture.bytes->size());
            assetId = asset->id;
            // The bytes are kept in assets_ under the new asset id for the caller, while the
            // publication holds only the asset description.
            assets_[*assetId] = picture.bytes;
            pub_.assets.put(*assetId, std::move(asset));
        }
    }
    pictureAssets_[pictureId] = assetId;
    return assetId;
}

// Picture and texture fills become an image item of their own, drawn behind the object and clipped
// to its outline.
std::optional<Item> Builder::imageFillFrame(const PubObject& o, const model::ShapeGeometry& clip) {
    if (o.fill.type != PubFill::Type::Image) return std::nullopt;
    const auto asset = imageAsset(o.fill.imageId);
    // A fill whose picture cannot be used is dropped with a report, and the object keeps no fill.
    if (!asset) {
        add(ReportSeverity::Dropped, "fill.image.missing",
            "A picture or texture fill was removed because its image is missing or unreadable.");
        return std::nullopt;
    }
    if (o.fill.mode != PubFill::ImageMode::Stretch)
        add(ReportSeverity::Approx, "fill.image.tile",
            "Tiled texture and pattern fills were imported as a single stretched picture.");
    Item item = baseItem("image", o);
    item.name = (o.name.empty() ? std::string("Shape") : o.name) + " (fill)";
    // Object and fill opacity multiply: 0.5 × 0.8 gives 0.4.
    item.opacity = clampTo(o.opacity, 0, 1, 1) * clampTo(o.fill.opacity, 0, 1, 1);
    // The fill item neither wraps text nor carries alt text, so only the main item does.
    item.wrap = {};
    item.altText.reset();
    model::ImageData image;
    image.assetId = asset;
    image.content = {0, 0, item.width, item.height};
    image.fit = model::ImageFit::Stretch;
    // A line outline cannot clip an area, so a line shape's fill image gets the default geometry.
    image.clip = clip.kind == model::ShapeKind::Line ? model::ShapeGeometry{} : clip;
    image.stroke = model::noStroke();
    item.data = std::move(image);
    return item;
}

// Returns extra line items for borders that differ per side and sets frameStroke, the stroke the
// frame itself keeps.
std::vector<Item> Builder::borderLines(const PubObject& o, model::Stroke& frameStroke) {
    std::vector<Item> lines;
    // Without per-side borders the object's single line is the frame stroke.
    if (!o.borders) {
        frameStroke = stroke(o.line);
        return lines;
    }
    struct Side {
        const char* name;
        const std::optional<PubLine>* line;
        double cx, cy;
        bool horizontal;
    };
    const double w = clampTo(o.width, 0, kMaxCoord), h = clampTo(o.height, 0, kMaxCoord);
    const Side sides[4] = {{"top", &o.borders->top, w / 2, 0, true},
                           {"right", &o.borders->right, w, h / 2, false},
                           {"bottom", &o.borders->bottom, w / 2, h, true},
                           {"left", &o.borders->left, 0, h / 2, false}};
    std::vector<const Side*> present;
    // A side counts only with a colour and a positive finite width; if none qualifies, the frame
    // gets no stroke.
    for (const Side& side : sides) {
        if (*side.line && (*side.line)->color && finite((*side.line)->width) > 0)
            present.push_back(&side);
    }
    if (present.empty()) {
        frameStroke = model::noStroke();
        return lines;
    }
    // Compares colour, width, dash, opacity and compound only; sides that differ only in join or
    // cap still count as equal.
    auto same = [](const PubLine& a, const PubLine& b) {
        return a.color == b.color && a.width == b.width && a.dash == b.dash &&
               a.opacity == b.opacity && a.compound == b.compound;
    };
    // Four equal sides collapse into one frame stroke, using the top side's line.
    if (present.size() == 4 && std::all_of(present.begin(), present.end(), [&](const Side* s) {
            return same(**s->line, **present[0]->line);
        })) {
        frameStroke = stroke(*present[0]->line);
        return lines;
    }
    add(ReportSeverity::Approx, "border.sides",
        "Frames with different borders per side: each side was imported as a separate line.");
    frameStroke = model::noStroke();
    const double rad = normalizedAngle(o.rotation) * std::numbers::pi / 180;
    const double ox = clampTo(o.x, -kMaxCoord, kMaxCoord), oy = clampTo(o.y, -kMaxCoord, kMaxCoord);
    for (const Side* side : present) {
        // The side's midpoint relative to the centre, flipped, then turned with the object.
        double dx = side->cx - w / 2, dy = side->cy - h / 2;
        if (o.flipH) dx = -dx;
        if (o.flipV) dy = -dy;
        const double rx = dx * std::cos(rad) - dy * std::sin(rad);
        const double ry = dx * std::sin(rad) + dy * std::cos(rad);
        const double cx = ox + w / 2 + rx, cy = oy + h / 2 + ry;
        Item line;
        line.id = model::makeId("shape");
        line.type = "shape";
        line.width = side->horizontal ? w : 0;
        line.height = side->horizontal ? 0 : h;
        line.x = cx - line.width / 2;
        line.y = cy - line.height / 2;
        line.name =
            (o.name.empty() ? std::string("Frame") : o.name) + " border (" + side->name + ")";
        // The line keeps the object's rotation; flips are already applied to its position, and a
        // straight line looks the same flipped.
        line.rotation = normalizedAngle(o.rotation);
        line.opacity = clampTo(o.opacity, 0, 1, 1);
        line.hidden = o.hidden;
        line.locked = o.locked;
        model::ShapeData data;
        data.geometry.kind = model::ShapeKind::Line;
        data.fill = model::noFill();
        data.stroke = stroke(*side->line);
        line.data = std::move(data);
        lines.push_back(std::move(line));
    }
    return lines;
}

// Item order, back to front: picture fill, shape outline if any, text frame, per-side border
// lines.
std::vector<Item> Builder::mapText(const PubObject& o) {
    std::vector<Item> items;
    const model::ShapeGeometry geo = geometry(o.geometry, o.width, o.height);
    if (auto frame = imageFillFrame(o, geo)) items.push_back(std::move(*frame));
    model::Stroke frameStroke;
    std::vector<Item> lines = borderLines(o, frameStroke);
    // With a picture fill the frame's own fill stays empty, because the fill item behind it shows
    // the picture.
    model::Fill frameFill = o.fill.type == PubFill::Type::Image ? model::noFill() : fill(o.fill);
    // Any outline but a sharp rectangle, rounded ones included, is drawn as a separate shape. The
    // frame then has no fill or stroke of its own.
    const bool plainRect = geo.kind == model::ShapeKind::Rect && geo.cornerRadius == 0;
    if (!plainRect) {
        add(ReportSeverity::Approx, "text.shape",
            "Text in shaped boxes is laid out in the rectangular frame; the shape is drawn behind "
            "it.");
        Item shape = baseItem("shape", o);
        shape.name = (o.name.empty() ? std::string("Text box") : o.name) + " (shape)";
        shape.wrap = {};
        shape.altText.reset();
        model::ShapeData data;
        data.geometry = geo;
        // A line outline has no area to fill.
        data.fill = geo.kind == model::ShapeKind::Line ? model::noFill() : frameFill;
        data.stroke = frameStroke;
        shape.data = std::move(data);
        items.push_back(std::move(shape));
        frameFill = model::noFill();
        frameStroke = model::noStroke();
    }
    Item frame = baseItem("text", o);
    model::TextFrameData text;
    // Columns are kept to 1..64; a non-finite gutter becomes 12 pt.
    text.columns.count = std::clamp(o.columnCount, 1, 64);
    text.columns.gutter = clampTo(o.columnGutterPt, 0, kMaxCoord, 12);
    const PubSides insets =
        o.insetsPt.value_or(PubSides{kDefaultInset, kDefaultInset, kDefaultInset, kDefaultInset});
    text.insets = {clampTo(insets.top, 0, kMaxCoord, kDefaultInset),
                   clampTo(insets.right, 0, kMaxCoord, kDefaultInset),
                   clampTo(insets.bottom, 0, kMaxCoord, kDefaultInset),
                   clampTo(insets.left, 0, kMaxCoord, kDefaultInset), Json::object()};
    text.verticalAlign = o.verticalAlign == PubVAlign::Middle   ? model::VerticalAlign::Middle
                         : o.verticalAlign == PubVAlign::Bottom ? model::VerticalAlign::Bottom
                                                                : model::VerticalAlign::Top;
    switch (o.autoFit) {
    case PubAutoFit::Grow:
        text.autoFit = model::AutoFit::Grow;
        break;
    case PubAutoFit::BestFit:
        add(ReportSeverity::Approx, "text.autofit.bestFit",
            "\"Best fit\" text was imported as \"shrink text on overflow\".");
        // Best fit is reported, then handled exactly like Shrink.
        [[fallthrough]];
    case PubAutoFit::Shrink:
        text.autoFit = model::AutoFit::Shrink;
        break;
    case PubAutoFit::None:
        break;
    }
    text.fill = frameFill;
    text.stroke = frameStroke;
    // For 90 and 270 the box is swapped about its centre, then turned. A 200 × 100 frame at (0,0)
    // becomes 100 × 200 at (50,-50) turned 90°, covering the same area. 180 only turns; other
    // values are ignored.
    if (o.textRotation == 90 || o.textRotation == 180 || o.textRotation == 270) {
        if (o.textRotation != 180) {
            const double cx = frame.x + frame.width / 2, cy = frame.y + frame.height / 2;
            std::swap(frame.width, frame.height);
            frame.x = cx - frame.width / 2;
            frame.y = cy - frame.height / 2;
        }
        frame.rotation = normalizedAngle(frame.rotation + o.textRotation);
    }
    frame.data = std::move(text);
    // The record takes the frame's final box, after any swap, and its clamped insets, plus the
    // current page, master and chain context.
    frames_.push_back({frame.id, o.storyId, o.chainIndex, frameOrder_++, chainKey_, page_, target_,
                       onMaster_, frame.box(), frame.as<model::TextFrameData>()->insets,
                       frame.rotation, pass_});
    items.push_back(std::move(frame));
    for (Item& line : lines)
        items.push_back(std::move(line));
    return items;
}

std::vector<Item> Builder::mapPicture(const PubObject& o) {
    std::vector<Item> items;
    model::ShapeGeometry geo = geometry(o.geometry, o.width, o.height);
    // A line outline cannot clip a picture, so the default geometry is used.
    if (geo.kind == model::ShapeKind::Line) geo = model::ShapeGeometry{};
    if (auto frame = imageFillFrame(o, geo)) items.push_back(std::move(*frame));
    std::optional<std::string> asset;
    // A picture with no usable image still imports, as an empty frame with no asset.
    if (o.imageId) asset = imageAsset(*o.imageId);
    if (!asset)
        add(ReportSeverity::Approx, "image.missing",
            "A picture is missing or unreadable; an empty picture frame was imported.");
    Item item = baseItem("image", o);
    model::ImageData image;
    image.assetId = asset;
    image.clip = geo;
    // The fill shows behind the picture; picture fills are drawn by the separate fill item
    // instead.
    image.fill = o.fill.type == PubFill::Type::Image ? model::noFill() : fill(o.fill);
    std::vector<Item> lines = borderLines(o, image.stroke);
    // Crops are fractions of the picture per side, clamped to -10..1, where negatives add space.
    // wf and hf are the visible fractions. Left and right 0.1 and bottom 0.25 on an 80 × 60 frame
    // give wf 0.8 and hf 0.75. The picture is then drawn 100 × 80 at (-10, 0).
    const double left = clampTo(o.crop.left, -10, 1), right = clampTo(o.crop.right, -10, 1);
    const double top = clampTo(o.crop.top, -10, 1), bottom = clampTo(o.crop.bottom, -10, 1);
    const double wf = 1 - left - right, hf = 1 - top - bottom;
    // If almost nothing would be visible, the crop is ignored and the picture is stretched over
    // the frame.
    if (wf < 0.001 || hf < 0.001) {
        add(ReportSeverity::Approx, "image.crop.invalid",
            "A picture crop could not be applied; the whole picture is shown.");
        image.content = {0, 0, item.width, item.height};
        image.fit = model::ImageFit::Stretch;
    } else {
        const double W = item.width / wf, H = item.height / hf;
        image.content = {-left * W, -top * H, W, H};
        // Stretch is used only when there is no crop at all; any crop keeps the computed content
        // box as is.
        image.fit =
            (left || right || top || bottom) ? model::ImageFit::None : model::ImageFit::Stretch;
    }
    if (o.recolor)
        add(ReportSeverity::Approx, "image.recolor",
            "Picture recolouring is not supported; the original colours are shown.");
    if (o.brightness)
        add(ReportSeverity::Approx, "image.brightness",
            "Picture brightness adjustments are not supported; the original picture is shown.");
    if (o.contrast)
        add(ReportSeverity::Approx, "image.contrast",
            "Picture contrast adjustments are not supported; the original picture is shown.");
    if (o.grayscale)
        add(ReportSeverity::Approx, "image.grayscale",
            "Greyscale picture colour mode is not supported; the original colours are shown.");
    item.data = std::move(image);
    items.push_back(std::move(item));
    for (Item& line : lines)
        items.push_back(std::move(line));
    return items;
}

std::vector<Item> Builder::mapShape(const PubObject& o) {
    const model::ShapeGeometry geo = geometry(o.geometry, o.width, o.height);
    const bool isLine = geo.kind == model::ShapeKind::Line;
    // A picture-filled shape becomes only its fill image clipped to the outline. The image then
    // takes back the wrap, stroke, name and alt text that imageFillFrame cleared.
    if (!isLine && o.fill.type == PubFill::Type::Image) {
        if (auto frame = imageFillFrame(o, geo)) {
            frame->name = o.name;
            frame->wrap = wrap(o.wrap);
            frame->as<model::ImageData>()->stroke = stroke(o.line);
            std::string alt = o.altText;
            if (!alt.empty()) frame->altText = alt;
            return {std::move(*frame)};
        }
        // If the fill picture is missing, the shape is dropped entirely; imageFillFrame has
        // already reported it.
        return {};
    }
    Item item = baseItem("shape", o);
    model::ShapeData data;
    data.geometry = geo;
    data.fill = isLine ? model::noFill() : fill(o.fill);
    data.stroke = stroke(o.line);
    // Arrowheads are set only when the source has a line; otherwise the model defaults stay.
    if (o.line) {
        data.arrowStart = arrowhead(o.line->arrowStart);
        data.arrowEnd = arrowhead(o.line->arrowEnd);
    }
    item.data = std::move(data);
    return {std::move(item)};
}

// Bakes the group's rotation and flips into its children. With the group box at (0,0,100,100)
// turned 90°, a child centred at (80,50) has offset (30,0). It moves to (50,80) and its rotation
// grows by 90.
void Builder::resolveGroup(std::vector<Item>& children, const PubObject& group) {
    // Each child's centre is carried through the group's flips and rotation about the group
    // box; its flips toggle and its rotation adds the group's (negated under one flip).
    const double gx = finite(group.x) + finite(group.width) / 2;
    const double gy = finite(group.y) + finite(group.height) / 2;
    const double rot = normalizedAngle(group.rotation);
    const double rad = rot * std::numbers::pi / 180;
    const bool oneFlip = group.flipH != group.flipV;
    for (Item& child : children) {
        double dx = child.x + child.width / 2 - gx, dy = child.y + child.height / 2 - gy;
        if (group.flipH) dx = -dx;
        if (group.flipV) dy = -dy;
        const double rx = dx * std::cos(rad) - dy * std::sin(rad);
        const double ry = dx * std::sin(rad) + dy * std::cos(rad);
        const double ncx = gx + rx, ncy = gy + ry;
        // A nested group is moved as a whole and its angle is accumulated instead; an angle that
        // comes back to 0 is cleared.
        if (auto* g = child.as<model::GroupData>()) {
            model::offsetItem(child, ncx - (child.x + child.width / 2),
                              ncy - (child.y + child.height / 2));
            // The pointer is taken again after offsetItem has changed the child.
            g = child.as<model::GroupData>();
            g->angle = normalizedAngle(g->angle.value_or(0) + rot);
            if (g->angle == 0) g->angle.reset();
            continue;
        }
        child.x = ncx - child.width / 2;
        child.y = ncy - child.height / 2;
        if (group.flipH) child.flipH = !child.flipH;
        if (group.flipV) child.flipV = !child.flipV;
        // A single mirror reverses the turning direction, so the child's own angle is negated
        // first. A 30° child in a group flipped horizontally with no rotation ends at 330°.
        child.rotation = normalizedAngle((oneFlip ? -child.rotation : child.rotation) + rot);
    }
}

// Children are mapped one level deeper through mapObjectSafe, so one child failing drops only that
// child.
std::vector<Item> Builder::mapGroup(const PubObject& o, int depth) {
    std::vector<Item> children;
    for (const PubObject& child : o.children) {
        for (Item& item : mapObjectSafe(child, depth + 1))
            children.push_back(std::move(item));
    }
    // A group with nothing left produces no item.
    if (children.empty()) return {};
    // A turned group has its transform baked into its children; the group item itself keeps no
    // flips and only its rotation as the group angle.
    const bool turned = normalizedAngle(o.rotation) != 0 || o.flipH || o.flipV;
    if (turned) resolveGroup(children, o);
    // At the depth limit, the children, already resolved into page space, are returned in place of
    // a group.
    if (depth >= kMaxGroupDepth) {
        add(ReportSeverity::Approx, "group.depth", "Very deeply nested groups were flattened.");
        return children;
    }
    // The group box is the union of the children after they were resolved.
    const model::Rect box = unionBox(children);
    Item group;
    group.id = model::makeId("group");
    group.type = "group";
    group.x = box.x;
    group.y = box.y;
    group.width = box.width;
    group.height = box.height;
    group.name = o.name;
    group.opacity = clampTo(o.opacity, 0, 1, 1);
    group.hidden = o.hidden;
    group.locked = o.locked;
    group.wrap = wrap(o.wrap);
    if (!o.altText.empty()) group.altText = o.altText;
    model::GroupData data;
    if (turned && normalizedAngle(o.rotation) != 0) data.angle = normalizedAngle(o.rotation);
    data.children = finishItems(std::move(children));
    group.data = std::move(data);
    return {std::move(group)};
}

std::vector<Item> Builder::mapTable(const PubObject& o) {
    std::vector<double> heights, widths;
    // At most 128 rows and columns are read, each size clamped to 0..kMaxCoord.
    for (std::size_t i = 0; i < o.rowHeightsPt.size() && i < kMaxTableSide; ++i)
        heights.push_back(clampTo(o.rowHeightsPt[i], 0, kMaxCoord));
    for (std::size_t i = 0; i < o.colWidthsPt.size() && i < kMaxTableSide; ++i)
        widths.push_back(clampTo(o.colWidthsPt[i], 0, kMaxCoord));
    if (heights.empty() || widths.empty()) {
        add(ReportSeverity::Dropped, "table.empty", "A table without rows or columns was skipped.");
        return {};
    }
    const int rows = static_cast<int>(heights.size()), cols = static_cast<int>(widths.size());
    // 128 × 128 = 16384 cells, so a full-size table uses about a third of the budget. A table
    // larger than what is left is dropped whole and spends nothing.
    if (rows * cols > cellsLeft_) {
        add(ReportSeverity::Dropped, "table.tooLarge",
            "A table was too large to import and was skipped.");
        return {};
    }
    cellsLeft_ -= rows * cols;
    if (o.rowHeightsPt.size() > kMaxTableSide || o.colWidthsPt.size() > kMaxTableSide)
        add(ReportSeverity::Approx, "table.truncated",
            "A table with more than 128 rows or columns was cut to 128 × 128 cells.");

    // The story's paragraphs split into cells at the cell ends.
    const int n = rows * cols;
    // One paragraph list per cell, in row-major order, so cell (r, c) is r × cols + c.
    std::vector<std::vector<model::Paragraph>> cellParas(n);
    const auto story = rec_.stories.find(o.storyId);
    if (story == rec_.stories.end()) {
        add(ReportSeverity::Approx, "text.story.missing",
            "Text referred to by a frame or table is missing; it was imported empty.");
    } else {
        std::vector<model::Paragraph> paras = paragraphs(story->second);
        const auto& ends = story->second.tableCellEnds;
        auto unreliable = [this] {
            add(ReportSeverity::Approx, "table.cells",
                "Table text could not be split into cells reliably; some text may be in the wrong "
                "cell.");
        };
        // Without cell ends all text goes into the first cell, reported when there is any text.
        if (!ends) {
            if (!paras.empty()) unreliable();
            cellParas[0] = std::move(paras);
        } else {
            // ends[i] is the index of the last paragraph of cell i. With 5 paragraphs and ends
            // {0,2,2,4}, cells get p0, p1–p2, nothing (2 is before the next start 3), and p3–p4.
            // Ends past the last paragraph are clamped, and a count differing from the number of
            // cells is reported.
            if (static_cast<int>(ends->size()) != n) unreliable();
            int start = 0;
            for (int i = 0; i < n && i < static_cast<int>(ends->size()); ++i) {
                const int end = std::min((*ends)[i], static_cast<int>(paras.size()) - 1);
                if (end >= start) {
                    for (int k = start; k <= end; ++k)
                        cellParas[i].push_back(paras[k]);
                }
                start = std::max(start, end + 1);
            }
        }
        // Marks the story as used so buildStories does not report it as unused text.
        mapped_.insert("story:" + o.storyId);
    }
    Item item = baseItem("table", o);
    model::TableData table;
    for (double h : heights)
        table.rows.push_back({h, Json::object()});
    for (double w : widths)
        table.cols.push_back({w, Json::object()});
    for (int r = 0; r < rows; ++r) {
        std::vector<model::TableCell> row;
        for (int c = 0; c < cols; ++c) {
            model::TableCell cell;
            PubCell source;
            // Cells missing from the source grid use a default PubCell.
            if (r < static_cast<int>(o.cells.size()) && c < static_cast<int>(o.cells[r].size()))
                source = o.cells[r][c];
            model::Story cellStory;
            cellStory.id = model::makeId("story");
            std::vector<model::Paragraph>& paras = cellParas[r * cols + c];
            // Every cell gets its own story with at least one paragraph, stored in newStories_.
            if (paras.empty()) paras.push_back(model::makeParagraph());
            std::vector<model::ParagraphPtr> ptrs;
            for (model::Paragraph& p : paras)
                ptrs.push_back(std::make_shared<const model::Paragraph>(std::move(p)));
            cellStory.paragraphs = model::ParagraphList(ptrs.begin(), ptrs.end());
            cell.storyId = cellStory.id;
            newStories_.emplace_back(cellStory.id, std::move(cellStory));
            if (source.fill.type == PubFill::Type::Image) {
                add(ReportSeverity::Dropped, "fill.image.cell",
                    "Picture fills in table cells were removed.");
                cell.fill = model::noFill();
            } else {
                cell.fill = fill(source.fill);
            }
            // Spans are kept inside the table: a row span of 5 starting at row 2 of 4 becomes 2.
            cell.rowSpan = std::clamp(source.rowSpan, 1, rows - r);
            cell.colSpan = std::clamp(source.colSpan, 1, cols - c);
            cell.merged = source.merged;
            // Missing cell insets default to 2.88 pt per side, as for text frames.
            const PubSides in = source.insetsPt.value_or(
                PubSides{kDefaultInset, kDefaultInset, kDefaultInset, kDefaultInset});
            cell.insets = {clampTo(in.top, 0, kMaxCoord, kDefaultInset),
                           clampTo(in.right, 0, kMaxCoord, kDefaultInset),
                           clampTo(in.bottom, 0, kMaxCoord, kDefaultInset),
                           clampTo(in.left, 0, kMaxCoord, kDefaultInset), Json::object()};
            cell.verticalAlign =
                source.verticalAlign == PubVAlign::Middle   ? model::VerticalAlign::Middle
                : source.verticalAlign == PubVAlign::Bottom ? model::VerticalAlign::Bottom
                                                            : model::VerticalAlign::Top;
            row.push_back(std::move(cell));
        }
        table.cells.push_back(std::move(row));
    }
    // The reader gives no grid lines: each line has none.
    table.borders.horizontal.assign(rows + 1, model::Border{std::nullopt, 0, Json::object()});
    table.borders.vertical.assign(cols + 1, model::Border{std::nullopt, 0, Json::object()});
    item.data = std::move(table);
    return {std::move(item)};
}

std::vector<Item> Builder::mapBorderArt(const PubObject& o) {
    add(ReportSeverity::Approx, "shape.borderArt",
        "BorderArt was imported as a plain grey border of the same width.");
    Item item = baseItem("shape", o);
    // Stroke width is kept between 0.5 pt and half the shorter side, at least 0.5. Without a
    // source width, 6 pt is used, kept within the same bounds.
    const double limit = std::max(0.5, std::min(item.width, item.height) / 2);
    const double w =
        o.borderWidthPt > 0 ? clampTo(o.borderWidthPt, 0.5, limit, 6) : std::clamp(6.0, 0.5, limit);
    // The stroke is centred on the outline, so the box shrinks by half the width on each side to
    // keep it inside the original bounds. A 100 × 60 box with width 8 becomes 92 × 52, moved by 4.
    item.x += w / 2;
    item.y += w / 2;
    item.width = std::max(0.0, item.width - w);
    item.height = std::max(0.0, item.height - w);
    if (item.name.empty()) item.name = "BorderArt";
    model::ShapeData data;
    data.fill = model::noFill();
    data.stroke = model::solidStroke(model::rgb(0.5, 0.5, 0.5), w);
    data.stroke.join = model::LineJoin::Miter;
    data.stroke.cap = model::LineCap::Butt;
    item.data = std::move(data);
    return {std::move(item)};
}

std::vector<Item> Builder::mapObject(const PubObject& o, int depth) {
    static const std::map<std::string, std::string> kLabels = {{"shadow", "Shadow"},
                                                               {"3d", "3-D"},
                                                               {"glow", "Glow"},
                                                               {"softEdge", "Soft edge"},
                                                               {"reflection", "Reflection"},
                                                               {"bevel", "Bevel"}};
    // Each effect is reported as dropped under "effect." plus its name; unknown names get a
    // generic label.
    for (const std::string& effect : o.effects) {
        const auto label = kLabels.find(effect);
        add(ReportSeverity::Dropped, "effect." + effect,
            (label != kLabels.end() ? label->second : std::string("An")) +
                " effect was removed (Pagora has no equivalent).");
    }
    std::vector<Item> items;
    switch (o.type) {
    case PubObjectType::Text:
        items = mapText(o);
        break;
    case PubObjectType::Picture:
        items = mapPicture(o);
        break;
    case PubObjectType::Shape:
        items = mapShape(o);
        break;
    case PubObjectType::Group:
        items = mapGroup(o, depth);
        break;
    case PubObjectType::Table:
        items = mapTable(o);
        break;
    case PubObjectType::BorderArt:
        items = mapBorderArt(o);
        break;
    default:
        add(ReportSeverity::Dropped, "shape.unknown", "An object of an unknown kind was skipped.");
        break;
    }
    // The id is recorded even when no items came out, so placeInline never maps the same object
    // again.
    mapped_.insert(o.id);
    return items;
}

// An exception from one object drops only that object, with the message in the report; none of its
// partial items are kept.
std::vector<Item> Builder::mapObjectSafe(const PubObject& o, int depth) {
    try {
        return mapObject(o, depth);
    } catch (const std::exception& e) {
        add(ReportSeverity::Dropped, "shape.error",
            std::string("An object could not be imported (") + e.what() + ").");
        return {};
    }
}

// Items become shared const pointers here and cannot be changed in place afterwards; build's final
// pass copies them out to set story ids.
model::ItemList Builder::finishItems(std::vector<Item> items) {
    model::ItemList out;
    out.reserve(items.size());
    for (Item& item : items)
        out.push_back(std::make_shared<const Item>(std::move(item)));
    return out;
}

// Text ---------------------------------------------------------------------------------------

std::string Builder::mappedStyle(const std::optional<std::string>& source) const {
    // An empty string means no style, either none given or one styles() did not map.
    if (!source) return {};
    const auto it = styleMap_.find(*source);
    return it == styleMap_.end() ? std::string() : it->second;
}

// Walks the based-on chain for at most 64 steps so loops end; the first non-empty language wins,
// or an empty string.
std::string Builder::styleLanguage(const std::optional<std::string>& source) const {
    std::optional<std::string> at = source;
    for (int i = 0; at && i < 64; ++i) {
        const auto it = rec_.paragraphStyles.find(*at);
        if (it == rec_.paragraphStyles.end()) break;
        if (it->second.chars.lang && !it->second.chars.lang->empty()) return *it->second.chars.lang;
        at = it->second.basedOn;
    }
    return {};
}

// Same walk for the left indent, giving 0 when no style in the chain sets one or the value is
// non-finite.
double Builder::styleLeftIndent(const std::optional<std::string>& source) const {
    std::optional<std::string> at = source;
    for (int i = 0; at && i < 64; ++i) {
        const auto it = rec_.paragraphStyles.find(*at);
        if (it == rec_.paragraphStyles.end()) break;
        if (it->second.para.leftIndentPt) return finite(*it->second.para.leftIndentPt);
        at = it->second.basedOn;
    }
    return 0;
}

// Writes only the properties that are set, so merging the result over a style changes just those.
// report is false for styles, so style definitions add no report entries.
Json Builder::charProps(const PubCharProps& p, bool report) {
    Json j = Json::object();
    if (p.fontName && !p.fontName->empty()) j["fontFamily"] = *p.fontName;
    // Sizes are kept to 0.5..1638 pt; zero or non-finite sizes are left out.
    if (p.sizePt && finite(*p.sizePt) > 0) j["fontSize"] = clampTo(*p.sizePt, 0.5, 1638, 10);
    if (p.bold) j["fontWeight"] = *p.bold ? 700 : 400;
    if (p.italic) j["fontStyle"] = *p.italic ? "italic" : "normal";
    if (p.underline) {
        // Every underline style but "none" turns underline on; styles other than single are
        // reported under a code naming the style.
        j["underline"] = *p.underline != "none";
        if (report && *p.underline != "none" && *p.underline != "single")
            add(ReportSeverity::Approx, "text.underline." + *p.underline,
                "\"" + *p.underline + "\" underlines were imported as single underlines.");
    }
    if (p.superSub)
        j["position"] = *p.superSub == "super" ? "superscript"
                        : *p.superSub == "sub" ? "subscript"
                                               : "normal";
    // All caps takes precedence over small caps; an explicit false on either, with neither true,
    // writes normal.
    if (p.allCaps && *p.allCaps)
        j["caps"] = "allCaps";
    else if (p.smallCaps && *p.smallCaps)
        j["caps"] = "smallCaps";
    else if (p.allCaps || p.smallCaps)
        j["caps"] = "normal";
    if (p.color) j["color"] = model::toJson(color(*p.color));
    // The scale is kept to 1..1000, with 100 as the fallback.
    if (p.scale && finite(*p.scale) > 0) j["horizontalScale"] = clampTo(*p.scale, 1, 1000, 100);
    if (p.lang && !p.lang->empty()) j["lang"] = *p.lang;
    if (report) {
        const std::pair<const std::optional<bool>*, const char*> effects[] = {
            {&p.outline, "outline"},
            {&p.shadow, "shadow"},
            {&p.emboss, "emboss"},
            {&p.engrave, "engrave"}};
        for (const auto& [flag, name] : effects) {
            if (*flag && **flag)
                add(ReportSeverity::Dropped, std::string("text.effect.") + name,
                    capitalized(name) + " text effect was removed.");
        }
    }
    return j;
}

// The third parameter is unused: paragraph properties add no report entries either way.
Json Builder::paraProps(const PubParaProps& p, std::optional<std::string> styleId, bool) {
    Json j = Json::object();
    // "distribute" maps to justifyAll, and any unknown alignment to left.
    if (p.align)
        j["align"] = *p.align == "distribute" ? "justifyAll"
                     : (*p.align == "left" || *p.align == "center" || *p.align == "right" ||
                        *p.align == "justify")
                         ? *p.align
                         : "left";
    // The effective left indent, the paragraph's own or its style chain's, is needed for tab
    // positions but written only when the paragraph sets it.
    const double left =
        p.leftIndentPt ? clampTo(*p.leftIndentPt, -kMaxCoord, kMaxCoord) : styleLeftIndent(styleId);
    if (p.leftIndentPt) j["indentStart"] = left;
    if (p.rightIndentPt) j["indentEnd"] = clampTo(*p.rightIndentPt, -kMaxCoord, kMaxCoord);
    if (p.firstLineIndentPt)
        j["firstLineIndent"] = clampTo(*p.firstLineIndentPt, -kMaxCoord, kMaxCoord);
    if (p.spaceBeforePt) j["spaceBefore"] = clampTo(*p.spaceBeforePt, 0, kMaxCoord);
    if (p.spaceAfterPt) j["spaceAfter"] = clampTo(*p.spaceAfterPt, 0, kMaxCoord);
    if (p.lineSpacing && finite(p.lineSpacing->value) > 0) {
        // Point spacing becomes exact at 0.1..10000; any other mode is treated as a multiple at
        // 0.05..100.
        if (p.lineSpacing->mode == "points")
            j["lineSpacing"] = {{"mode", "exact"},
                                {"value", clampTo(p.lineSpacing->value, 0.1, 10000, 12)}};
        else
            j["lineSpacing"] = {{"mode", "multiple"},
                                {"value", clampTo(p.lineSpacing->value, 0.05, 100, 1)}};
    }
    if (p.tabStops) {
        std::vector<std::pair<double, Json>> stops;
        for (const PubTabStop& stop : *p.tabStops) {
            // Tab positions become relative to the left indent: a tab at 72 pt with an 18 pt
            // indent becomes 54. Tabs left of the indent are dropped, and the rest are sorted.
            const double position = finite(stop.positionPt) - left;
            if (position < 0) continue;
            // Right tabs map to "end"; unknown alignments map to "start".
            const std::string align = stop.align == "center"    ? "center"
                                      : stop.align == "decimal" ? "decimal"
                                      : stop.align == "right"   ? "end"
                                                                : "start";
            stops.emplace_back(position, Json{{"position", position},
                                              {"align", align},
                                              {"leader", stop.leader.substr(0, 2)}});
        }
        std::stable_sort(stops.begin(), stops.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        Json tabs = Json::array();
        for (auto& [pos, stop] : stops)
            tabs.push_back(std::move(stop));
        j["tabStops"] = std::move(tabs);
    }
    if (p.list) {
        const double indent = clampTo(p.list->indentPt, 0, kMaxCoord, 18);
        if (p.list->type == "bullet") {
            std::string bullet;
            // A bullet must be a valid code point, not a surrogate and not above 0x10FFFF;
            // otherwise the default bullet is used.
            if (p.list->bullet > 0 && p.list->bullet < 0x110000 &&
                !(p.list->bullet >= 0xD800 && p.list->bullet <= 0xDFFF))
                appendUtf8(bullet, p.list->bullet);
            j["list"] = {{"type", "bullet"},
                         {"char", bullet.empty() ? "\u2022" : bullet},
                         {"indent", indent}};
        } else {
            static const std::map<std::string, std::string> kFormats = {
                {"decimal", "decimal"},
                {"lowerAlpha", "lower-alpha"},
                {"upperAlpha", "upper-alpha"},
                {"lowerRoman", "lower-roman"},
                {"upperRoman", "upper-roman"}};
            // Unknown number formats fall back to decimal; prefix and suffix are cut to 16 bytes.
            const auto format = kFormats.find(p.list->format);
            j["list"] = {{"type", "number"},
                         {"format", format != kFormats.end() ? format->second : "decimal"},
                         {"prefix", p.list->prefix.substr(0, 16)},
                         {"suffix", p.list->suffix.substr(0, 16)},
                         {"start", std::clamp(p.list->start, 0, 1000000)},
                         {"indent", indent}};
        }
    }
    if (p.dropCap)
        j["dropCap"] = {{"lines", std::clamp(p.dropCap->lines, 1, 20)},
                        {"chars", std::clamp(p.dropCap->chars, 1, 50)}};
    return j;
}

// styleLang is the language from the paragraph's style chain, used for runs without their own and
// counted for the publication language.
model::Paragraph Builder::paragraph(const PubParagraph& p, const std::string& styleLang) {
    model::Paragraph out;
    const std::string style = mappedStyle(p.styleId);
    if (!style.empty()) out.styleId = style;
    out.props = paraProps(p.props, p.styleId, true);
    for (const PubRun& run : p.runs) {
        model::Run r;
        r.props = charProps(run.props, true);
        if (run.field) {
            // A page number becomes one FIELD character. Other fields are reported and keep their
            // text, since r.field stays unset.
            if (*run.field == "pageNumber") {
                r.field = model::FieldKind::PageNumber;
                r.text = std::u16string(1, model::FIELD);
            } else {
                add(ReportSeverity::Approx, "text.field.other",
                    "Fields Pagora does not support (merge fields, business information, …) were "
                    "imported as fixed text.");
            }
        }
        if (!r.field) {
            for (char16_t c : run.text) {
                // Object replacement characters (U+FFFC) mark inline objects and are removed;
                // newlines and carriage returns become line breaks.
                if (c == 0xFFFC) continue;
                r.text.push_back(c == u'\n' || c == u'\r' ? model::LINE_BREAK : c);
            }
        }
        const std::string lang =
            run.props.lang && !run.props.lang->empty() ? *run.props.lang : styleLang;
        // Characters are counted in UTF-16 units per language, for metadata.
        if (!lang.empty() && !r.text.empty()) {
            if (!languageChars_.contains(lang)) languageOrder_.push_back(lang);
            languageChars_[lang] += r.text.size();
        }
        out.runs.push_back(std::move(r));
    }
    // Normalise: empty runs dropped, equal neighbours joined, one empty run kept.
    std::vector<model::Run> runs;
    // Neighbouring non-field runs with equal props and style merge; fields always stay separate
    // runs.
    for (model::Run& r : out.runs) {
        if (r.text.empty()) continue;
        if (!runs.empty() && !r.field && !runs.back().field && runs.back().props == r.props &&
            runs.back().styleId == r.styleId) {
            runs.back().text += r.text;
            continue;
        }
        runs.push_back(std::move(r));
    }
    // A paragraph with no text keeps one empty run carrying the first run's props, so its
    // formatting survives.
    if (runs.empty()) {
        model::Run empty;
        if (!out.runs.empty()) empty.props = out.runs.front().props;
        runs.push_back(std::move(empty));
    }
    out.runs = std::move(runs);
    return out;
}

std::vector<model::Paragraph> Builder::paragraphs(const PubStory& story) {
    std::vector<model::Paragraph> out;
    for (const PubParagraph& p : story.paragraphs)
        out.push_back(paragraph(p, styleLanguage(p.styleId)));
    return out;
}

void Builder::styles() {
    // 1. "Normal" with the import defaults; the source's unbased style named Normal maps to it.
    // 2. Every other style gets a new id, based on its mapped parent or Normal.
    model::ParagraphAttributes normalPara;
    normalPara.align = model::ParagraphAlign::Left;
    normalPara.spaceAfter = 0;
    normalPara.lineSpacing = {model::LineSpacingMode::Multiple, 1};
    normalPara.widows = 1;
    normalPara.orphans = 1;
    normalPara.composer = model::Composer::Greedy;
    model::CharacterAttributes normalChar;
    normalChar.fontFamily = "Times New Roman";
    normalChar.fontSize = 10;
    normalChar.kerning = false;
    normalChar.ligatures = false;
    model::ParagraphStyle normal;
    normal.id = "ps_normal";
    normal.name = "Normal";
    normal.para = model::toJson(normalPara);
    normal.chars = model::toJson(normalChar);

    // The first unbased style, in map order, whose trimmed lower-case name is "normal" becomes the
    // source Normal.
    std::optional<std::string> sourceNormal;
    for (const auto& [id, style] : rec_.paragraphStyles) {
        std::string name = style.name;
        const auto a = name.find_first_not_of(" \t"), b = name.find_last_not_of(" \t");
        name = a == std::string::npos ? "" : name.substr(a, b - a + 1);
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (!style.basedOn && name == "normal") {
            sourceNormal = id;
            break;
        }
    }
    // Every id is mapped before any style is built, so based-on and next links work in any order.
    for (const auto& [id, style] : rec_.paragraphStyles)
        styleMap_[id] = id == sourceNormal ? "ps_normal" : model::makeId("ps");

    std::vector<model::ParagraphStyle> built;
    for (const auto& [id, style] : rec_.paragraphStyles) {
        if (id == sourceNormal) {
            // The source Normal's settings overlay the import defaults key by key; keys it does
            // not set keep the defaults.
            const Json para = paraProps(style.para, id, false);
            for (auto it = para.begin(); it != para.end(); ++it)
                normal.para[it.key()] = it.value();
            const Json chars = charProps(style.chars, false);
            for (auto it = chars.begin(); it != chars.end(); ++it)
                normal.chars[it.key()] = it.value();
            if (style.next && styleMap_.contains(*style.next))
                normal.nextStyleId = styleMap_[*style.next];
            continue;
        }
        model::ParagraphStyle s;
        s.id = styleMap_[id];
        s.name = style.name.empty() ? "Imported style" : style.name;
        const std::string parent = mappedStyle(style.basedOn);
        // A missing, unmapped or self-referencing parent is replaced by Normal.
        s.basedOn = parent.empty() || parent == s.id ? "ps_normal" : parent;
        if (style.next && styleMap_.contains(*style.next)) s.nextStyleId = styleMap_[*style.next];
        s.para = paraProps(style.para, id, false);
        // Every imported style uses the greedy composer, like Normal.
        s.para["composer"] = "greedy";
        s.chars = charProps(style.chars, false);
        built.push_back(std::move(s));
    }
    // Based-on loops: the style that points into the loop is rebased on Normal.
    std::map<std::string, model::ParagraphStyle*> byId;
    for (model::ParagraphStyle& s : built)
        byId[s.id] = &s;
    // Follows the based-on chain from each style. The link that would return to a style already
    // visited is rebased on Normal. For A→B→A, starting at A, B's link back to A is cut.
    for (model::ParagraphStyle& s : built) {
        std::vector<std::string> seen{s.id};
        model::ParagraphStyle* at = &s;
        while (at->basedOn && byId.contains(*at->basedOn)) {
            if (std::find(seen.begin(), seen.end(), *at->basedOn) != seen.end()) {
                at->basedOn = "ps_normal";
                addWhole(ReportSeverity::Approx, "style.basedOn.cycle",
                         "Paragraph styles that were based on each other in a loop were rebased "
                         "on Normal.");
                break;
            }
            seen.push_back(*at->basedOn);
            at = byId[*at->basedOn];
        }
    }
    // The fresh publication's styles are dropped, so only Normal and the imported ones remain.
    pub_.paragraphStyles = {};
    pub_.paragraphStyles.put("ps_normal", std::make_shared<const model::ParagraphStyle>(normal));
    for (model::ParagraphStyle& s : built) {
        const std::string id = s.id;
        pub_.paragraphStyles.put(id, std::make_shared<const model::ParagraphStyle>(std::move(s)));
    }
    pub_.characterStyles = {};
    // The default paragraph style is the mapped source default, or Normal if unmapped.
    const std::string def = mappedStyle(rec_.defaultParagraphStyleId);
    pub_.defaultParagraphStyleId = def.empty() ? "ps_normal" : def;
}

void Builder::placeInline(const PubStory& story, const FrameRecord& frame,
                          const std::vector<model::Paragraph>& built) {
    // Objects that sat inline in the story are mapped and put at the frame's top-left inside its
    // insets; on document pages each becomes a request to move it where its text lands.
    for (std::size_t pi = 0; pi < story.paragraphs.size(); ++pi) {
        const PubParagraph& para = story.paragraphs[pi];
        // A paragraph counts as reserved when its built text has no field and only spaces or tabs,
        // or when it has no built paragraph at all.
        bool reserved = true;
        if (pi < built.size()) {
            for (const model::Run& r : built[pi].runs) {
                if (r.field) reserved = false;
                for (char16_t c : r.text) {
                    if (c != u' ' && c != u'\t') reserved = false;
                }
            }
        }
        int offset = 0;
        double tallest = 0;
        bool any = false;
        for (const PubRun& run : para.runs) {
            if (run.inlineShapeId) {
                const std::string& id = *run.inlineShapeId;
                const auto found = rec_.inlineShapes.find(id);
                // An object already mapped, for example also placed on a page, is not mapped
                // again; only the approximation is reported.
                if (mapped_.contains(id)) {
                    add(ReportSeverity::Approx, "text.inline",
                        "Pictures and objects inline in text were imported as floating objects at "
                        "the place their text was laid out; they no longer move with the text.");
                } else if (found == rec_.inlineShapes.end()) {
                    add(ReportSeverity::Dropped, "text.inline.missing",
                        "An object inline in text could not be found and was removed.");
                } else {
                    // Mapping runs in the frame's context, so any text boxes inside the object
                    // join that frame's chain group and page. Only page_ is restored afterwards.
                    const std::optional<int> saved = page_;
                    page_ = frame.pageIndex;
                    chainKey_ = frame.chainKey;
                    onMaster_ = frame.onMaster;
                    target_ = frame.target;
                    std::vector<Item> items = mapObjectSafe(found->second, 0);
                    page_ = saved;
                    add(ReportSeverity::Approx, "text.inline",
                        "Pictures and objects inline in text were imported as floating objects at "
                        "the place their text was laid out; they no longer move with the text.");
                    if (!items.empty()) {
                        // The objects move as one block so their union box starts at the frame's
                        // top-left inside the insets. A frame at (100,200) with insets 5 and 3
                        // puts them at (105,203).
                        const model::Rect box = unionBox(items);
                        const double tx = frame.box.x + frame.insets.left;
                        const double ty = frame.box.y + frame.insets.top;
                        InlineObjectRequest request;
                        for (Item& item : items) {
                            model::offsetItem(item, tx - box.x, ty - box.y);
                            item.wrap = {};
                            request.itemIds.push_back(item.id);
                        }
                        // Items are appended to the frame's master or page, so they sit above
                        // everything already mapped there.
                        auto& target =
                            frame.onMaster ? masterItems_[frame.target] : pageItems_[frame.target];
                        for (Item& item : items)
                            target.push_back(std::move(item));
                        // Only document-page frames get requests. A request holds the new story
                        // id, paragraph index, character offset, the reserved flag and the block
                        // size.
                        if (!frame.onMaster) {
                            request.storyId = frameStory_[frame.itemId];
                            request.para = static_cast<int>(pi);
                            request.offset = offset;
                            request.reserved = reserved;
                            request.width = box.width;
                            request.height = box.height;
                            requests_.push_back(std::move(request));
                        }
                        tallest = std::max(tallest, box.height);
                        any = true;
                    }
                }
            }
            // Offsets count what the built run holds.
            if (run.field && *run.field == "pageNumber") {
                offset += 1;
            } else {
                for (char16_t c : run.text)
                    offset += c == 0xFFFC ? 0 : 1;
            }
        }
        (void)any;
        (void)tallest;
    }
}

void Builder::buildStories() {
    // 1. Frames grouped by source story; repeated while placing inline objects maps new frames.
    // 2. The first chain group (by chain index, then creation) takes the text; groups on the
    //    other side of a master/page boundary start empty.
    std::set<std::string> seenSources;
    // Index into frames_ of the first frame not yet handled; each round takes everything from
    // there to the end.
    std::size_t done = 0;
    std::map<std::string, model::Story> stories;
    std::vector<std::string> storyOrder;
    for (int round = 0; round < kMaxStoryPasses && done < frames_.size(); ++round) {
        ++pass_;
        // Copied because placeInline in this round may append to frames_ and move its storage.
        std::vector<FrameRecord> batch(frames_.begin() + static_cast<std::ptrdiff_t>(done),
                                       frames_.end());
        done = frames_.size();
        std::map<std::string, std::vector<FrameRecord>> bySource;
        std::vector<std::string> sourceOrder;
        // Frames are grouped by source story, and the groups are taken in the order their first
        // frame appeared.
        for (const FrameRecord& f : batch) {
            if (!bySource.contains(f.sourceStory)) sourceOrder.push_back(f.sourceStory);
            bySource[f.sourceStory].push_back(f);
        }
        for (const std::string& source : sourceOrder) {
            std::vector<FrameRecord>& group = bySource[source];
            // Chain order is chain index first, then creation order.
            std::stable_sort(group.begin(), group.end(), [](const auto& a, const auto& b) {
                if (a.chainIndex != b.chainIndex) return a.chainIndex < b.chainIndex;
                return a.order < b.order;
            });
            // Split by chain key, in order of first appearance after sorting: one story per
            // master, and one for all document pages.
            std::vector<std::vector<FrameRecord>> byKey;
            for (const FrameRecord& f : group) {
                auto it = std::find_if(byKey.begin(), byKey.end(), [&](const auto& g) {
                    return g.front().chainKey == f.chainKey;
                });
                if (it == byKey.end())
                    byKey.push_back({f});
                else
                    it->push_back(f);
            }
            // Only the first time a source story is seen, in any round, can it carry text; groups
            // met later start empty.
            const bool first = seenSources.insert(source).second;
            const auto sourceStory = rec_.stories.find(source);
            if (first && sourceStory == rec_.stories.end())
                add(ReportSeverity::Approx, "text.story.missing",
                    "Text referred to by a frame or table is missing; it was imported empty.");
            if (byKey.size() > 1)
                add(ReportSeverity::Approx, "text.chain.masterPage",
                    "A linked text chain crossed between a master page and document pages; the "
                    "text "
                    "stays in the first part of the chain and the other frames start empty.");
            for (std::size_t g = 0; g < byKey.size(); ++g) {
                model::Story story;
                story.id = model::makeId("story");
                for (const FrameRecord& f : byKey[g]) {
                    story.frameIds.push_back(f.itemId);
                    // frameStory_ must be filled before placeInline, which reads it for the
                    // request's story id.
                    frameStory_[f.itemId] = story.id;
                }
                std::vector<model::Paragraph> paras;
                const bool withText = first && g == 0 && sourceStory != rec_.stories.end();
                if (withText) {
                    mapped_.insert("story:" + source);
                    paras = paragraphs(sourceStory->second);
                }
                if (paras.empty()) paras.push_back(model::makeParagraph());
                // Inline objects are placed relative to the first frame of the group that holds
                // the text.
                if (withText) placeInline(sourceStory->second, byKey[g].front(), paras);
                std::vector<model::ParagraphPtr> ptrs;
                for (model::Paragraph& p : paras)
                    ptrs.push_back(std::make_shared<const model::Paragraph>(std::move(p)));
                story.paragraphs = model::ParagraphList(ptrs.begin(), ptrs.end());
                storyOrder.push_back(story.id);
                const std::string id = story.id;
                stories.emplace(id, std::move(story));
            }
        }
    }
    // Chain stories are added after the table cell stories already in newStories_.
    for (const std::string& id : storyOrder)
        newStories_.emplace_back(id, std::move(stories[id]));
    // Each unused story with any real text, U+FFFC aside, adds one info entry.
    for (const auto& [id, story] : rec_.stories) {
        if (mapped_.contains("story:" + id)) continue;
        bool text = false;
        for (const PubParagraph& p : story.paragraphs) {
            for (const PubRun& r : p.runs) {
                for (char16_t c : r.text) {
                    if (c != 0xFFFC) text = true;
                }
            }
        }
        if (text)
            addWhole(ReportSeverity::Info, "text.story.unused",
                     "Text that is not shown in any text box was skipped.");
    }
}

void Builder::metadata() {
    auto trim = [](std::string s) {
        const auto a = s.find_first_not_of(" \t\r\n"), b = s.find_last_not_of(" \t\r\n");
        return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
    };
    // Without a title, the file name is used, stripped of its folder and a case-insensitive
    // ".pub". "C:\docs\Flyer.PUB" gives "Flyer".
    std::string title = trim(rec_.meta.title);
    if (title.empty()) {
        std::string name = fileName_;
        const auto slash = name.find_last_of("/\\");
        if (slash != std::string::npos) name = name.substr(slash + 1);
        // Names of four characters or fewer keep their ending, so ".pub" alone is not emptied.
        if (name.size() > 4) {
            std::string ext = name.substr(name.size() - 4);
            std::transform(ext.begin(), ext.end(), ext.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            if (ext == ".pub") name.resize(name.size() - 4);
        }
        title = name.empty() ? "Untitled publication" : name;
    }
    pub_.meta.title = title;
    pub_.meta.author = trim(rec_.meta.author);
    std::string lang;
    std::uint64_t best = 0;
    for (const std::string& l : languageOrder_) {
        // Strictly greater means a tie keeps the language seen first; with no counted text the
        // default is en-GB.
        if (languageChars_[l] > best) {
            best = languageChars_[l];
            lang = l;
        }
    }
    pub_.meta.lang = lang.empty() ? "en-GB" : lang;
    const std::string now = model::nowTimestamp();
    pub_.meta.created = rec_.meta.created.empty() ? now : rec_.meta.created;
    // A missing created time becomes now; a missing modified time copies created.
    pub_.meta.modified = rec_.meta.modified.empty() ? pub_.meta.created : rec_.meta.modified;
    // US and Canadian English get inches, every other language millimetres.
    pub_.units =
        (pub_.meta.lang.starts_with("en-US") || pub_.meta.lang.starts_with("en-CA")) ? "in" : "mm";
}

BuiltPublication Builder::build() {
    // Order: page setup, swatches, styles, scratch report, masters, pages (an empty page when
    // there is none), stories, metadata.
    pub_ = model::newPublication({});
    pub_.masters.clear();
    pub_.pages.clear();
    pub_.stories = {};
    pageSetup();
    swatches();
    styles();
    // One dropped entry per scratch-area object.
    for (std::size_t i = 0; i < rec_.scratch.size(); ++i)
        addWhole(ReportSeverity::Dropped, "page.scratchArea",
                 "Objects on the scratch area (outside the pages) were not imported.");

    std::map<std::string, std::string> masterIds;
    std::vector<model::MasterPage> masters;
    for (std::size_t m = 0; m < rec_.masters.size(); ++m) {
        const PubMaster& source = rec_.masters[m];
        model::MasterPage master;
        master.id = model::makeId("master");
        master.name = source.name.empty() ? "Master" : source.name;
        master.guides = rowGuides_;
        masterIds[source.id] = master.id;
        masters.push_back(std::move(master));
        masterItems_.emplace_back();
        page_.reset();
        // Each master is its own chain key, so a chain spanning two masters also splits.
        chainKey_ = masters.back().id;
        onMaster_ = true;
        target_ = static_cast<int>(m);
        for (const PubObject& o : source.shapes) {
            for (Item& item : mapObjectSafe(o, 0))
                masterItems_[m].push_back(std::move(item));
        }
        // The left side's items are mapped in the same context as the master and finished at once.
        if (source.left) {
            model::MasterLeftSide left;
            left.guides = rowGuides_;
            std::vector<Item> items;
            for (const PubObject& o : *source.left) {
                for (Item& item : mapObjectSafe(o, 0))
                    items.push_back(std::move(item));
            }
            left.items = finishItems(std::move(items));
            masters.back().left = std::move(left);
        }
    }
    std::vector<model::Page> pages;
    for (std::size_t p = 0; p < rec_.pages.size(); ++p) {
        const PubPage& source = rec_.pages[p];
        page_ = static_cast<int>(p);
        model::Page page;
        page.id = model::makeId("page");
        if (source.masterId) {
            const auto it = masterIds.find(*source.masterId);
            if (it != masterIds.end()) {
                page.masterId = it->second;
            } else {
                add(ReportSeverity::Approx, "page.master.missing",
                    "A page referred to a master page that is missing; it was imported without a "
                    "master.");
            }
        }
        page.suppressFolio = source.suppressFolio;
        // Pages with a master show the master's guides; only pages without one get the row guides.
        if (!page.masterId) page.guides = rowGuides_;
        pages.push_back(std::move(page));
        pageItems_.emplace_back();
        // All document pages share one chain key, so chains can run across pages.
        chainKey_ = "page";
        onMaster_ = false;
        target_ = static_cast<int>(p);
        for (const PubObject& o : source.shapes) {
            for (Item& item : mapObjectSafe(o, 0))
                pageItems_[p].push_back(std::move(item));
        }
    }
    page_.reset();
    // A publication with no pages gets one empty page on the first master, if any, so it is never
    // left without pages.
    if (pages.empty()) {
        model::Page page;
        page.id = model::makeId("page");
        if (!masters.empty())
            page.masterId = masters.front().id;
        else
            page.guides = rowGuides_;
        pages.push_back(std::move(page));
        pageItems_.emplace_back();
        addWhole(ReportSeverity::Approx, "document.noPages",
                 "The publication has no pages; an empty page was added.");
    }
    // Runs after all masters and pages are mapped, because it needs every frame in frames_ and the
    // item lists to place inline objects into.
    buildStories();

    // Frames get the stories they show.
    std::function<model::ItemList(std::vector<Item>)> finish = [&](std::vector<Item> items) {
        for (Item& item : items) {
            if (auto* text = item.as<model::TextFrameData>()) {
                const auto it = frameStory_.find(item.id);
                if (it != frameStory_.end()) text->storyId = it->second;
            }
            if (auto* group = item.as<model::GroupData>()) {
                std::vector<Item> children;
                for (const model::ItemPtr& child : group->children)
                    children.push_back(*child);
                group->children = finish(std::move(children));
            }
        }
        return finishItems(std::move(items));
    };
    for (std::size_t m = 0; m < masters.size(); ++m) {
        masters[m].items = finish(std::move(masterItems_[m]));
        pub_.masters.push_back(std::make_shared<const model::MasterPage>(std::move(masters[m])));
    }
    for (std::size_t p = 0; p < pages.size(); ++p) {
        pages[p].items = finish(std::move(pageItems_[p]));
        pub_.pages.push_back(std::make_shared<const model::Page>(std::move(pages[p])));
    }
    for (auto& [id, story] : newStories_)
        pub_.stories.put(id, std::make_shared<const model::Story>(std::move(story)));
    metadata();

    // Runs and styles in the publication's language drop that attribute.
    const std::string lang = pub_.meta.lang;
    {
        model::IdMap<model::StoryPtr> rewritten;
        for (const auto& [id, story] : pub_.stories) {
            model::Story copy = *story;
            std::vector<model::ParagraphPtr> paras;
            for (const model::ParagraphPtr& p : story->paragraphs) {
                model::Paragraph para = *p;
                for (model::Run& r : para.runs) {
                    if (r.props.contains("lang") && r.props["lang"] == lang) r.props.erase("lang");
                }
                paras.push_back(std::make_shared<const model::Paragraph>(std::move(para)));
            }
            copy.paragraphs = model::ParagraphList(paras.begin(), paras.end());
            rewritten.put(id, std::make_shared<const model::Story>(std::move(copy)));
        }
        pub_.stories = std::move(rewritten);
        model::IdMap<model::ParagraphStylePtr> styles;
        for (const auto& [id, style] : pub_.paragraphStyles) {
            model::ParagraphStyle copy = *style;
            if (copy.chars.contains("lang") && copy.chars["lang"] == lang) copy.chars.erase("lang");
            styles.put(id, std::make_shared<const model::ParagraphStyle>(std::move(copy)));
        }
        pub_.paragraphStyles = std::move(styles);
    }
    return {std::move(pub_), std::move(assets_), std::move(requests_)};
}

} // namespace

// Builds with a fresh Builder on every call, so no state carries over between imports.
BuiltPublication buildPublication(const PubDocument& record, PubReport& report,
                                  const std::string& fileName) {
    return Builder(record, report, fileName).build();
}

} // namespace pagora::import::pub
