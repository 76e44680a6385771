/*
 * Turns items of paragraph text into shaped segments with HarfBuzz, and cuts or reshapes those
 * segments for line pieces and hyphens. shapeItem works out size, baseline shift, features, code
 * points with their clusters and metrics, and then runs HarfBuzz through runHarfBuzz and
 * finishGlyphs. The HarfBuzz buffer and the built feature lists are held per thread, so the
 * prefetch thread and the interface thread each have their own. keptGlyphs and pieceGlyphs give
 * the glyphs of a sub-range: they reuse glyphs where the cut is safe to break, and otherwise
 * pieceGlyphs shapes the range again. hyphenGlyphs and glyphsWidth give the glyphs and width of
 * the hyphen added at a line end.
 */
#include "text/Shape.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>

#include <hb.h>

namespace pagora::text {

namespace {

// Superscript and subscript: size factor and shift as fractions of the font size; the small-caps
// variant's size factor. These are the usual word-processor proportions.
constexpr double kScriptSizeFactor = 0.65;
// The shift is taken from the full font size, not the reduced one: a 10 pt superscript is raised
// 3.3 pt and set at 6.5 pt.
constexpr double kSuperscriptShift = 0.33;
constexpr double kSubscriptShift = 0.14;
constexpr double kSmallCapsFactor = 0.72;
// Decoration lines thinner than this vanish on screen and in print.
constexpr double kMinDecorationThickness = 0.25;

// Lets unique_ptr free the HarfBuzz buffer when the owning thread exits.
struct BufferDeleter {
    void operator()(hb_buffer_t* buffer) const { hb_buffer_destroy(buffer); }
};

// One HarfBuzz buffer serves every shaping call of a thread.
hb_buffer_t* sharedBuffer() {
    // Each thread creates its buffer once; runHarfBuzz resets it before every use, so nothing
    // carries over between calls.
    thread_local std::unique_ptr<hb_buffer_t, BufferDeleter> buffer(hb_buffer_create());
    return buffer.get();
}

// Feature lists are built once per distinct sorted list of tag=value pairs.
const std::vector<hb_feature_t>& featureList(const std::map<std::string, int>& features) {
    thread_local std::unordered_map<std::string, std::vector<hb_feature_t>> cache;
    // std::map iterates in tag order, so equal feature sets build equal keys: {kern 0, liga 0}
    // gives "kern=0,liga=0,".
    std::string key;
    for (const auto& [tag, value] : features)
        key += tag + "=" + std::to_string(value) + ",";
    // The returned reference stays valid after later inserts, because unordered_map keeps element
    // references across rehashing.
    if (const auto it = cache.find(key); it != cache.end()) return it->second;
    std::vector<hb_feature_t> list;
    for (const auto& [tag, value] : features) {
        hb_feature_t feature{};
        feature.tag = hb_tag_from_string(tag.c_str(), static_cast<int>(tag.size()));
        // The values come from shapeItem: 0 turns a feature off, 1 turns it on, over the whole
        // buffer.
        feature.value = static_cast<std::uint32_t>(value);
        feature.start = HB_FEATURE_GLOBAL_START;
        feature.end = HB_FEATURE_GLOBAL_END;
        list.push_back(feature);
    }
    return cache.emplace(std::move(key), std::move(list)).first->second;
}

// The spans point into storage owned by the caller, which must outlive runHarfBuzz. cps and
// clusters are read at the same indices, so they must be equally long.
struct ShapeRequest {
    const FaceRecord* face = nullptr;
    std::span<const char32_t> cps;
    std::span<const int> clusters;
    int level = 0;
    std::string_view script;
    std::string_view lang;
    const std::map<std::string, int>* features = nullptr;
    bool bot = false;
    bool eot = false;
};

// Shapes code points and returns glyphs in font units (visual order).
std::vector<ShapedGlyph> runHarfBuzz(const ShapeRequest& request) {
    std::vector<ShapedGlyph> glyphs;
    if (request.cps.empty() || !request.face || !request.face->font) return glyphs;
    hb_buffer_t* buffer = sharedBuffer();
    hb_buffer_reset(buffer);
    hb_buffer_set_content_type(buffer, HB_BUFFER_CONTENT_TYPE_UNICODE);
    for (std::size_t i = 0; i < request.cps.size(); ++i)
        hb_buffer_add(buffer, request.cps[i], static_cast<unsigned>(request.clusters[i]));
    hb_buffer_set_direction(buffer, (request.level & 1) ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    if (!request.lang.empty())
        hb_buffer_set_language(
            buffer,
            hb_language_from_string(request.lang.data(), static_cast<int>(request.lang.size())));
    // "Zyyy" is the common script, which fixes no script, so HarfBuzz is left to guess one from
    // the text.
    if (!request.script.empty() && request.script != "Zyyy")
        hb_buffer_set_script(
            buffer,
            hb_script_from_string(request.script.data(), static_cast<int>(request.script.size())));
    // Fills only the properties still unset, such as the script when none was given; the direction
    // set above stays.
    hb_buffer_guess_segment_properties(buffer);
    unsigned flags = HB_BUFFER_FLAG_DEFAULT;
    // BOT and EOT tell HarfBuzz that the buffer touches the start or end of the whole text. These
    // hold only when the code points are not a piece from the middle.
    if (request.bot) flags |= HB_BUFFER_FLAG_BOT;
    if (request.eot) flags |= HB_BUFFER_FLAG_EOT;
    hb_buffer_set_flags(buffer, static_cast<hb_buffer_flags_t>(flags));
    // requestFor always points features at the segment's map, so this dereference has a map to
    // read.
    const auto& features = featureList(*request.features);
    hb_shape(request.face->font, buffer, features.data(), static_cast<unsigned>(features.size()));

    unsigned count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
    glyphs.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
        ShapedGlyph glyph;
        glyph.gid = infos[i].codepoint;
        glyph.cluster = static_cast<int>(infos[i].cluster);
        glyph.ax = positions[i].x_advance;
        glyph.dx = static_cast<float>(positions[i].x_offset);
        glyph.dy = static_cast<float>(positions[i].y_offset);
        // Set where HarfBuzz says cutting before this glyph could change the shaping; isSafeCut
        // reads it.
        glyph.unsafe =
            (hb_glyph_info_get_glyph_flags(&infos[i]) & HB_GLYPH_FLAG_UNSAFE_TO_BREAK) != 0;
        glyphs.push_back(glyph);
    }
    return glyphs;
}

// Scales font units to points and adds the tracking after the last glyph of every cluster.
void finishGlyphs(std::vector<ShapedGlyph>& glyphs, const ShapedSegment& segment, int unitsPerEm) {
    // Points per font unit, times the horizontal scale for x only. At 12 pt and 1000 units per em,
    // an advance of 500 becomes 6 pt, or 5.4 pt at 90 % scale.
    const double s = segment.size / std::max(1, unitsPerEm);
    for (auto& glyph : glyphs) {
        glyph.ax *= s * segment.scaleX;
        glyph.dx = static_cast<float>(glyph.dx * s * segment.scaleX);
        glyph.dy = static_cast<float>(glyph.dy * s);
    }
    // Scripts for which isCursiveScript holds get no tracking, and neither does a zero tracking.
    if (segment.tracking == 0 || isCursiveScript(segment.script)) return;
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        // The glyphs of one cluster are adjacent, so adding after the last glyph of each stretch
        // gives each cluster the tracking once, in either direction.
        if (i + 1 == glyphs.size() || glyphs[i + 1].cluster != glyphs[i].cluster)
            glyphs[i].ax += segment.tracking;
    }
}

// Copies the segment's face, level, script, language and features; the caller adds the code
// points, clusters and begin/end flags.
ShapeRequest requestFor(const HbFontRegistry& registry, const ShapedSegment& segment) {
    ShapeRequest request;
    request.face = &registry.record(segment.fontId);
    request.level = segment.level;
    request.script = segment.script;
    request.lang = segment.lang;
    request.features = &segment.features;
    return request;
}

} // namespace

