/*
 * Resolves swatch references, converts colours to RGBA, CMYK, CSS and hex text, and maintains the
 * publication's swatch list. deleteSwatch drives a SwatchReplacer over pages, masters, stories and
 * styles. The replacer rewrites matching references copy-on-write and hands back the original
 * shared pointer when nothing under a node changed. fixMap then writes only the changed entries
 * back into the id maps. The replacer holds a view of the id and a reference to a swatch list, so
 * both must outlive it. Every reference is resolved against the list that still contains the
 * deleted swatch, and the swatch is removed only at the end.
 */
#include "model/ColorResolution.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <utility>
#include <variant>

#include "model/PublicationJson.h"
#include "model/Styles.h"

namespace pagora::model {

namespace {

// The value of a hexadecimal digit in either case, or -1 for any other character, which
// parseHexColor treats as a failure.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The six ASCII white-space characters, tested directly so the result does not depend on the
// current locale.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// A channel in 0…1 as a byte value 0…255, rounded half up; values outside the range are clamped
// and non-finite ones count as 0.
int toByte(double channel) {
    // Worked values: 0.5 gives floor(127.5 + 0.5) = 128, 1.2 clamps to 255, and NaN becomes 0.
    if (!std::isfinite(channel)) channel = 0;
    return static_cast<int>(std::floor(std::clamp(channel, 0.0, 1.0) * 255 + 0.5));
}

// Rewrites every reference to one swatch inside a publication. Each `fix` works on a copy the
// caller owns and reports whether it changed anything, so callers replace a shared node only when
// something under it changed.
class SwatchReplacer {
public:
    // Only the view and the reference are stored, so the id text and the swatch list must stay
    // alive and unchanged while the replacer is used.
    SwatchReplacer(std::string_view id, const std::vector<Swatch>& swatches)
        : id_(id), swatches_(swatches) {}

    // A match is by id alone. The reference's tint is applied by resolveColor, and true is
    // returned even when the resolved value happens to equal something already present.
    bool fix(Color& color) const {
        if (color.space != ColorSpace::Swatch || color.id != id_) return false;
        color = resolveColor(color, swatches_);
        return true;
    }

    // An absent colour never changes.
    bool fix(std::optional<Color>& color) const { return color && fix(*color); }

    bool fix(Fill& fill) const {
        // Every step uses |= rather than ||, so all parts are fixed even after an earlier one
        // reports a change.
        bool changed = fix(fill.color);
        for (auto& stop : fill.stops) {
            changed |= fix(stop.color);
            changed |= fix(stop.extra);
        }
        changed |= fix(fill.extra);
        return changed;
    }

    bool fix(std::optional<Fill>& fill) const { return fill && fix(*fill); }

    bool fix(Stroke& stroke) const {
        bool changed = fix(stroke.color);
        changed |= fix(stroke.extra);
        return changed;
    }

    bool fix(std::optional<Stroke>& stroke) const { return stroke && fix(*stroke); }

    // Any nested object {"space": "swatch", "id": id, …} becomes the JSON of its resolved colour.
    bool fix(Json& value) const {
        if (value.is_object()) {
            // A matching object is replaced whole and its members are not walked. Any other object
            // is searched member by member, so references nested at any depth are found.
            if (isReference(value)) {
                value = toJson(resolveColor(colorFromJson(value), swatches_));
                return true;
            }
            bool changed = false;
            for (auto& member : value)
                changed |= fix(member);
            return changed;
        }
        if (value.is_array()) {
            bool changed = false;
            for (auto& element : value)
                changed |= fix(element);
            return changed;
        }
        // Strings, numbers, booleans and null never hold a reference.
        return false;
    }

    // Whether `value` holds a reference, without copying it.
    bool refersTo(const Json& value) const {
        // Matching objects answer true at once. Other objects and arrays fall through to the
        // search over their members, and scalars are false.
        if (value.is_object()) {
            if (isReference(value)) return true;
        } else if (!value.is_array()) {
            return false;
        }
        return std::any_of(value.begin(), value.end(),
                           [this](const Json& member) { return refersTo(member); });
    }

    bool fix(TableData& table) const {
        bool changed = false;
        for (auto& row : table.cells) {
            for (auto& cell : row) {
                changed |= fix(cell.fill);
                changed |= fix(cell.extra);
            }
        }
        // Both border lists are walked with one loop over their addresses. Each border's colour
        // and extra are fixed, as well as the extra shared by the borders.
        for (auto* borders : {&table.borders.horizontal, &table.borders.vertical}) {
            for (auto& border : *borders) {
                changed |= fix(border.color);
                changed |= fix(border.extra);
            }
        }
        changed |= fix(table.borders.extra);
        return changed;
    }

