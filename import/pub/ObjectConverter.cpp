/*
 * Turns drawing shape trees into PubObjects. convert works out a shape's box in EMU from a
 * group-relative anchor, a page-centred anchor or the structure record's size, then handles
 * rotation and wrap. It then builds a group, table, text box, picture or plain shape, using the
 * fill, line, borders and geometry helpers. buildShape is the per-seq entry point, and built_
 * keeps any seq from being converted twice. Text boxes gathered into textBoxes_ during conversion
 * are ordered per story by finishChains, which runs on the boxes collected so far. Each converted
 * shape costs one unit of the Shapes budget.
 */
#include "import/pub/ObjectConverter.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "import/pub/FreeformOutline.h"
#include "import/pub/PresetShapes.h"
#include "import/pub/TextDecoding.h"

namespace pagora::import::pub {

namespace {

// Drawing property ids.
enum Prop : std::uint16_t {
    kRotation = 4,
    kProtection = 127,
    kTextId = 128,
    kTextLeft = 129,
    kTextTop = 130,
    kTextRight = 131,
    kTextBottom = 132,
    kAnchorText = 135,
    kTextFlow = 136,
    kNumColumns = 140,
    kColumnSpacing = 141,
    kTextBool = 191,
    kCropTop = 256,
    kCropBottom = 257,
    kCropLeft = 258,
    kCropRight = 259,
    kPib = 260,
    kPictureContrast = 264,
    kPictureBrightness = 265,
    kPictureRecolor = 282,
    kBlipBool = 319,
    kGeoLeft = 320,
    kGeoTop = 321,
    kGeoRight = 322,
    kGeoBottom = 323,
    kVertices = 325,
    kSegments = 326,
    kAdjust0 = 327,
    kFillType = 384,
    kFillColor = 385,
    kFillOpacity = 386,
    kFillBackColor = 387,
    kFillBackOpacity = 388,
    kFillBlip = 390,
    kFillAngle = 395,
    kFillFocus = 396,
    kFillShadeColors = 407,
    kFillBool = 447,
    kLineColor = 448,
    kLineBool = 511,
    kShadowBool = 575,
    kThreeDBool = 703,
    kName = 896,
    kDescription = 897,
    kWrapPolygon = 899,
    kWrapLeft = 900,
    kWrapTop = 901,
    kWrapRight = 902,
    kWrapBottom = 903,
    kGroupBool = 959,
};

// Each border side is a group of line properties. line() reads its colour at base, width at base +
// 11 and so on, and borders() reads the side's flag word at base + 63.
constexpr std::uint16_t kBorderBases[4] = {1408, 1472, 1536, 1344}; // top, right, bottom, left

double pt(double emu) {
    return emu / kEmuPerPoint;
}

// Signed 16.16 fixed point: 0x00018000 gives 1.5, and 0xFFFF0000 gives -1.
double fixed(std::uint32_t value) {
    return static_cast<std::int32_t>(value) / 65536.0;
}

// Reads the raw 32-bit value as signed, so 0xFFFFFFFF gives -1 and not 4294967295.
double signedValue(std::uint32_t value) {
    return static_cast<std::int32_t>(value);
}

std::string utf16Text(const EscherProperty* property) {
    // A missing property, or one without complex data, gives an empty name or description.
    if (!property || !property->data) return {};
    return utf16ToUtf8(readUtf16Le(*property->data));
}

// Dash and gap lengths in multiples of the line width, indexed by the dashing style. Any style
// beyond the table gives a solid line.
const std::vector<double>& dashPattern(std::uint32_t dashing) {
    static const std::vector<double> patterns[] = {
        {},     {3, 1}, {1, 1},       {3, 1, 1, 1}, {3, 1, 1, 1, 1, 1}, {1, 3},
        {4, 3}, {8, 3}, {4, 3, 1, 3}, {8, 3, 1, 3}, {8, 3, 1, 3, 1, 3},
    };
    return dashing < std::size(patterns) ? patterns[dashing] : patterns[0];
}

PubArrow arrow(std::optional<std::uint32_t> value) {
    // An absent value is treated as 0, which gives no arrowhead.
    switch (value.value_or(0)) {
    case 1:
        return PubArrow::Triangle;
    case 2:
        return PubArrow::Stealth;
    case 3:
        return PubArrow::Diamond;
    case 4:
        return PubArrow::Oval;
    case 5:
        return PubArrow::Open;
    default:
        return PubArrow::None;
    }
}

// Looks only in the given table, unlike DrawingShape::value, which also falls back to the tertiary
// table.
std::optional<std::uint32_t> valueIn(const EscherProperties& props, std::uint16_t id) {
    const auto it = props.find(id);
    if (it == props.end()) return std::nullopt;
    return it->second.value;
}

// Elements of an Office Drawing array: count and element size from its 6-byte header.
struct ArrayView {
    Bytes data;
    std::size_t count = 0;
    std::size_t size = 0;
};

// The element count sits at byte 0 and the element size at byte 4, and the count is clamped to the
// whole elements present. For example, a count of 10 with 4-byte elements in 26 bytes gives (26 -
// 6) / 4 = 5. The returned data starts after the header, so element offsets count from 0.
std::optional<ArrayView> arrayOf(const EscherProperty* property) {
    if (!property || !property->data || property->data->size() < 6) return std::nullopt;
    const Bytes data = *property->data;
    std::size_t size = readU16(data, 4);
    if (size == 0xFFF0) size = 4;
    if (size == 0) return std::nullopt;
    const std::size_t count = std::min<std::size_t>(readU16(data, 0), (data.size() - 6) / size);
    return ArrayView{data.subspan(6), count, size};
}

// Two-byte elements are unsigned byte pairs, 4-byte elements signed 16-bit pairs and 8-byte
// elements signed 32-bit pairs. Any other element size yields no points.
std::vector<model::Point> pointArray(const EscherProperty* property) {
    std::vector<model::Point> points;
    const auto array = arrayOf(property);
    if (!array) return points;
    for (std::size_t i = 0; i < array->count; ++i) {
        const std::size_t at = i * array->size;
        if (array->size == 2) {
            points.push_back({double(array->data[at]), double(array->data[at + 1])});
        } else if (array->size == 4) {
            points.push_back({double(static_cast<std::int16_t>(readU16(array->data, at))),
                              double(static_cast<std::int16_t>(readU16(array->data, at + 2)))});
        } else if (array->size == 8) {
            points.push_back(
                {signedValue(readU32(array->data, at)), signedValue(readU32(array->data, at + 4))});
        }
    }
    return points;
}

} // namespace

ObjectConverter::ObjectConverter(const PubStructure& structure, PubReport& report,
                                 ImportBudget& budget)
    : structure_(structure), report_(report), budget_(budget) {
    // Gathers every seq named in any record's wrapAround list. convert gives such text boxes
    // square wrap instead of none.
    for (const auto& [seq, record] : structure.shapes) {
        for (std::uint32_t partner : record.wrapAround)
            wrapPartners_.insert(partner);
    }
}

std::optional<PubColorValue> ObjectConverter::color(std::optional<std::uint32_t> value,
                                                    std::optional<std::uint32_t> base) const {
    // 1. Absent or all ones: no colour.
    // 2. Bit 0x08000000: a scheme slot with the palette colour as fallback.
    // 3. Bit 0x10000000: derived from `base` by darkening or lightening.
    // 4. Otherwise RGB, red in the low byte.
    if (!value || *value == 0xFFFFFFFF) return std::nullopt;
    const std::uint32_t v = *value;
    PubColorValue out;
    if (v & 0x08000000) {
        out.space = PubColorValue::Space::Scheme;
        // The slot is the low 16 bits. rgb is filled only when the palette has a colour in that
        // slot; otherwise only the slot is set.
        out.slot = static_cast<int>(v & 0xFFFF);
        const auto& palette = structure_.palette;
        if (static_cast<std::size_t>(out.slot) < palette.size() && palette[out.slot]) {
            const PubColor& c = *palette[out.slot];
            out.rgb = {c.r / 255.0, c.g / 255.0, c.b / 255.0};
        }
        return out;
    }
    if (v & 0x10000000) {
        std::optional<PubColorValue> from;
        // base is used only when it differs from v and is not itself a derived value, so the
        // recursion goes one level deep. Without a usable base the result is mid grey.
        if (base && *base != v && !(*base & 0x10000000)) from = color(base);
        if (!from) {
            out.rgb = {0.5, 0.5, 0.5};
            return out;
        }
        const PubRgb b = from->plain();
        // The operation is in bits 8 to 11 and the parameter in bits 16 to 23, scaled to 0..1. For
        // 0x10400100 the operation is 1 and p = 64/255 ≈ 0.25, which darkens each channel to about
        // a quarter.
        const int operation = static_cast<int>((v >> 8) & 0xF);
        const double p = ((v >> 16) & 0xFF) / 255.0;
        if (operation == 1) {
            out.rgb = {b.r * p, b.g * p, b.b * p};
        } else if (operation == 2) {
            // Example: with p = 0.25 a channel of 0.2 becomes 0.2 + 0.8 × 0.75 = 0.8, so smaller p
            // lightens more.
            auto lighten = [p](double c) { return c + (1 - c) * (1 - p); };
            out.rgb = {lighten(b.r), lighten(b.g), lighten(b.b)};
        } else {
            // Any operation other than 1 or 2 keeps the base colour unchanged.
            out.rgb = b;
        }
        return out;
    }
    // Example: 0x0000FF is pure red, and 0xFF0000 is pure blue.
    out.rgb = {(v & 0xFF) / 255.0, ((v >> 8) & 0xFF) / 255.0, ((v >> 16) & 0xFF) / 255.0};
    return out;
}

PubFill ObjectConverter::fill(const DrawingShape& shape, std::optional<int> page) const {
    PubFill out;
    // Only an explicitly cleared bit turns the fill off; when the bit is unset, the fill is still
    // read.
    if (shape.flag(kFillBool, 4) == false) return out;
    const std::uint32_t type = shape.value(kFillType).value_or(0);
    // The default 0xFFFFFF reads as white under the RGB branch of color().
    const std::uint32_t colorValue = shape.value(kFillColor).value_or(0xFFFFFF);
    const double opacity =
        std::clamp(shape.value(kFillOpacity) ? fixed(*shape.value(kFillOpacity)) : 1.0, 0.0, 1.0);
    out.opacity = opacity;
    if (type == 0) {
        // A colour of 0xFFFFFFFF gives no colour here, so the fill keeps its default type and only
        // the opacity set above.
        const auto c = color(colorValue);
        if (!c) return out;
        out.type = PubFill::Type::Solid;
        out.color = *c;
        return out;
    }
    if (type >= 1 && type <= 3) {
        const auto blip = shape.value(kFillBlip);
        // An image fill without a blip id is left as the default fill.
        if (!blip) return out;
        out.type = PubFill::Type::Image;
        out.imageId = std::to_string(*blip);
        out.mode = type == 1   ? PubFill::ImageMode::Pattern
                   : type == 2 ? PubFill::ImageMode::Tile
                               : PubFill::ImageMode::Stretch;
        if (type == 1)
            report_.add(ReportSeverity::Approx, "fill.pattern",
                        "Pattern fills were imported without their pattern colours.", page);
        return out;
    }
    if (type >= 4 && type <= 8) {
        PubColorValue white;
        white.rgb = {1, 1, 1};
        const PubColorValue fore = color(colorValue).value_or(white);
        // Passing colorValue as base lets a derived back colour darken or lighten the fore colour.
        const PubColorValue back =
            color(shape.value(kFillBackColor).value_or(0xFFFFFF), colorValue).value_or(white);
        const double backOpacity = std::clamp(
            shape.value(kFillBackOpacity) ? fixed(*shape.value(kFillBackOpacity)) : 1.0, 0.0, 1.0);
        out.type = PubFill::Type::Gradient;
        std::vector<PubGradientStop> stops;
        // Each 8-byte element holds a colour and then a 16.16 position. At most 64 stops are read,
        // and every stop takes the fore opacity.
        if (const auto array = arrayOf(shape.property(kFillShadeColors));
            array && array->size == 8 && array->count >= 2) {
            for (std::size_t i = 0; i < std::min<std::size_t>(array->count, 64); ++i) {
                const auto c = color(readU32(array->data, i * 8), colorValue).value_or(white);
                stops.push_back({fixed(readU32(array->data, i * 8 + 4)), c, opacity});
            }
        } else {
            // Example: focus 50 gives back at 0, fore at 0.5 and back at 1; focus -50 gives fore
            // at 0, back at 0.5 and fore at 1.
            const double focus =
                std::clamp(signedValue(shape.value(kFillFocus).value_or(0)), -100.0, 100.0);
            const PubGradientStop f0{0, fore, opacity}, f1{1, fore, opacity};
            const PubGradientStop b0{0, back, backOpacity}, b1{1, back, backOpacity};
            if (focus == 0) {
                stops = {f0, b1};
            } else if (focus == 100) {
                stops = {b0, f1};
            } else if (focus > 0) {
                stops = {b0, {focus / 100, fore, opacity}, b1};
            } else {
                stops = {f0, {1 + focus / 100, back, backOpacity}, f1};
            }
        }
        out.stops = std::move(stops);
        // The stored angle is subtracted from 270 and wrapped into [0, 360). A stored 90 gives
        // 180, and a stored 300 gives -30, which becomes 330.
        double angle = 270 - fixed(shape.value(kFillAngle).value_or(0));
        angle = std::fmod(angle, 360.0);
        if (angle < 0) angle += 360;
        out.angle = angle;
        // Type 5 is rectangular, types 6 and 8 follow the path, and types 4 and 7 are linear.
        out.shape = type == 5                ? PubFill::Shape::Rectangular
                    : type == 6 || type == 8 ? PubFill::Shape::Path
                                             : PubFill::Shape::Linear;
        return out;
    }
    // Type 9 also ends with no fill, but without a report entry.
    if (type != 9)
        report_.add(ReportSeverity::Approx, "fill.unknown",
                    "An unknown fill type was replaced by no fill.", page);
    return out;
}

std::optional<PubLine> ObjectConverter::line(const EscherProperties& props,
                                             const EscherProperties* fallback,
                                             std::uint16_t base) const {
    // Each id is looked up in props first and then in fallback, so a main-table value always wins.
    auto get = [&](std::uint16_t id) -> std::optional<std::uint32_t> {
        if (auto v = valueIn(props, id)) return v;
        if (fallback) return valueIn(*fallback, id);
        return std::nullopt;
    };
    // A missing colour reads as 0, which is black; only 0xFFFFFFFF gives no line.
    const auto c = color(get(base).value_or(0));
    if (!c) return std::nullopt;
    PubLine out;
    out.color = c;
    // With no width property the width defaults to 9525 EMU.
    out.width = pt(get(base + 11).value_or(9525));
    switch (get(base + 13).value_or(0)) {
    case 1:
        out.compound = PubCompound::Double;
        break;
    case 2:
        out.compound = PubCompound::ThickThin;
        break;
    case 3:
        out.compound = PubCompound::ThinThick;
        break;
    case 4:
        out.compound = PubCompound::Triple;
        break;
    default:
        break;
    }
    // The 0.1-point floor keeps dashes visible on hairlines. Example: width 2 with style 1 gives
    // dashes {6, 2}.
    const double unit = std::max(out.width, 0.1);
    for (double d : dashPattern(get(base + 14).value_or(0)))
        out.dash.push_back(d * unit);
    out.arrowStart = arrow(get(base + 16));
    out.arrowEnd = arrow(get(base + 17));
    // Join 0 is bevel and 1 is miter, and anything else, including the default 2, is round. For
    // caps, 0 is round, 1 is square and anything else is butt.
    const std::uint32_t join = get(base + 22).value_or(2);
    out.join = join == 0 ? PubJoin::Bevel : join == 1 ? PubJoin::Miter : PubJoin::Round;
    const std::uint32_t cap = get(base + 23).value_or(2);
    out.cap = cap == 0 ? PubCap::Round : cap == 1 ? PubCap::Square : PubCap::Butt;
    // Opacity is stored at base + 1 as 16.16 and clamped to 0..1.
    out.opacity = get(base + 1) ? std::clamp(fixed(*get(base + 1)), 0.0, 1.0) : 1.0;
    return out;
}

std::optional<PubLine> ObjectConverter::outline(const DrawingShape& shape) const {
    // When the line boolean property exists, bit 3 alone decides. Otherwise a line colour property
    // alone makes the outline present.
    const bool present = shape.property(kLineBool) ? shape.flag(kLineBool, 3) == true
                                                   : shape.property(kLineColor) != nullptr;
    if (!present) return std::nullopt;
    return line(shape.props, &shape.tertiary, kLineColor);
}

std::optional<PubBorders> ObjectConverter::borders(const DrawingShape& shape) const {
    PubBorders out;
    bool any = false;
    std::optional<PubLine>* sides[4] = {&out.top, &out.right, &out.bottom, &out.left};
    for (int i = 0; i < 4; ++i) {
        const std::uint16_t base = kBorderBases[i];
        // A side is drawn only when bits 19 and 3 of its flag word are both set. Border values
        // come only from the tertiary table, with no fallback.
        const auto flags = valueIn(shape.tertiary, base + 63);
        if (!flags || !((*flags >> 19) & 1) || !((*flags >> 3) & 1)) continue;
        *sides[i] = line(shape.tertiary, nullptr, base);
        // Only a side whose line got a colour counts, so an all-colourless set of borders gives
        // none.
        any = any || sides[i]->has_value();
    }
    if (!any) return std::nullopt;
    return out;
}

ShapeOutline ObjectConverter::geometry(const DrawingShape& shape, double widthPt, double heightPt,
                                       std::optional<int> page) {
    // Any exception from outline computation is reported and gives the default outline, so one bad
    // shape cannot stop the whole conversion.
    try {
        std::optional<ShapeOutline> result;
        const EscherProperty* vertices = shape.property(kVertices);
        // Freeform geometry is used only for shape types 0 and 100 with vertex data. Every other
        // shape goes to the presets with up to eight adjust values from properties 327 to 334.
        if (vertices && vertices->data && (shape.shapeType == 0 || shape.shapeType == 100)) {
            GeoRect rect;
            // Each side of the coordinate rectangle not given keeps GeoRect's default of 0..21600.
            if (auto v = shape.value(kGeoLeft)) rect.left = signedValue(*v);
            if (auto v = shape.value(kGeoTop)) rect.top = signedValue(*v);
            if (auto v = shape.value(kGeoRight)) rect.right = signedValue(*v);
            if (auto v = shape.value(kGeoBottom)) rect.bottom = signedValue(*v);
            const EscherProperty* segments = shape.property(kSegments);
            result = freeformOutline(
                *vertices->data,
                segments && segments->data ? std::optional<Bytes>(*segments->data) : std::nullopt,
                rect, widthPt, heightPt);
        } else {
            AdjustValues adjust;
            for (int i = 0; i < 8; ++i) {
                if (auto v = shape.value(static_cast<std::uint16_t>(kAdjust0 + i)))
                    adjust[i] = signedValue(*v);
            }
            result = presetOutline(shape.shapeType, widthPt, heightPt, adjust);
        }
        if (result) return *result;
        report_.add(ReportSeverity::Approx, "shape.geometry.unknown",
                    "An unsupported shape was imported as a rectangle.", page);
    } catch (const std::exception& e) {
        report_.add(ReportSeverity::Approx, "shape.geometry.failed",
                    std::string("A shape outline could not be computed and was imported as a "
                                "rectangle: ") +
                        e.what(),
                    page);
    }
    // Reached only after one of the two report entries above, which describe this outline as a
    // rectangle.
    return ShapeOutline{};
}

std::optional<std::vector<PubObject>> ObjectConverter::buildShape(std::uint32_t seq,
                                                                  std::optional<int> page) {
    // A seq already built, for example as a group child, gives nothing, so no object is emitted
    // twice.
    if (built_.contains(seq)) return std::nullopt;
    const auto found = escherBySeq.find(seq);
    if (found == escherBySeq.end() || !found->second) {
        // Only seqs that the structure knows are reported; unknown seqs give nothing silently.
        if (structure_.shapes.contains(seq))
            report_.add(ReportSeverity::Dropped, "shape.noDrawing",
                        "An object without drawing data was skipped.", page);
        return std::nullopt;
    }
    // extra receives BorderArt companions, which are placed right after the main object.
    std::vector<PubObject> extra;
    std::optional<PubObject> object = convert(*found->second, seq, page, nullptr, extra);
    if (!object) return std::nullopt;
    std::vector<PubObject> out;
    out.push_back(std::move(*object));
    for (PubObject& o : extra)
        out.push_back(std::move(o));
    return out;
}

std::optional<PubObject> ObjectConverter::convert(const DrawingShape& shape,
                                                  std::optional<std::uint32_t> seq,
                                                  std::optional<int> page,
                                                  const GroupContext* group,
                                                  std::vector<PubObject>& extra) {
    // Every shape, group children included, costs one unit. When the budget is spent, the shape
    // and its subtree are left out, and the budget reports the limit once.
    if (budget_.take(BudgetCounter::Shapes, 1) == 0) return std::nullopt;
    // The seq is marked before any children are converted, so a later buildShape for it returns
    // nothing.
    if (seq) built_.insert(*seq);
    const PubShapeRecord* record = nullptr;
    if (seq) {
        if (const auto it = structure_.shapes.find(*seq); it != structure_.shapes.end())
            record = &it->second;
    }

    PubObject object;
    // A shape without a seq is named after its spid, for example "spid1025".
    object.id = seq ? std::to_string(*seq) : "spid" + std::to_string(shape.spid);

    // Box in EMU.
    double x = 0, y = 0, w = 0, h = 0;
    // A child anchor maps the group's coordinate space onto the group's EMU box. With a box at x
    // 1000 and width 2000, coords 0..100 and a child spanning 25..75, the child gets x = 1500 and
    // w = 1000. A coordinate extent of zero is treated as 1.
    if (shape.anchor && shape.childAnchor && group) {
        const EscherRect& c = group->coords;
        const double cw = c.right - c.left != 0 ? double(c.right) - c.left : 1;
        const double ch = c.bottom - c.top != 0 ? double(c.bottom) - c.top : 1;
        const EscherRect& a = *shape.anchor;
        x = group->x + (double(a.left) - c.left) * group->w / cw;
        y = group->y + (double(a.top) - c.top) * group->h / ch;
        w = (double(a.right) - a.left) * group->w / cw;
        h = (double(a.bottom) - a.top) * group->h / ch;
    } else if (shape.anchor && !shape.childAnchor) {
        const EscherRect& a = *shape.anchor;
        x = pageW / 2 + a.left + offsetX;
        y = pageH / 2 + a.top + offsetY;
        w = double(a.right) - a.left;
        h = double(a.bottom) - a.top;
    } else if (record && record->widthEmu && record->heightEmu) {
        w = *record->widthEmu;
        h = *record->heightEmu;
        if (!record->inlineObjectId)
            report_.add(ReportSeverity::Approx, "shape.anchor.missing",
                        "An object had no position and was placed at the page origin.", page);
    } else if (record) {
        w = record->widthEmu.value_or(0);
        h = record->heightEmu.value_or(0);
    }

    // Rotation; a box stored turned by 90° swaps its sides about the centre.
    double rotation = std::fmod(fixed(shape.value(kRotation).value_or(0)), 360.0);
    if (rotation < 0) rotation += 360;
    if ((rotation >= 45 && rotation < 135) || (rotation >= 225 && rotation < 315)) {
        const double cx = x + w / 2, cy = y + h / 2;
        std::swap(w, h);
        x = cx - w / 2;
        y = cy - h / 2;
    }
    // A negative extent from a reversed anchor is turned positive by moving the origin to the
    // other edge.
    if (w < 0) {
        x += w;
        w = -w;
    }
    if (h < 0) {
        y += h;
        h = -h;
    }

    object.name = utf16Text(shape.property(kName));
    object.x = pt(x);
    object.y = pt(y);
    object.width = pt(w);
    object.height = pt(h);
    object.rotation = rotation;
    object.flipH = (shape.flags & kShapeFlipH) != 0;
    object.flipV = (shape.flags & kShapeFlipV) != 0;
    object.altText = utf16Text(shape.property(kDescription));
    // Hidden comes from bit 1 of the group boolean property, and only when it is set explicitly.
    object.hidden = shape.flag(kGroupBool, 1) == true;
    // The object is locked when bit 5 or bit 6 of the protection value is set.
    if (const auto protection = shape.value(kProtection))
        object.locked = ((*protection >> 6) & 1) || ((*protection >> 5) & 1);
    if (shape.flag(kShadowBool, 1) == true) object.effects.push_back("shadow");
    if (shape.flag(kThreeDBool, 3) == true) object.effects.push_back("3d");

    // Wrap.
    object.wrap.distPt = {
        pt(shape.value(kWrapTop).value_or(114300)), pt(shape.value(kWrapRight).value_or(114300)),
        pt(shape.value(kWrapBottom).value_or(114300)), pt(shape.value(kWrapLeft).value_or(114300))};
    const std::vector<model::Point> polygon = pointArray(shape.property(kWrapPolygon));

    const std::optional<std::uint32_t> textId =
        record && record->textId ? record->textId : shape.value(kTextId);
    // A shape counts as text only when it has no children, is not a table and has a text id.
    const bool isText = !shape.children.size() && !(record && record->table) && textId;
    if (!polygon.empty()) {
        object.wrap.mode = PubWrap::Mode::Tight;
        // Dividing by 21600 gives polygon points as fractions of the box when they lie in the
        // 0..21600 space.
        for (const model::Point& p : polygon)
            object.wrap.polygon.push_back({p.x / 21600, p.y / 21600});
    } else if (isText && !(seq && wrapPartners_.contains(*seq))) {
        object.wrap.mode = PubWrap::Mode::None;
    } else {
        object.wrap.mode = PubWrap::Mode::Square;
    }

    if (!shape.children.empty()) {
        object.type = PubObjectType::Group;
        GroupContext context{x, y, w, h, {}};
        // Without a group rectangle, the group's own EMU size becomes its coordinate space,
        // clamped into the 32-bit range.
        context.coords = shape.groupRect.value_or(
            EscherRect{0, 0, static_cast<std::int32_t>(std::clamp(w, -2e9, 2e9)),
                       static_cast<std::int32_t>(std::clamp(h, -2e9, 2e9))});
        for (const DrawingShape& child : shape.children) {
            // Children already built through buildShape are skipped, and their extra objects
            // follow them in the group.
            if (child.seq && built_.contains(*child.seq)) continue;
            std::vector<PubObject> childExtra;
            if (auto converted = convert(child, child.seq, page, &context, childExtra)) {
                object.children.push_back(std::move(*converted));
                for (PubObject& o : childExtra)
                    object.children.push_back(std::move(o));
            }
        }
        return object;
    }

    if (record && record->table) {
        const PubTable& table = *record->table;
        object.type = PubObjectType::Table;
        object.storyId = textId ? std::to_string(*textId) : std::string();
        for (std::uint32_t hgt : table.rowHeightsEmu)
            object.rowHeightsPt.push_back(pt(hgt));
        for (std::uint32_t wdt : table.colWidthsEmu)
            object.colWidthsPt.push_back(pt(wdt));
        const std::uint32_t rows = table.rows, cols = table.cols;
        object.cells.assign(rows, std::vector<PubCell>(cols));
        std::uint64_t covered = 0;
        // Span areas are summed, and once the sum passes twice the grid size, the remaining ranges
        // are dropped. A 3 × 3 grid allows 18.
        const std::uint64_t coverLimit = 2ull * rows * cols;
        for (const PubCellRange& range : table.cells) {
            if (range.startRow >= rows || range.startCol >= cols) continue;
            // Spans are clamped to the grid, and a range that ends before it starts gets span 1.
            // With 4 rows, start 2 and end 9, the row span is min(4, 10) - 2 = 2.
            const std::uint32_t rowSpan = std::max<std::int64_t>(
                1, std::int64_t{std::min(rows, range.endRow + 1)} - range.startRow);
            const std::uint32_t colSpan = std::max<std::int64_t>(
                1, std::int64_t{std::min(cols, range.endCol + 1)} - range.startCol);
            covered += std::uint64_t{rowSpan} * colSpan;
            if (covered > coverLimit) {
                report_.add(ReportSeverity::Approx, "table.spans.damaged",
                            "Some merged table cells overlap and were ignored.", page);
                break;
            }
            // The top-left cell carries the span, and every other covered cell is marked merged.
            PubCell& first = object.cells[range.startRow][range.startCol];
            first.rowSpan = static_cast<int>(rowSpan);
            first.colSpan = static_cast<int>(colSpan);
            for (std::uint32_t r = range.startRow; r < range.startRow + rowSpan; ++r) {
                for (std::uint32_t c = range.startCol; c < range.startCol + colSpan; ++c) {
                    if (r != range.startRow || c != range.startCol)
                        object.cells[r][c].merged = true;
                }
            }
        }
        // Every table adds this entry, whether or not its spans were damaged.
        report_.add(ReportSeverity::Approx, "table.basic",
                    "Tables were imported with their grid and text only (cell formatting is not "
                    "read yet).",
                    page);
    } else if (textId) {
        object.type = PubObjectType::Text;
        object.storyId = std::to_string(*textId);
        // The column count is clamped to 1..63, and a missing value gives one column.
        object.columnCount = static_cast<int>(
            std::clamp<std::uint32_t>(shape.value(kNumColumns).value_or(1), 1, 63));
        object.columnGutterPt = pt(shape.value(kColumnSpacing).value_or(0));
        // The insets default to 45720 EMU at the top and bottom and 91440 EMU at the left and
        // right.
        object.insetsPt = PubSides{pt(shape.value(kTextTop).value_or(45720)),
                                   pt(shape.value(kTextRight).value_or(91440)),
                                   pt(shape.value(kTextBottom).value_or(45720)),
                                   pt(shape.value(kTextLeft).value_or(91440))};
        std::uint32_t align = 0;
        // The record's vertical alignment wins over the anchor property. Anchor values 1 and 4
        // mean middle, 2 and 5 mean bottom, and anything else means top.
        if (record && record->verticalAlign) {
            align = *record->verticalAlign == 1 ? 1 : *record->verticalAlign == 2 ? 2 : 0;
        } else if (const auto anchor = shape.value(kAnchorText)) {
            align = (*anchor == 1 || *anchor == 4) ? 1 : (*anchor == 2 || *anchor == 5) ? 2 : 0;
        }
        object.verticalAlign = align == 1   ? PubVAlign::Middle
                               : align == 2 ? PubVAlign::Bottom
                                            : PubVAlign::Top;
        object.autoFit = shape.flag(kTextBool, 1) == true ? PubAutoFit::Grow : PubAutoFit::None;
        object.fill = fill(shape, page);
        object.line = outline(shape);
        object.borders = borders(shape);
        object.geometry = geometry(shape, object.width, object.height, page);
        const std::uint32_t flow = shape.value(kTextFlow).value_or(0);
        // Flow values 1 and 5 turn the text by 90 degrees, value 2 by 270, and anything else
        // leaves it unturned.
        object.textRotation = (flow == 1 || flow == 5) ? 90 : flow == 2 ? 270 : 0;
        // Only text boxes with a seq are recorded, so only those take part in finishChains.
        if (seq) textBoxes_.push_back({object.id, object.storyId, *seq, page, object.x, object.y});
    } else if (shape.value(kPib) || shape.shapeType == 75) {
        object.type = PubObjectType::Picture;
        if (const auto pib = shape.value(kPib)) object.imageId = std::to_string(*pib);
        object.crop = {
            fixed(shape.value(kCropTop).value_or(0)), fixed(shape.value(kCropRight).value_or(0)),
            fixed(shape.value(kCropBottom).value_or(0)), fixed(shape.value(kCropLeft).value_or(0))};
        object.geometry = geometry(shape, object.width, object.height, page);
        object.fill = fill(shape, page);
        object.line = outline(shape);
        object.borders = borders(shape);
        object.recolor = color(shape.value(kPictureRecolor));
        // Brightness is signed and divided by 32768, then clamped to -1..1; zero leaves it unset.
        if (const auto b = shape.value(kPictureBrightness); b && *b != 0)
            object.brightness = std::clamp(signedValue(*b) / 32768.0, -1.0, 1.0);
        // 65536 is neutral. Smaller values map to v / 65536 - 1, so 32768 gives -0.5; larger
        // values map to 1 - 65536 / v, so 131072 gives 0.5.
        if (const auto c = shape.value(kPictureContrast); c && *c != 65536) {
            const double v = *c;
            object.contrast = v <= 65536 ? v / 65536 - 1 : 1 - 65536 / v;
        }
        object.grayscale = shape.flag(kBlipBool, 2) == true;
    } else {
        object.type = PubObjectType::Shape;
        object.geometry = geometry(shape, object.width, object.height, page);
        object.fill = fill(shape, page);
        object.line = outline(shape);
        // Borders are used only when the shape has no outline. Four matching sides become one
        // line; otherwise the first present side in top, right, bottom, left order is used, and
        // this is reported.
        if (const auto b = borders(shape); b && !object.line) {
            // Only colour, width, dash and compound are compared; arrows, joins, caps and opacity
            // are ignored.
            auto same = [](const std::optional<PubLine>& a, const std::optional<PubLine>& c) {
                if (a.has_value() != c.has_value()) return false;
                if (!a) return true;
                return a->color == c->color && a->width == c->width && a->dash == c->dash &&
                       a->compound == c->compound;
            };
            if (same(b->top, b->right) && same(b->top, b->bottom) && same(b->top, b->left)) {
                object.line = b->top;
            } else {
                report_.add(ReportSeverity::Approx, "shape.borders.perSide",
                            "Different borders per side on a shape were simplified.", page);
                object.line = b->top      ? b->top
                              : b->right  ? b->right
                              : b->bottom ? b->bottom
                                          : b->left;
            }
        }
    }

    // BorderArt becomes a separate object that copies the box, wrap and state, with its id
    // suffixed. Its border width comes from the line, or 0 when there is no line.
    if (record && record->borderArtId) {
        PubObject art;
        art.id = object.id + "-borderart";
        art.type = PubObjectType::BorderArt;
        art.name = object.name;
        art.x = object.x;
        art.y = object.y;
        art.width = object.width;
        art.height = object.height;
        art.rotation = object.rotation;
        art.flipH = object.flipH;
        art.flipV = object.flipV;
        art.hidden = object.hidden;
        art.locked = object.locked;
        art.wrap = object.wrap;
        art.altText = object.altText;
        art.borderWidthPt = object.line ? object.line->width : 0;
        report_.add(ReportSeverity::Approx, "shape.borderArt",
                    "BorderArt frames were imported as plain borders.", page);
        extra.push_back(std::move(art));
    }
    return object;
}

std::map<std::string, int> ObjectConverter::finishChains() {
    // 1. Text boxes grouped by story; a lone box is index 0.
    // 2. Several boxes: the structure's chain list when it names them all, else distinct
    //    chain indices, else page (masters first), y and x, reported as guessed.
    std::map<std::string, std::vector<const TextBoxRef*>> byStory;
    // byStory holds pointers into textBoxes_, so textBoxes_ must not change while this runs.
    for (const TextBoxRef& box : textBoxes_)
        byStory[box.storyId].push_back(&box);
    std::map<std::string, int> indices;
    for (auto& [storyId, boxes] : byStory) {
        if (boxes.size() > 1) {
            const std::vector<std::uint32_t>* chain = nullptr;
            char* end = nullptr;
            // The story id is parsed back into a number, and only a fully numeric id is looked up
            // among the structure's chains.
            const unsigned long story = std::strtoul(storyId.c_str(), &end, 10);
            if (end && *end == 0) {
                if (const auto it = structure_.chains.find(static_cast<std::uint32_t>(story));
                    it != structure_.chains.end())
                    chain = &it->second;
            }
            // This is called only when chain is non-null, because chainHasAll checks chain first.
            auto positionIn = [chain](std::uint32_t seq) -> std::optional<std::size_t> {
                const auto it = std::find(chain->begin(), chain->end(), seq);
                if (it == chain->end()) return std::nullopt;
                return static_cast<std::size_t>(it - chain->begin());
            };
            // The chain list is used only when it contains every box. Chain indices are used only
            // when every box has one and no two are equal.
            const bool chainHasAll =
                chain && std::all_of(boxes.begin(), boxes.end(), [&](const TextBoxRef* b) {
                    return positionIn(b->seq).has_value();
                });
            auto chainIndexOf = [this](const TextBoxRef* b) -> std::optional<std::uint32_t> {
                const auto it = structure_.shapes.find(b->seq);
                if (it == structure_.shapes.end()) return std::nullopt;
                return it->second.chainIndex;
            };
            std::set<std::uint32_t> distinct;
            bool allIndexed = true;
            for (const TextBoxRef* b : boxes) {
                const auto index = chainIndexOf(b);
                if (!index)
                    allIndexed = false;
                else
                    distinct.insert(*index);
            }
            if (chainHasAll) {
                std::stable_sort(boxes.begin(), boxes.end(), [&](auto* a, auto* b) {
                    return *positionIn(a->seq) < *positionIn(b->seq);
                });
            } else if (allIndexed && distinct.size() == boxes.size()) {
                std::stable_sort(boxes.begin(), boxes.end(), [&](auto* a, auto* b) {
                    return *chainIndexOf(a) < *chainIndexOf(b);
                });
            } else {
                std::stable_sort(boxes.begin(), boxes.end(), [](auto* a, auto* b) {
                    // A box without a page counts as page -1 and sorts before every numbered page.
                    const int pa = a->page ? *a->page : -1, pb = b->page ? *b->page : -1;
                    if (pa != pb) return pa < pb;
                    if (a->y != b->y) return a->y < b->y;
                    return a->x < b->x;
                });
                report_.add(ReportSeverity::Approx, "text.chainOrder.heuristic",
                            "The order of some linked text boxes was guessed from their page and "
                            "position.");
            }
        }
        // Indices are keyed by object id and follow the sorted order within each story.
        for (std::size_t i = 0; i < boxes.size(); ++i)
            indices[boxes[i]->id] = static_cast<int>(i);
    }
    return indices;
}

} // namespace pagora::import::pub