ShapedSegment shapeItem(const HbFontRegistry& registry, const Item& item,
                        const model::CharacterAttributes& chars, std::u16string_view text,
                        const std::optional<std::u16string>& fieldValue,
                        const std::optional<std::string>& link, const ShapeContext& context) {
    // 1. Effective size and baseline shift; 2. features; 3. code points with clusters;
    // 4. metrics at the size; 5. tracking; 6. shape and scale; 7. tracking after clusters.
    ShapedSegment segment;
    segment.start = item.start;
    segment.end = item.end;
    segment.kind = item.kind;
    segment.fontId = item.face.id;
    // horizontalScale is a percentage: 90 gives 0.9.
    segment.scaleX = chars.horizontalScale / 100.0;
    segment.color = chars.color;
    segment.highlight = chars.highlight;
    segment.underline = chars.underline;
    segment.strikethrough = chars.strikethrough;
    segment.link = link;
    segment.syntheticBold = item.syntheticBold;
    segment.syntheticItalic = item.syntheticItalic;
    segment.level = item.level;
    segment.script = item.script;
    segment.lang = chars.lang;
    segment.field = item.field;
    segment.dropCap = item.dropCap;

    double size = chars.fontSize;
    double shift = chars.baselineShift;
    if (chars.position == model::ScriptPosition::Superscript) {
        shift += kSuperscriptShift * chars.fontSize;
        size *= kScriptSizeFactor;
    } else if (chars.position == model::ScriptPosition::Subscript) {
        shift -= kSubscriptShift * chars.fontSize;
        size *= kScriptSizeFactor;
    }
    // A small-caps variant is upper-cased text at a further reduced size, applied after any script
    // reduction.
    if (item.smallCapsVariant) size *= kSmallCapsFactor;
    // A drop cap size from the context overrides every reduction above.
    if (item.dropCap && context.dropCapSize) size = *context.dropCapSize;
    segment.size = size;
    segment.baselineShift = shift;

    const FaceRecord& record = registry.record(item.face.id);
    if (!chars.kerning) segment.features["kern"] = 0;
    if (!chars.ligatures) {
        segment.features["liga"] = 0;
        segment.features["clig"] = 0;
    }
    // smcp is asked for only when the face has it; otherwise an item marked as small-caps variant
    // gets upper-casing at a smaller size instead.
    if (chars.caps == model::Caps::SmallCaps && record.features.count("smcp"))
        segment.features["smcp"] = 1;

    if (item.kind == ClusterKind::Text) {
        if (fieldValue) {
            for (std::size_t i = 0; i < fieldValue->size();) {
                segment.cps.push_back(nextCodePoint(*fieldValue, i));
                // Every code point of a field value takes the placeholder's offset, so the shown
                // value is one cluster on one offset.
                segment.clusters.push_back(item.start);
            }
        } else {
            const bool upper = chars.caps == model::Caps::AllCaps || item.smallCapsVariant;
            const std::u16string_view own =
                text.substr(static_cast<std::size_t>(item.start),
                            static_cast<std::size_t>(item.end - item.start));
            segment.cps.reserve(own.size());
            segment.clusters.reserve(own.size());
            for (std::size_t i = 0; i < own.size();) {
                const std::size_t at = i;
                const char32_t c = nextCodePoint(own, i);
                const int cluster = item.start + static_cast<int>(at);
                if (!upper) {
                    segment.cps.push_back(c);
                    segment.clusters.push_back(cluster);
                    continue;
                }
                // Upper-casing goes one code point at a time. When one maps to several, all of
                // them keep the source offset, so the clusters still name offsets in the text.
                const std::u16string mapped = upperCased(own.substr(at, i - at), chars.lang);
                for (std::size_t j = 0; j < mapped.size();) {
                    segment.cps.push_back(nextCodePoint(mapped, j));
                    segment.clusters.push_back(cluster);
                }
            }
        }
    }

    const FaceInfo& face = record.info;
    const double perUnit = size / std::max(1, face.unitsPerEm);
    // Given line ratios take priority; otherwise the face's own metrics are used, with the
    // descender negated into a positive depth and a negative line gap counted as 0.
    if (item.lineRatios) {
        segment.ascent = item.lineRatios->ascent * size;
        segment.descent = item.lineRatios->descent * size;
        segment.lineGap = item.lineRatios->lineGap * size;
    } else {
        segment.ascent = face.ascender * perUnit;
        segment.descent = -face.descender * perUnit;
        segment.lineGap = std::max(0, face.lineGap) * perUnit;
    }
    // A raised segment grows its ascent and a lowered one its descent: a 10 pt subscript lowered
    // 1.4 pt adds 1.4 to the descent.
    segment.ascent += std::max(0.0, shift);
    segment.descent += std::max(0.0, -shift);
    segment.underlinePos = face.underlinePosition * perUnit;
    segment.underlineThickness =
        std::max(kMinDecorationThickness, face.underlineThickness * perUnit);
    segment.strikePos = face.strikeoutPosition * perUnit;
    segment.strikeThickness = std::max(kMinDecorationThickness, face.strikeoutThickness * perUnit);
    // Tracking is in thousandths of the font size: 50 at 10 pt gives 0.5 pt after each cluster.
    // Drop caps get none.
    segment.tracking = item.dropCap ? 0 : chars.tracking / 1000.0 * chars.fontSize;

    // Prepared paragraphs keep their segments: no growth slack (surrogate pairs and upper-casing
    // leave some).
    segment.cps.shrink_to_fit();
    segment.clusters.shrink_to_fit();
    if (!segment.cps.empty()) {
        ShapeRequest request = requestFor(registry, segment);
        request.cps = segment.cps;
        request.clusters = segment.clusters;
        // The flags hold when the item starts or ends the paragraph, or always for whole texts
        // such as markers.
        request.bot = context.wholeText || item.start == 0;
        request.eot = context.wholeText || item.end == context.paragraphLength;
        segment.glyphs = runHarfBuzz(request);
        finishGlyphs(segment.glyphs, segment, face.unitsPerEm);
    }
    return segment;
}

