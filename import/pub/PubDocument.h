#pragma once
// The interchange record between the Publisher readers and the publication builder: the source
// publication in points and in the source's own vocabulary (text boxes with insets and autofit,
// pictures with crops, gradient shapes, compound lines, wrap modes, border art, tables, inline
// objects, a colour scheme). The builder trusts none of its numbers.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "import/pub/LittleEndian.h"
#include "import/pub/PubReport.h"
#include "import/pub/ShapeOutline.h"
#include "model/Geometry.h"

namespace pagora::import::pub {

inline constexpr double kEmuPerPoint = 12700;

struct PubRgb {
    double r = 0, g = 0, b = 0;
    friend bool operator==(const PubRgb&, const PubRgb&) = default;
};

// An RGB or CMYK colour (channels 0–1), or a slot of the colour scheme with its RGB fallback.
struct PubColorValue {
    enum class Space { Rgb, Cmyk, Scheme };
    Space space = Space::Rgb;
    PubRgb rgb;
    double c = 0, m = 0, y = 0, k = 0;
    int slot = 0;
    // The colour as RGB: itself, or a scheme colour's fallback.
    PubRgb plain() const { return rgb; }
    friend bool operator==(const PubColorValue&, const PubColorValue&) = default;
};

struct PubGradientStop {
    double offset = 0;
    PubColorValue color;
    double opacity = 1;
};

struct PubFill {
    enum class Type { None, Solid, Gradient, Image };
    enum class Shape { Linear, Radial, Rectangular, Path };
    enum class ImageMode { Stretch, Tile, Pattern };
    Type type = Type::None;
    PubColorValue color;
    double opacity = 1;
    Shape shape = Shape::Linear;
    double angle = 0;
    std::vector<PubGradientStop> stops;
    std::string imageId;
    ImageMode mode = ImageMode::Stretch;
};

enum class PubCompound { Single, Double, ThickThin, ThinThick, Triple };
enum class PubArrow { None, Triangle, Stealth, Diamond, Oval, Open };
enum class PubJoin { Bevel, Miter, Round };
enum class PubCap { Round, Square, Butt };

struct PubLine {
    std::optional<PubColorValue> color;
    double width = 0.75;
    // Dash and gap lengths in points.
    std::vector<double> dash;
    PubJoin join = PubJoin::Round;
    PubCap cap = PubCap::Butt;
    PubCompound compound = PubCompound::Single;
    PubArrow arrowStart = PubArrow::None;
    PubArrow arrowEnd = PubArrow::None;
    double opacity = 1;
};

struct PubBorders {
    std::optional<PubLine> top, right, bottom, left;
};

struct PubSides {
    double top = 0, right = 0, bottom = 0, left = 0;
};

struct PubWrap {
    enum class Mode { Square, Tight, Through, TopBottom, None };
    Mode mode = Mode::Square;
    PubSides distPt{9, 9, 9, 9};
    std::vector<model::Point> polygon;
};

enum class PubVAlign { Top, Middle, Bottom };
enum class PubAutoFit { None, Grow, Shrink, BestFit };

struct PubCell {
    int rowSpan = 1;
    int colSpan = 1;
    bool merged = false;
    PubFill fill;
    std::optional<PubSides> insetsPt;
    PubVAlign verticalAlign = PubVAlign::Top;
};

enum class PubObjectType { Text, Picture, Shape, Group, Table, BorderArt };

struct PubObject {
    std::string id;
    PubObjectType type = PubObjectType::Shape;
    std::string name;
    double x = 0, y = 0, width = 0, height = 0;
    double rotation = 0;
    bool flipH = false, flipV = false;
    double opacity = 1;
    bool hidden = false, locked = false;
    PubWrap wrap;
    std::string altText;
    // "shadow", "3d", "glow", "softEdge", "reflection", "bevel".
    std::vector<std::string> effects;

    // Text boxes and tables.
    std::string storyId;
    int chainIndex = 0;
    int columnCount = 1;
    double columnGutterPt = 0;
    std::optional<PubSides> insetsPt;
    PubVAlign verticalAlign = PubVAlign::Top;
    PubAutoFit autoFit = PubAutoFit::None;
    int textRotation = 0;

    // Text boxes, pictures and shapes.
    PubFill fill;
    std::optional<PubLine> line;
    std::optional<PubBorders> borders;
    ShapeOutline geometry;

    // Pictures and border art.
    std::optional<std::string> imageId;
    PubSides crop;
    std::optional<PubColorValue> recolor;
    std::optional<double> brightness;
    std::optional<double> contrast;
    bool grayscale = false;
    double borderWidthPt = 0;

    // Groups.
    std::vector<PubObject> children;