    // The item itself when nothing in it refers to the swatch, else a changed copy.
    ItemPtr fixItem(const ItemPtr& item) const {
        if (!item) return item;
        // The item is copied before anything is known. The copy is discarded when unchanged, so
        // the caller keeps the same pointer.
        Item copy = *item;
        bool changed = fix(copy.extra);
        std::visit(
            [&](auto& data) {
                using T = std::decay_t<decltype(data)>;
                if constexpr (std::is_same_v<T, GroupData>) {
                    changed |= fixItems(data.children);
                } else if constexpr (std::is_same_v<T, TableData>) {
                    changed |= fix(data);
                } else if constexpr (!std::is_same_v<T, std::monostate>) {
                    changed |= fix(data.fill);
                    changed |= fix(data.stroke);
                }
            },
            copy.data);
        return changed ? std::make_shared<const Item>(std::move(copy)) : item;
    }

    bool fixItems(ItemList& items) const {
        bool changed = false;
        for (auto& item : items) {
            ItemPtr fixed = fixItem(item);
            // Pointer identity tells a change, because fixItem returns a new node only when
            // something in it was rewritten.
            if (fixed != item) {
                item = std::move(fixed);
                changed = true;
            }
        }
        return changed;
    }

    PagePtr fixPage(const PagePtr& page) const {
        if (!page) return page;
        Page copy = *page;
        bool changed = fixItems(copy.items);
        changed |= fix(copy.extra);
        return changed ? std::make_shared<const Page>(std::move(copy)) : page;
    }

    MasterPagePtr fixMaster(const MasterPagePtr& master) const {
        if (!master) return master;
        MasterPage copy = *master;
        bool changed = fixItems(copy.items);
        changed |= fix(copy.extra);
        // A master with a left side has that side's items and extra fixed as well.
        if (copy.left) {
            changed |= fixItems(copy.left->items);
            changed |= fix(copy.left->extra);
        }
        return changed ? std::make_shared<const MasterPage>(std::move(copy)) : master;
    }

    // Paragraphs hold text, so they are checked before they are copied.
    ParagraphPtr fixParagraph(const ParagraphPtr& paragraph) const {
        if (!paragraph) return paragraph;
        bool refers =
            refersTo(paragraph->props) || refersTo(paragraph->extra) ||
            std::any_of(paragraph->runs.begin(), paragraph->runs.end(), [this](const Run& run) {
                return refersTo(run.props) || refersTo(run.extra);
            });
        // No copy of the text is made when nothing refers to the swatch.
        if (!refers) return paragraph;
        Paragraph copy = *paragraph;
        fix(copy.props);
        fix(copy.extra);
        for (auto& run : copy.runs) {
            fix(run.props);
            fix(run.extra);
        }
        // Runs that differed only by the reference can now hold equal properties, so they are
        // passed to mergeEqualRuns.
        mergeEqualRuns(copy.runs);
        return std::make_shared<const Paragraph>(std::move(copy));
    }

    StoryPtr fixStory(const StoryPtr& story) const {
        if (!story) return story;
        std::vector<ParagraphPtr> paragraphs;
        bool changed = false;
        // The new list is built lazily. On the first changed paragraph, the unchanged pointers
        // before it are copied, then every later result is appended. Example: with five paragraphs
        // and the first change at index 2, indices 0 and 1 are copied, then 2, 3 and 4 are pushed.
        for (size_t i = 0; i < story->paragraphs.size(); ++i) {
            const ParagraphPtr& paragraph = story->paragraphs[i];
            ParagraphPtr fixed = fixParagraph(paragraph);
            if (fixed != paragraph && !changed) {
                paragraphs.reserve(story->paragraphs.size());
                for (size_t j = 0; j < i; ++j)
                    paragraphs.push_back(story->paragraphs[j]);
                changed = true;
            }
            if (changed) paragraphs.push_back(std::move(fixed));
        }
        // A story is copied when either its paragraphs changed or its extra refers to the swatch.
        bool extraRefers = refersTo(story->extra);
        if (!changed && !extraRefers) return story;
        auto copy = std::make_shared<Story>(*story);
        if (changed) copy->paragraphs = ParagraphList(std::move(paragraphs));
        fix(copy->extra);
        return copy;
    }