bool isSafeCut(const ShapedSegment& segment, int position) {
    // A position at or outside the segment's ends needs no cut inside it.
    if (position <= segment.start || position >= segment.end) return true;
    bool found = false;
    for (const auto& glyph : segment.glyphs) {
        // Only a glyph that starts a cluster at this exact offset makes the position a cut. An
        // offset in the middle of a cluster, such as inside a ligature, has none and is not safe.
        if (glyph.cluster != position) continue;
        if (glyph.unsafe) return false;
        found = true;
    }
    return found;
}

std::optional<GlyphRange> keptGlyphs(const ShapedSegment& segment, int start, int end) {
    start = std::max(start, segment.start);
    end = std::min(end, segment.end);
    // An empty range is returned when nothing of a text segment is kept; nullopt tells the caller
    // to reshape the piece with pieceGlyphs.
    if (segment.kind != ClusterKind::Text || start >= end) return GlyphRange{};
    if (start == segment.start && end == segment.end) return GlyphRange{0, segment.glyphs.size()};
    if (!isSafeCut(segment, start) || !isSafeCut(segment, end)) return std::nullopt;
    // HarfBuzz keeps clusters monotone in the buffer's direction (its default cluster level):
    // ascending left to right, descending right to left. The glyphs of [start, end) are then one
    // stretch found by two binary searches; this runs once per line, over segments that may
    // hold a whole paragraph.
    const auto& glyphs = segment.glyphs;
    // Right-to-left glyphs come in descending cluster order, so the test flips. For clusters
    // 5,4,3,2,1 and [2, 4), lowCut is the first glyph below 4 (index 2) and highCut the first
    // below 2 (index 4), giving clusters 3 and 2.
    const bool rtl = segment.level % 2 == 1;
    const auto before = [rtl](int limit) {
        return [rtl, limit](const ShapedGlyph& g) {
            return rtl ? g.cluster >= limit : g.cluster < limit;
        };
    };
    const auto lowCut =
        std::partition_point(glyphs.begin(), glyphs.end(), before(rtl ? end : start));
    const auto highCut =
        std::partition_point(glyphs.begin(), glyphs.end(), before(rtl ? start : end));
    const auto first = static_cast<std::size_t>(lowCut - glyphs.begin());
    const auto last = static_cast<std::size_t>(highCut - glyphs.begin());
    // A range holding no glyph start gives an empty range, not nullopt.
    if (last <= first) return GlyphRange{};
    return GlyphRange{first, last};
}

