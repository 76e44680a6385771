/*
 * Overlays partial attribute records held as JSON objects onto complete paragraph and character
 * records, and writes complete records back out as JSON. Each apply function walks the object's
 * members, dispatching on the key to typed readers that assign only when the value has the right
 * type and is finite; integer readers also round and clamp. Nested records — line spacing, list,
 * drop cap and tab stops — are rebuilt from their defaults, not merged into the inherited value.
 * The record writers emit null for an absent list, drop cap or highlight, and the apply functions
 * read null as clearing that attribute.
 */
#include "model/Attributes.h"

#include <algorithm>
#include <cmath>

#include "model/Names.h"
#include "model/PublicationJson.h"

namespace pagora::model {

namespace {

// Each helper assigns `target` only when the value is usable, so a damaged override leaves the
// inherited value in place.
void read(const Json& v, double& target) {
    // Non-numbers, NaN and infinities leave target as it was.
    if (v.is_number() && std::isfinite(v.get<double>())) target = v.get<double>();
}

void read(const Json& v, int& target, int lo, int hi) {
    if (v.is_number() && std::isfinite(v.get<double>())) {
        // Rounds half up, then clamps before the cast, so the cast can never overflow. For example
        // 2.5 gives 3, -2.5 gives -2, and 1e12 with hi 1000 gives 1000.
        target =
            static_cast<int>(std::clamp(std::floor(v.get<double>() + 0.5), double(lo), double(hi)));
    }
}

void read(const Json& v, bool& target) {
    if (v.is_boolean()) target = v.get<bool>();
}

void read(const Json& v, std::string& target) {
    if (v.is_string()) target = v.get<std::string>();
}

template <class E> void readEnum(const Json& v, E& target) {
    if (!v.is_string()) return;
    // A name that fromName does not know leaves target unchanged.
    if (auto value = fromName<E>(v.get_ref<const std::string&>())) target = *value;
}

// Starts from a default ListStyle, not the inherited list, so members that are missing take the
// defaults. The caller has already checked that "type" is a known name. Only the members of that
// type are read; the others keep their defaults.
std::optional<ListStyle> readList(const Json& v) {
    ListStyle list;
    readEnum(v["type"], list.type);
    if (list.type == ListType::Bullet) {
        if (v.contains("char")) read(v["char"], list.bulletChar);
    } else {
        if (v.contains("format")) readEnum(v["format"], list.format);
        if (v.contains("prefix")) read(v["prefix"], list.prefix);
        if (v.contains("suffix")) read(v["suffix"], list.suffix);
        if (v.contains("start")) read(v["start"], list.start, -1000000, 1000000);
    }
    if (v.contains("indent")) read(v["indent"], list.indent);
    return list;
}

} // namespace

void applyParagraphProps(ParagraphAttributes& a, const Json& props) {
    if (!props.is_object()) return;
    for (auto it = props.begin(); it != props.end(); ++it) {
        const std::string& key = it.key();
        const Json& v = it.value();
        if (key == "align")
            readEnum(v, a.align);
        else if (key == "direction")
            readEnum(v, a.direction);
        else if (key == "indentStart")
            read(v, a.indentStart);
        else if (key == "indentEnd")
            read(v, a.indentEnd);
        else if (key == "firstLineIndent")
            read(v, a.firstLineIndent);
        else if (key == "spaceBefore")
            read(v, a.spaceBefore);
        else if (key == "spaceAfter")
            read(v, a.spaceAfter);
        else if (key == "lineSpacing") {
            // Rebuilt from defaults: {"mode":"exact"} gives Exact with value 1.15, whatever the
            // inherited value was.
            if (!v.is_object()) continue;
            LineSpacing spacing;
            if (v.contains("mode")) readEnum(v["mode"], spacing.mode);
            if (v.contains("value")) read(v["value"], spacing.value);
            a.lineSpacing = spacing;
        } else if (key == "tabStops") {
            if (!v.is_array()) continue;
            std::vector<TabStop> stops;
            for (const auto& entry : v) {
                // Non-object entries are skipped. An entry with a missing or non-finite position
                // sits at 0.
                if (!entry.is_object()) continue;
                TabStop stop;
                if (entry.contains("position")) read(entry["position"], stop.position);
                if (entry.contains("align")) readEnum(entry["align"], stop.align);
                if (entry.contains("leader")) read(entry["leader"], stop.leader);
                stops.push_back(std::move(stop));
            }
            // Keeps the "sorted by position" rule of ParagraphAttributes. The stable sort keeps
            // stops at an equal position in their input order.
            std::stable_sort(stops.begin(), stops.end(), [](const TabStop& x, const TabStop& y) {
                return x.position < y.position;
            });
            a.tabStops = std::move(stops);
        } else if (key == "defaultTabWidth")
            read(v, a.defaultTabWidth);
        else if (key == "list") {
            // Null removes an inherited list. An object whose type is missing or unknown is
            // ignored and leaves the inherited list in place.
            if (v.is_null())
                a.list.reset();
            else if (v.is_object() && v.contains("type") && v["type"].is_string() &&
                     fromName<ListType>(v["type"].get_ref<const std::string&>())) {
                a.list = readList(v);
            }
        } else if (key == "dropCap") {
            if (v.is_null())
                a.dropCap.reset();
            else if (v.is_object()) {
                DropCap cap;
                // Lines are clamped to 1..100 and chars to 0..1000. A drop cap object with neither
                // member gives the defaults 3 and 1.
                if (v.contains("lines")) read(v["lines"], cap.lines, 1, 100);
                if (v.contains("chars")) read(v["chars"], cap.chars, 0, 1000);
                a.dropCap = cap;
            }
        } else if (key == "hyphenate")
            read(v, a.hyphenate);
        else if (key == "keepWithNext")
            read(v, a.keepWithNext);
        else if (key == "keepLinesTogether")
            read(v, a.keepLinesTogether);
        else if (key == "widows")
            read(v, a.widows, 1, 1000);
        else if (key == "orphans")
            read(v, a.orphans, 1, 1000);
        else if (key == "composer")
            readEnum(v, a.composer);
        else if (key == "alignToBaselineGrid")
            read(v, a.alignToBaselineGrid);
    }
}

void applyCharacterProps(CharacterAttributes& a, const Json& props) {
    if (!props.is_object()) return;
    for (auto it = props.begin(); it != props.end(); ++it) {
        const std::string& key = it.key();
        const Json& v = it.value();
        if (key == "fontFamily")
            read(v, a.fontFamily);
        else if (key == "fontWeight")
            read(v, a.fontWeight, 1, 1000);
        else if (key == "fontStyle")
            readEnum(v, a.fontStyle);
        else if (key == "fontSize")
            read(v, a.fontSize);
        else if (key == "color") {
            // Unlike highlight, color cannot be cleared: null and other non-objects are ignored.
            if (v.is_object()) a.color = colorFromJson(v);
        } else if (key == "highlight") {
            if (v.is_null())
                a.highlight.reset();
            else if (v.is_object())
                a.highlight = colorFromJson(v);
        } else if (key == "tracking")
            read(v, a.tracking);
        else if (key == "horizontalScale")
            read(v, a.horizontalScale);
        else if (key == "baselineShift")
            read(v, a.baselineShift);
        else if (key == "position")
            readEnum(v, a.position);
        else if (key == "caps")
            readEnum(v, a.caps);
        else if (key == "underline")
            read(v, a.underline);
        else if (key == "strikethrough")
            read(v, a.strikethrough);
        else if (key == "kerning")
            read(v, a.kerning);
        else if (key == "ligatures")
            read(v, a.ligatures);
        else if (key == "lang")
            read(v, a.lang);
    }
}

Json toJson(const ListStyle& list) {
    // Writes only the members that readList reads for this type, so the other type's members are
    // dropped.
    if (list.type == ListType::Bullet) {
        return {{"type", "bullet"}, {"char", list.bulletChar}, {"indent", list.indent}};
    }
    return {{"type", "number"},      {"format", std::string(toName(list.format))},
            {"prefix", list.prefix}, {"suffix", list.suffix},
            {"start", list.start},   {"indent", list.indent}};
}

Json toJson(const ParagraphAttributes& a) {
    Json tabs = Json::array();
    for (const auto& stop : a.tabStops) {
        tabs.push_back({{"position", stop.position},
                        {"align", std::string(toName(stop.align))},
                        {"leader", stop.leader}});
    }
    return {{"align", std::string(toName(a.align))},
            {"direction", std::string(toName(a.direction))},
            {"indentStart", a.indentStart},
            {"indentEnd", a.indentEnd},
            {"firstLineIndent", a.firstLineIndent},
            {"spaceBefore", a.spaceBefore},
            {"spaceAfter", a.spaceAfter},
            {"lineSpacing",
             {{"mode", std::string(toName(a.lineSpacing.mode))}, {"value", a.lineSpacing.value}}},
            {"tabStops", std::move(tabs)},
            {"defaultTabWidth", a.defaultTabWidth},
            {"list", a.list ? toJson(*a.list) : Json(nullptr)},
            {"dropCap", a.dropCap ? Json{{"lines", a.dropCap->lines}, {"chars", a.dropCap->chars}}
                                  : Json(nullptr)},
            {"hyphenate", a.hyphenate},
            {"keepWithNext", a.keepWithNext},
            {"keepLinesTogether", a.keepLinesTogether},
            {"widows", a.widows},
            {"orphans", a.orphans},
            {"composer", std::string(toName(a.composer))},
            {"alignToBaselineGrid", a.alignToBaselineGrid}};
}

Json toJson(const CharacterAttributes& a) {
    return {{"fontFamily", a.fontFamily},
            {"fontWeight", a.fontWeight},
            {"fontStyle", std::string(toName(a.fontStyle))},
            {"fontSize", a.fontSize},
            {"color", toJson(a.color)},
            {"highlight", a.highlight ? toJson(*a.highlight) : Json(nullptr)},
            {"tracking", a.tracking},
            {"horizontalScale", a.horizontalScale},
            {"baselineShift", a.baselineShift},
            {"position", std::string(toName(a.position))},
            {"caps", std::string(toName(a.caps))},
            {"underline", a.underline},
            {"strikethrough", a.strikethrough},
            {"kerning", a.kerning},
            {"ligatures", a.ligatures},
            {"lang", a.lang}};
}

} // namespace pagora::model