    ParagraphStylePtr fixStyle(const ParagraphStylePtr& style) const {
        // Paragraph styles are checked in their paragraph attributes, character attributes and
        // extra before any copy is made.
        if (!style ||
            !(refersTo(style->para) || refersTo(style->chars) || refersTo(style->extra))) {
            return style;
        }
        auto copy = std::make_shared<ParagraphStyle>(*style);
        fix(copy->para);
        fix(copy->chars);
        fix(copy->extra);
        return copy;
    }

    CharacterStylePtr fixStyle(const CharacterStylePtr& style) const {
        if (!style || !(refersTo(style->chars) || refersTo(style->extra))) return style;
        auto copy = std::make_shared<CharacterStyle>(*style);
        fix(copy->chars);
        fix(copy->extra);
        return copy;
    }

private:
    // Both members must be present and be strings, with the space "swatch" and the id being
    // deleted. References to other swatches are left alone.
    bool isReference(const Json& object) const {
        auto space = object.find("space");
        auto id = object.find("id");
        return space != object.end() && id != object.end() && space->is_string() &&
               id->is_string() && space->get_ref<const std::string&>() == "swatch" &&
               id->get_ref<const std::string&>() == id_;
    }

    std::string_view id_;
    const std::vector<Swatch>& swatches_;
};

// Replaces the values of an id map for which `fix` returns a different node; keys keep their
// places.
template <class V, class Fix> void fixMap(IdMap<V>& map, Fix fix) {
    // Changes are collected first and put afterwards, so the map is not modified while it is being
    // iterated.
    std::vector<std::pair<std::string, V>> changed;
    for (const auto& [key, value] : map) {
        V fixed = fix(value);
        if (fixed != value) changed.emplace_back(key, std::move(fixed));
    }
    for (auto& [key, value] : changed)
        map.put(key, std::move(value));
}

} // namespace

std::optional<Color> parseHexColor(std::string_view text) {
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    // Only one leading "#" is removed.
    if (!text.empty() && text.front() == '#') text.remove_prefix(1);
    std::string digits;
    // Only the three-digit form is expanded, for example "f0a" to "ff00aa". A four-digit text
    // stays four characters long and fails the length check.
    if (text.size() == 3) {
        for (char c : text)
            digits.append(2, c);
    } else {
        digits = text;
    }
    if (digits.size() != 6 && digits.size() != 8) return std::nullopt;
    double channels[4] = {0, 0, 0, 1};
    // The digit count is even here, so i + 1 is always in range. Example: "80" gives 128 / 255,
    // about 0.502.
    for (size_t i = 0; i < digits.size(); i += 2) {
        int high = hexDigit(digits[i]);
        int low = hexDigit(digits[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        channels[i / 2] = (high * 16 + low) / 255.0;
    }
    // Alpha is passed only for eight digits. Otherwise it stays absent, which means opaque.
    return rgb(channels[0], channels[1], channels[2],
               digits.size() == 8 ? std::optional(channels[3]) : std::nullopt);
}

Color resolveColor(const Color& color, const std::vector<Swatch>& swatches) {
    if (color.space != ColorSpace::Swatch) return color;
    // The search is linear and takes the first match.
    auto swatch = std::find_if(swatches.begin(), swatches.end(),
                               [&](const Swatch& s) { return s.id == color.id; });
    // Swatches are resolved one level only, so chains or cycles of references cannot recurse.
    if (swatch == swatches.end() || swatch->color.space == ColorSpace::Swatch) return black();
    const Color& base = swatch->color;
    const double tint = color.tint.value_or(1);
    // The base is returned exactly, including its alpha and extra members.
    if (tint == 1) return base;
    // The tint is not clamped. Example: CMYK (0, 1, 1, 0) at tint 0.5 gives (0, 0.5, 0.5, 0).
    if (base.space == ColorSpace::Cmyk) {
        return cmyk(base.c * tint, base.m * tint, base.y * tint, base.k * tint);
    }
    // Example: RGB (1, 0, 0) at tint 0.5 gives (1, 0.5, 0.5).
    auto towardPaper = [tint](double channel) { return 1 - (1 - channel) * tint; };
    return rgb(towardPaper(base.r), towardPaper(base.g), towardPaper(base.b), base.a);
}

Color resolveColor(const Color& color, const Publication& publication) {
    return resolveColor(color, publication.swatches);
}

Rgba toRgba(const Color& color, const std::vector<Swatch>& swatches) {
    const Color resolved = resolveColor(color, swatches);
    if (resolved.space == ColorSpace::Cmyk) {
        // Example: CMYK (0, 1, 1, 0.5) gives white 0.5, so RGB (0.5, 0, 0).
        const double white = 1 - resolved.k;
        return {(1 - resolved.c) * white, (1 - resolved.m) * white, (1 - resolved.y) * white, 1};
    }
    return {resolved.r, resolved.g, resolved.b, resolved.a.value_or(1)};
}

Color rgbToCmyk(double r, double g, double b) {
    // Example: (0.5, 0.5, 0.5) gives k = 0.5 and c = (1 − 0.5 − 0.5) / 0.5 = 0, so (0, 0, 0, 0.5).
    // The k ≥ 1 branch avoids dividing by zero for black.
    const double k = 1 - std::max({r, g, b});
    if (k >= 1) return cmyk(0, 0, 0, 1);
    return cmyk((1 - r - k) / (1 - k), (1 - g - k) / (1 - k), (1 - b - k) / (1 - k), k);
}

std::string cssColor(const Color& color, const std::vector<Swatch>& swatches) {
    const Rgba rgba = toRgba(color, swatches);
    std::string text = "rgb(" + std::to_string(toByte(rgba.r)) + " " +
                       std::to_string(toByte(rgba.g)) + " " + std::to_string(toByte(rgba.b));
    // Non-finite alpha counts as opaque. Example: alpha 0.12345 is rounded to floor(123.45 + 0.5)
    // / 1000 = 0.123.
    const double alpha = std::isfinite(rgba.a) ? std::clamp(rgba.a, 0.0, 1.0) : 1.0;
    if (alpha < 1) text += " / " + formatNumber(std::floor(alpha * 1000 + 0.5) / 1000);
    return text + ")";
}

std::string hexColorString(const Color& color, const std::vector<Swatch>& swatches) {
    const Rgba rgba = toRgba(color, swatches);
    // The buffer holds "#", six digits and the terminator. toByte keeps each channel in 0…255, so
    // each takes exactly two digits.
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", toByte(rgba.r), toByte(rgba.g),
                  toByte(rgba.b));
    return text;
}

void putSwatch(Publication& publication, const Swatch& swatch) {
    Swatch stored = swatch;
    // The colour resolves against the list before replacement. A swatch that refers to its own id
    // therefore takes the colour of the version it replaces, and an unknown id gives black.
    stored.color = resolveColor(swatch.color, publication.swatches);
    auto existing = std::find_if(publication.swatches.begin(), publication.swatches.end(),
                                 [&](const Swatch& s) { return s.id == swatch.id; });
    if (existing != publication.swatches.end()) {
        *existing = std::move(stored);
    } else {
        publication.swatches.push_back(std::move(stored));
    }
}

// Deleting a swatch:
// 1. Ignore unknown ids.
// 2. Rewrite pages, masters (both sides), stories, paragraph and character styles and the
//    publication's unknown members, resolving references against the list that still holds the
//    swatch; only nodes with a reference are copied.
// 3. Remove the swatch from the list.
void deleteSwatch(Publication& publication, std::string_view id) {
    auto found = std::find_if(publication.swatches.begin(), publication.swatches.end(),
                              [&](const Swatch& s) { return s.id == id; });
    if (found == publication.swatches.end()) return;
    // The id is copied because the view could point into the swatch that the erase below destroys.
    const std::string deletedId(id);
    // The replacer reads from this copy, so the swatch is still resolvable while references are
    // rewritten.
    const std::vector<Swatch> swatches = publication.swatches;
    const SwatchReplacer replacer(deletedId, swatches);

    for (auto& page : publication.pages)
        page = replacer.fixPage(page);
    for (auto& master : publication.masters)
        master = replacer.fixMaster(master);
    fixMap(publication.stories, [&](const StoryPtr& story) { return replacer.fixStory(story); });
    fixMap(publication.paragraphStyles,
           [&](const ParagraphStylePtr& style) { return replacer.fixStyle(style); });
    fixMap(publication.characterStyles,
           [&](const CharacterStylePtr& style) { return replacer.fixStyle(style); });
    // The publication's own extra is fixed in place.
    replacer.fix(publication.extra);

    // The swatch was found above and the list has not changed since, so this search cannot return
    // the end.
    publication.swatches.erase(std::find_if(publication.swatches.begin(),
                                            publication.swatches.end(),
                                            [&](const Swatch& s) { return s.id == deletedId; }));
}

} // namespace pagora::model
