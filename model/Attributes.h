#pragma once
// Complete paragraph and character attribute records. Styles and overrides hold partial records
// as JSON objects (Props); resolution overlays them onto these complete records.

#include <optional>
#include <string>
#include <vector>

#include "model/Color.h"
#include "model/Json.h"
#include "model/Publication.h"

namespace pagora::model {

enum class ParagraphAlign { Start, End, Left, Center, Right, Justify, JustifyAll };
enum class TextDirection { Auto, Ltr, Rtl };
enum class LineSpacingMode { Multiple, Exact, AtLeast };
enum class TabAlign { Start, Center, End, Decimal };
enum class ListType { Bullet, Number };
enum class Composer { Optimal, Greedy };
enum class FontStyle { Normal, Italic };
enum class ScriptPosition { Normal, Superscript, Subscript };
enum class Caps { Normal, AllCaps, SmallCaps };

struct LineSpacing {
    LineSpacingMode mode = LineSpacingMode::Multiple;
    double value = 1.15;
    bool operator==(const LineSpacing&) const = default;
};

struct TabStop {
    double position = 0; // from the paragraph's start indent
    TabAlign align = TabAlign::Start;
    std::string leader; // "", ".", "-" or "_"
    bool operator==(const TabStop&) const = default;
};

// A bullet list uses `bulletChar`; a numbered list `format`, `prefix`, `suffix` and `start`.
struct ListStyle {
    ListType type = ListType::Bullet;
    std::string bulletChar = "\u2022";
    NumberFormat format = NumberFormat::Decimal;
    std::string prefix;
    std::string suffix = ".";
    int start = 1;
    double indent = 18;
    bool operator==(const ListStyle&) const = default;
};

struct DropCap {
    int lines = 3;
    int chars = 1;
    bool operator==(const DropCap&) const = default;
};

struct ParagraphAttributes {
    ParagraphAlign align = ParagraphAlign::Start;
    TextDirection direction = TextDirection::Auto;
    double indentStart = 0;
    double indentEnd = 0;
    double firstLineIndent = 0;
    double spaceBefore = 0;
    double spaceAfter = 6;
    LineSpacing lineSpacing;
    std::vector<TabStop> tabStops; // sorted by position
    double defaultTabWidth = 36;
    std::optional<ListStyle> list;
    std::optional<DropCap> dropCap;
    bool hyphenate = true;
    bool keepWithNext = false;
    bool keepLinesTogether = false;
    int widows = 2;
    int orphans = 2;
    Composer composer = Composer::Optimal;
    bool alignToBaselineGrid = false;
    bool operator==(const ParagraphAttributes&) const = default;
};

struct CharacterAttributes {
    std::string fontFamily = "Noto Sans";
    int fontWeight = 400;
    FontStyle fontStyle = FontStyle::Normal;
    double fontSize = 11;
    Color color = black();
    std::optional<Color> highlight;
    double tracking = 0; // thousandths of an em
    double horizontalScale = 100;
    double baselineShift = 0; // positive raises
    ScriptPosition position = ScriptPosition::Normal;
    Caps caps = Caps::Normal;
    bool underline = false;
    bool strikethrough = false;
    bool kerning = true;
    bool ligatures = true;
    std::string lang; // empty: the publication's language
    bool operator==(const CharacterAttributes&) const = default;
};

// Overlays a partial record: each member present with a usable value replaces the whole attribute
// (a whole lineSpacing or list record); members with unusable values and unknown members are
// ignored.
void applyParagraphProps(ParagraphAttributes& attributes, const Json& props);
void applyCharacterProps(CharacterAttributes& attributes, const Json& props);

// The complete records as JSON, members in declaration order.
Json toJson(const ParagraphAttributes& attributes);
Json toJson(const CharacterAttributes& attributes);
Json toJson(const ListStyle& list);

} // namespace pagora::model