std::vector<ShapedGlyph> pieceGlyphs(const HbFontRegistry& registry, const ShapedSegment& segment,
                                     int start, int end, int paragraphLength) {
    start = std::max(start, segment.start);
    end = std::min(end, segment.end);
    if (segment.kind != ClusterKind::Text || start >= end) return {};
    if (start == segment.start && end == segment.end) return segment.glyphs;
    std::vector<ShapedGlyph> glyphs;
    if (isSafeCut(segment, start) && isSafeCut(segment, end)) {
        // At safe cuts the stored glyphs are copied unchanged; their clusters already name
        // paragraph offsets.
        for (const auto& glyph : segment.glyphs)
            if (glyph.cluster >= start && glyph.cluster < end) glyphs.push_back(glyph);
        return glyphs;
    }
    std::vector<char32_t> cps;
    std::vector<int> clusters;
    // At an unsafe cut, the code points whose clusters fall in the range are shaped again on their
    // own.
    for (std::size_t i = 0; i < segment.cps.size(); ++i) {
        if (segment.clusters[i] >= start && segment.clusters[i] < end) {
            cps.push_back(segment.cps[i]);
            clusters.push_back(segment.clusters[i]);
        }
    }
    ShapeRequest request = requestFor(registry, segment);
    request.cps = cps;
    request.clusters = clusters;
    // The flags follow the paragraph's ends, so a piece in the middle is shaped as part of a
    // longer text.
    request.bot = start == 0;
    request.eot = end == paragraphLength;
    glyphs = runHarfBuzz(request);
    // The segment's tracking is added again here, since reshaped glyphs lack it.
    finishGlyphs(glyphs, segment, request.face->info.unitsPerEm);
    return glyphs;
}