    // Tables.
    std::vector<double> rowHeightsPt;
    std::vector<double> colWidthsPt;
    std::vector<std::vector<PubCell>> cells;
};

// Character properties of runs and styles; an absent member is not given.
struct PubCharProps {
    std::optional<bool> bold, italic, outline, shadow, smallCaps, allCaps, emboss, engrave;
    std::optional<double> sizePt;
    std::optional<std::string> superSub; // "super", "sub", "none"
    std::optional<std::string> lang;     // empty: no language
    std::optional<std::string> underline;
    std::optional<double> scale;
    std::optional<std::string> fontName;
    std::optional<PubColorValue> color;
    friend bool operator==(const PubCharProps&, const PubCharProps&) = default;
};

struct PubTabStop {
    double positionPt = 0;
    std::string align; // "left", "right", "center", "decimal"
    std::string leader;
    friend bool operator==(const PubTabStop&, const PubTabStop&) = default;
};

struct PubList {
    std::string type; // "bullet" or "number"
    char32_t bullet = 0;
    std::string format; // decimal, upperRoman, lowerRoman, upperAlpha, lowerAlpha
    std::string prefix, suffix;
    int start = 1;
    double indentPt = 0;
    friend bool operator==(const PubList&, const PubList&) = default;
};

struct PubLineSpacing {
    std::string mode; // "lines" or "points"
    double value = 1;
    friend bool operator==(const PubLineSpacing&, const PubLineSpacing&) = default;
};

struct PubDropCap {
    int lines = 3;
    int chars = 1;
    friend bool operator==(const PubDropCap&, const PubDropCap&) = default;
};

struct PubParaProps {
    std::optional<std::string> align; // "left", "right", "center", "justify"
    std::optional<double> firstLineIndentPt, leftIndentPt, rightIndentPt;
    std::optional<double> spaceBeforePt, spaceAfterPt;
    std::optional<std::vector<PubTabStop>> tabStops;
    std::optional<PubLineSpacing> lineSpacing;
    std::optional<PubList> list;
    std::optional<PubDropCap> dropCap;
    friend bool operator==(const PubParaProps&, const PubParaProps&) = default;
};

// Later members win.
void mergeProps(PubCharProps& into, const PubCharProps& from);
void mergeProps(PubParaProps& into, const PubParaProps& from);

struct PubRun {
    std::u16string text;
    PubCharProps props;
    std::optional<std::string> field; // "pageNumber" or "other"
    std::optional<std::string> inlineShapeId;
};

struct PubParagraph {
    std::optional<std::string> styleId;
    PubParaProps props;
    std::vector<PubRun> runs;
};

struct PubStory {
    std::string id;
    std::vector<PubParagraph> paragraphs;
    // Paragraph index of the end of each table cell, for table stories.
    std::optional<std::vector<int>> tableCellEnds;
};

struct PubParagraphStyle {
    std::string id;
    std::string name;
    std::optional<std::string> basedOn;
    std::optional<std::string> next;
    PubParaProps para;
    PubCharProps chars;
};

// A picture ready to embed: PNG, JPEG, GIF or SVG bytes.
struct PubPicture {
    std::string id;
    std::string name;
    std::string mime;
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;
    std::optional<double> pixelWidth, pixelHeight;
};

struct PubMaster {
    std::string id;
    std::string name;
    std::vector<PubObject> shapes;
    std::optional<std::vector<PubObject>> left;
};

struct PubPage {
    std::string id;
    std::optional<std::string> masterId;
    std::vector<PubObject> shapes;
    bool suppressFolio = false;
};

struct PubPageSetup {
    double widthPt = 595.28, heightPt = 841.89;
    double marginTop = 0, marginBottom = 0, marginInside = 0, marginOutside = 0;
    int columns = 1;
    double columnGutterPt = 0;
    int rows = 1;
    double rowGutterPt = 0;
    struct Baseline {
        bool enabled = false;
        double startPt = 0, incrementPt = 12;
    };
    std::optional<Baseline> baseline;
    bool facingPages = false;
};

struct PubMeta {
    std::string title, author, subject, keywords, created, modified;
};

struct PubSchemeColor {
    std::string name;
    PubColorValue color;
};

struct PubDocument {
    std::string publisherVersion = "2002+";
    PubMeta meta;
    PubPageSetup page;
    std::vector<PubSchemeColor> schemeColors;
    std::vector<std::string> fonts;
    std::vector<PubMaster> masters;
    std::vector<PubPage> pages;
    std::map<std::string, PubStory> stories;
    std::map<std::string, PubParagraphStyle> paragraphStyles;
    std::optional<std::string> defaultParagraphStyleId;
    std::map<std::string, PubPicture> images;
    std::map<std::string, PubObject> inlineShapes;
    std::vector<PubObject> scratch;
};

// The picture store seam: given the drawing streams and the picture ids the publication uses,
// returns the pictures it could decode and the bytes that decoding used. Without a reader every
// picture frame is imported empty and reported.
struct PictureRequest {
    Bytes drawingStream;
    std::optional<Bytes> delayStream;
    std::set<std::string> wantedIds;
    std::uint64_t byteBudget = 0;
};

struct PictureResult {
    std::map<std::string, PubPicture> pictures;
    std::uint64_t bytesUsed = 0;
};

using PictureReader = std::function<PictureResult(const PictureRequest&, PubReport&)>;

} // namespace pagora::import::pub