std::vector<ShapedGlyph> hyphenGlyphs(const HbFontRegistry& registry,
                                      const ShapedSegment& segment) {
    if (segment.kind != ClusterKind::Text || segment.fontId.empty()) return {};
    // U+2010 HYPHEN is used when the face has it; otherwise ASCII hyphen-minus.
    const char32_t hyphen = registry.hasGlyph(segment.fontId, 0x2010) ? 0x2010 : U'-';
    const char32_t cps[] = {hyphen};
    // The cluster is only needed for shaping; it is set to -1 below.
    const int clusters[] = {segment.start};
    ShapeRequest request = requestFor(registry, segment);
    request.cps = cps;
    request.clusters = clusters;
    std::vector<ShapedGlyph> glyphs = runHarfBuzz(request);
    // A segment with only size and scale set scales the hyphen without adding the segment's
    // tracking.
    ShapedSegment untracked;
    untracked.size = segment.size;
    untracked.scaleX = segment.scaleX;
    finishGlyphs(glyphs, untracked, request.face->info.unitsPerEm);
    for (auto& glyph : glyphs)
        glyph.cluster = -1;
    return glyphs;
}

// Sums the advances already scaled to points, as hyphenWidth needs for the hyphen glyphs.
double glyphsWidth(const std::vector<ShapedGlyph>& glyphs) {
    double width = 0;
    for (const auto& glyph : glyphs)
        width += glyph.ax;
    return width;
}

} // namespace pagora::text
