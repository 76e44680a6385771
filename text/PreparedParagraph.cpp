/*
 * Turns one paragraph input into an immutable PreparedParagraph. The run texts are joined, bidi
 * levels and grapheme starts are computed, the text is itemized into face and script items, and
 * each item is shaped with shapeItem. The advance at each offset is then summed into the prefix
 * sums that width() reads. Drop cap extent, hyphenation positions and break opportunities come
 * from the same text, and a list marker is shaped apart by shapeListMarker. paragraphKey
 * serialises what preparation reads; PreparedParagraphCache joins it with the registry version to
 * reuse results. hyphenWidth fills the paragraph's mutable hyphen cache on demand.
 */
#include "text/PreparedParagraph.h"

#include <algorithm>
#include <atomic>

#include <unicode/dcfmtsym.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include "model/Utf.h"
#include "text/Hyphenator.h"

namespace pagora::text {

namespace {

// Room between a drop cap and the text beside it, as a fraction of the base font size.
constexpr double kDropCapGap = 0.3;
// A face whose cap height is not given, or is tiny, would blow the drop cap up; this floor on
// capHeight / unitsPerEm keeps the size sensible.
constexpr double kMinCapHeightRatio = 0.3;

// Only a run whose text is the single FIELD placeholder gets this value; the value is converted
// from the UTF-8 of FieldValues to UTF-16 for shaping.
std::u16string fieldValue(model::FieldKind kind, const FieldValues& values) {
    switch (kind) {
    case model::FieldKind::PageNumber:
        return model::utf8ToUtf16(values.pageNumber);
    case model::FieldKind::PageCount:
        return model::utf8ToUtf16(values.pageCount);
    case model::FieldKind::Date:
        return model::utf8ToUtf16(values.date);
    case model::FieldKind::Title:
        return model::utf8ToUtf16(values.title);
    }
    return {};
}

// Gives each field kind a fixed name for paragraphKey, so the same field kind always yields the
// same key text.
const char* fieldName(model::FieldKind kind) {
    switch (kind) {
    case model::FieldKind::PageNumber:
        return "pageNumber";
    case model::FieldKind::PageCount:
        return "pageCount";
    case model::FieldKind::Date:
        return "date";
    case model::FieldKind::Title:
        return "title";
    }
    // Reached only for a value outside the enumerators; the key then records an empty name.
    return "";
}

// The end of the drop cap: the offset after the chars-th grapheme cluster, or 0 when the
// paragraph has no usable drop cap (too short, or a tab or forced break inside it).
int dropCapExtent(const model::ParagraphAttributes& props, std::u16string_view text,
                  const std::vector<bool>& graphemes) {
    // A one-line drop cap is no drop cap, so lines must be at least 2 and chars at least 1.
    if (!props.dropCap || props.dropCap->lines <= 1 || props.dropCap->chars <= 0 || text.empty())
        return 0;
    // graphemes[i] marks a cluster start at offset i, so the chars-th start after 0 is the end of
    // the chars-th cluster. For chars = 1 and text "Once", graphemes[1] is set and g becomes 1.
    int clusters = 0;
    std::size_t g = text.size();
    for (std::size_t i = 1; i <= text.size(); ++i) {
        if (graphemes[i] && ++clusters == props.dropCap->chars) {
            g = i;
            break;
        }
    }
    // A drop cap that would take the whole text, or more clusters than the text has, leaves g at
    // the text size and is dropped.
    if (g >= text.size()) return 0;
    // A tab or forced break before g would split the cap across lines or frames, so the paragraph
    // then gets no drop cap at all.
    for (std::size_t i = 0; i < g; ++i) {
        const char16_t c = text[i];
        if (c == TAB || c == COLUMN_BREAK || c == FRAME_BREAK || c == LINE_BREAK) return 0;
    }
    return static_cast<int>(g);
}

// Letters and combining marks: what hyphenation counts as part of a word.
bool isWordCodePoint(UChar32 c) {
    // Category masks: any letter (L*) or mark (M*) counts, so a word with accents or combining
    // marks is not cut at the mark.
    return (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK)) != 0;
}

// The hyphenation positions of the runs whose language has patterns, each run widened to whole
// words, after the drop cap.
std::vector<int> hyphenPositions(std::u16string_view text, const std::vector<ItemizeRun>& runs,
                                 const std::vector<model::Run>& sourceRuns, int dropCapEnd) {
    std::vector<int> positions;
    const auto* units = reinterpret_cast<const UChar*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    // runs and sourceRuns are built one per source run in prepareParagraph, so index r names the
    // same run in both.
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const ItemizeRun& run = runs[r];
        // Empty runs, field runs (their text is a placeholder, not the shown value) and languages
        // without patterns add no positions.
        if (run.start >= run.end || sourceRuns[r].field || !hasHyphenation(run.chars->lang))
            continue;
        // Widens backwards code point by code point until a non-word code point. A run that begins
        // mid-word, as with a bold "ple" in "example", is then hyphenated as part of the whole
        // word.
        int32_t from = run.start;
        while (from > 0) {
            int32_t at = from;
            UChar32 c;
            U16_PREV(units, 0, at, c);
            if (!isWordCodePoint(c)) break;
            from = at;
        }
        // The same widening forwards. The points found may lie outside this run, in a neighbour
        // with another language.
        int32_t to = run.end;
        while (to < length) {
            int32_t at = to;
            UChar32 c;
            U16_NEXT(units, at, length, c);
            if (!isWordCodePoint(c)) break;
            to = at;
        }
        for (const std::size_t p : hyphenationPoints(text, static_cast<std::size_t>(from),
                                                     static_cast<std::size_t>(to), run.chars->lang))
            if (static_cast<int>(p) > dropCapEnd) positions.push_back(static_cast<int>(p));
    }
    return positions;
}

} // namespace

double linePitch(const model::LineSpacing& spacing, const NominalMetrics& nominal) {
    // The unscaled line height. With ascent 9.6, descent 2.4 and gap 0 it is 12: Multiple 1.2
    // gives 14.4, Exact 10 gives 10 and AtLeast 10 gives 12.
    const double natural = nominal.ascent + nominal.descent + nominal.lineGap;
    switch (spacing.mode) {
    case model::LineSpacingMode::Multiple:
        return natural * spacing.value;
    case model::LineSpacingMode::Exact:
        return spacing.value;
    case model::LineSpacingMode::AtLeast:
        return std::max(spacing.value, natural);
    }
    return natural;
}

std::string decimalSeparator(std::string_view language) {
    // One cache per thread, so the prefetch thread and the interface thread never share the map
    // and need no lock.
    thread_local std::unordered_map<std::string, std::string> cache;
    const std::string key(language);
    if (const auto it = cache.find(key); it != cache.end()) return it->second;
    std::string separator = ".";
    std::string locale = key;
    // Turns a tag such as "de-DE" into the "de_DE" form that icu::Locale is given.
    std::replace(locale.begin(), locale.end(), '-', '_');
    UErrorCode status = U_ZERO_ERROR;
    const icu::DecimalFormatSymbols symbols(icu::Locale(locale.c_str()), status);
    if (U_SUCCESS(status)) {
        std::string utf8;
        symbols.getSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol).toUTF8String(utf8);
        // Only a successful lookup with a non-empty symbol replaces the "." default. A failure is
        // cached too, so each language is looked up once per thread.
        if (!utf8.empty()) separator = utf8;
    }
    cache.emplace(key, separator);
    return separator;
}

// The JSON text covers run texts, field names, links, resolved attributes, marker and field
// values. Two inputs that differ in any of these get different keys.
std::string paragraphKey(const ParagraphInput& input) {
    model::Json key = model::Json::object();
    model::Json runs = model::Json::array();
    if (input.paragraph) {
        for (std::size_t i = 0; i < input.paragraph->runs.size(); ++i) {
            const model::Run& run = input.paragraph->runs[i];
            model::Json entry = model::Json::object();
            entry["text"] = model::utf16ToUtf8(run.text);
            if (run.field) entry["field"] = fieldName(*run.field);
            if (run.link) entry["link"] = *run.link;
            // A run with no resolved attributes records none, which matches prepareParagraph
            // falling back to baseChar.
            if (i < input.runChars.size()) entry["char"] = model::toJson(input.runChars[i]);
            runs.push_back(std::move(entry));
        }
    }
    key["runs"] = std::move(runs);
    key["para"] = model::toJson(input.props);
    key["base"] = model::toJson(input.baseChar);
    if (input.marker) key["marker"] = model::utf16ToUtf8(*input.marker);
    // All four values go in the key even when no run shows them, so a changed page number also
    // changes the key of a paragraph without fields.
    key["fields"] = {input.fields.pageNumber, input.fields.pageCount, input.fields.date,
                     input.fields.title};
    return key.dump();
}

PreparedParagraph prepareParagraph(const HbFontRegistry& registry, const ParagraphInput& input) {
    // 1. Concatenate the runs and remember their ranges.
    // 2. Levels, graphemes, base face, nominal metrics and pitch.
    // 3. Drop cap extent.
    // 4. Itemize (scripts, faces with fallback) into segments.
    // 5. Drop cap size, then shape every segment; fill advances and prefix sums.
    // 6. Hyphenation positions and break opportunities, without those inside the drop cap.
    // 7. Drop cap record and decimal separator.
    static std::atomic<std::uint64_t> lastId{0};
    // The id counter is atomic because the prefetch thread and flow may prepare paragraphs at the
    // same time; each increment yields a new id.
    PreparedParagraph p;
    p.keyed = !input.key.empty();
    p.id = ++lastId;
    p.props = input.props;
    p.baseChar = input.baseChar;
    std::vector<ItemizeRun> runs;
    if (input.paragraph) {
        for (std::size_t i = 0; i < input.paragraph->runs.size(); ++i) {
            const model::Run& run = input.paragraph->runs[i];
            ItemizeRun entry;
            entry.start = static_cast<int>(p.text.size());
            p.text += run.text;
            entry.end = static_cast<int>(p.text.size());
            // Runs past the end of runChars are shaped with the paragraph's base attributes. The
            // pointer refers into input, which outlives this call.
            entry.chars = i < input.runChars.size() ? &input.runChars[i] : &input.baseChar;
            if (run.field && run.text == std::u16string(1, FIELD))
                entry.fieldValue = fieldValue(*run.field, input.fields);
            runs.push_back(std::move(entry));
        }
    }
    p.len = static_cast<int>(p.text.size());
    // An empty paragraph has no text to measure, so its first run's attributes decide its metrics,
    // for example an empty line typed in a large size.
    if (p.len == 0 && !input.runChars.empty()) p.baseChar = input.runChars.front();
    p.hasTabs = p.text.find(TAB) != std::u16string::npos;

    BidiLevels bidi = bidiLevels(p.text, p.props.direction, p.baseChar.lang);
    p.baseLevel = bidi.baseLevel;
    p.levels = std::move(bidi.levels);
    p.graphemes = graphemeStarts(p.text);
    // len + 1 zeros: prefix[0] is 0 and prefix[len] is the whole width. This stays all zero when
    // there are no faces.
    p.prefix.assign(static_cast<std::size_t>(p.len) + 1, 0.0);
    p.decimalSep = decimalSeparator(p.baseChar.lang);
    // Without faces the paragraph keeps levels, graphemes and line breaks but no segments, nominal
    // metrics or pitch.
    if (!registry.hasFaces()) {
        p.breaks = breakOpportunities(p.text, p.baseChar.lang, {});
        return p;
    }

    const ResolvedFace base =
        resolveFace(registry, p.baseChar.fontFamily, p.baseChar.fontWeight, p.baseChar.fontStyle);
    const double baseSize = p.baseChar.fontSize;
    p.nominal = {base.line.ascent * baseSize, base.line.descent * baseSize,
                 base.line.lineGap * baseSize};
    p.pitch = linePitch(p.props.lineSpacing, p.nominal);

    // Itemizing needs the drop cap end so it can keep the cap in items of its own, apart from the
    // rest of the first run.
    const int g = dropCapExtent(p.props, p.text, p.graphemes);
    ItemizeInput itemizeInput;
    itemizeInput.text = p.text;
    itemizeInput.runs = runs;
    itemizeInput.levels = p.levels;
    itemizeInput.graphemes = &p.graphemes;
    itemizeInput.dropCapEnd = g;
    const std::vector<Item> items = itemize(registry, itemizeInput);

    ShapeContext context;
    context.paragraphLength = p.len;
    if (g > 0 && !items.empty()) {
        const FaceInfo& capFace = items.front().face;
        const double n = static_cast<double>(capFace.capHeight) / std::max(1, capFace.unitsPerEm);
        const double nominalCap =
            static_cast<double>(base.face.capHeight) / std::max(1, base.face.unitsPerEm) * baseSize;
        context.dropCapSize =
            ((p.props.dropCap->lines - 1) * p.pitch + nominalCap) / std::max(kMinCapHeightRatio, n);
    }
    std::vector<double> adv(static_cast<std::size_t>(p.len), 0.0);
    p.segments.reserve(items.size());
    for (const Item& item : items) {
        const ItemizeRun& run = runs[static_cast<std::size_t>(item.run)];
        // Items exist only for non-empty text, which needs input.paragraph, so this dereference
        // has a paragraph to read.
        const model::Run& source = input.paragraph->runs[static_cast<std::size_t>(item.run)];
        p.segments.push_back(
            shapeItem(registry, item, *run.chars, p.text, run.fieldValue, source.link, context));
        // All advances of a cluster add up at its first offset; other offsets inside it get 0.
        // Glyphs with cluster -1 or out of range add nothing.
        for (const ShapedGlyph& glyph : p.segments.back().glyphs)
            if (glyph.cluster >= 0 && glyph.cluster < p.len)
                adv[static_cast<std::size_t>(glyph.cluster)] += glyph.ax;
    }
    // prefix[i + 1] = prefix[i] + adv[i], so width(a, b) costs two lookups. Advances 5, 3 and 4
    // give prefixes 0, 5, 8 and 12.
    for (int i = 0; i < p.len; ++i)
        p.prefix[static_cast<std::size_t>(i) + 1] =
            p.prefix[static_cast<std::size_t>(i)] + adv[static_cast<std::size_t>(i)];

    const std::vector<int> hyphens = p.props.hyphenate
                                         ? hyphenPositions(p.text, runs, input.paragraph->runs, g)
                                         : std::vector<int>{};
    p.breaks = breakOpportunities(p.text, p.baseChar.lang, hyphens);
    if (g > 0)
        std::erase_if(p.breaks, [&](const BreakOpportunity& o) {
            // Removes breaks inside the cap, positions 1 to g, but keeps the final break at len so
            // the paragraph still ends with one.
            return o.pos >= 1 && o.pos <= g && o.pos != p.len;
        });

    if (g > 0) {
        PreparedDropCap cap;
        cap.end = g;
        cap.lines = p.props.dropCap->lines;
        // prefix[g] is the sum of the advances of [0, g), the width of the cap glyphs at the drop
        // cap size.
        cap.glyphWidth = p.prefix[static_cast<std::size_t>(g)];
        cap.width = cap.glyphWidth + kDropCapGap * baseSize;
        // The cap's baseline lies lines - 1 pitches below the first line's, the same span used to
        // size it.
        cap.baselineDrop = (cap.lines - 1) * p.pitch;
        p.dropCap = cap;
    }
    // The paragraph may be kept in a cache for long, so the slack from erase_if is given back.
    p.breaks.shrink_to_fit();
    if (input.marker) p.marker = shapeListMarker(registry, *input.marker, p.baseChar, p.baseLevel);
    return p;
}

PreparedMarker shapeListMarker(const HbFontRegistry& registry, std::u16string_view marker,
                               const model::CharacterAttributes& baseChar, int baseLevel) {
    // 1. Choose a face per code point (base face, else fallback, else base face).
    // 2. Shape each stretch of one face as a whole text, at the base level without script.
    // 3. Detach the glyphs from the paragraph's text and sum their advances.
    PreparedMarker result;
    // An empty marker, or a registry without faces, gives no segments and width 0.
    if (marker.empty() || !registry.hasFaces()) return result;
    const ResolvedFace base =
        resolveFace(registry, baseChar.fontFamily, baseChar.fontWeight, baseChar.fontStyle);
    // The marker keeps the base face, size and colour but none of the paragraph's typographic
    // settings, so a bullet never turns into small caps, a superscript or an underlined glyph.
    model::CharacterAttributes plain = baseChar;
    plain.kerning = true;
    plain.ligatures = true;
    plain.caps = model::Caps::Normal;
    plain.position = model::ScriptPosition::Normal;
    plain.baselineShift = 0;
    plain.tracking = 0;
    plain.underline = false;
    plain.strikethrough = false;
    std::vector<Item> items;
    for (std::size_t i = 0; i < marker.size();) {
        const std::size_t at = i;
        const char32_t c = nextCodePoint(marker, i);
        FaceInfo face = base.face;
        // Code points the coverage check may ignore stay in the base face, so they do not split
        // the marker into extra segments.
        if (!registry.hasGlyph(face.id, c) && !isIgnorableForCoverage(c)) {
            if (auto fallback =
                    registry.fallbackFor(c, baseChar.fontWeight, baseChar.fontStyle, baseChar.lang))
                face = *fallback;
        }
        // Each code point whose face matches the previous item's face extends that item, so each
        // item is one stretch of a single face.
        if (!items.empty() && items.back().face.id == face.id) {
            items.back().end = static_cast<int>(i);
            continue;
        }
        Item item;
        item.start = static_cast<int>(at);
        item.end = static_cast<int>(i);
        item.face = face;
        item.level = baseLevel;
        // Only base-face items, or items in the common script, take the base face's line ratios;
        // other fallback faces report their own metrics.
        if (face.id == base.face.id || isCommonScript(scriptOf(c))) item.lineRatios = base.line;
        item.syntheticBold = base.syntheticBold;
        item.syntheticItalic = base.syntheticItalic;
        items.push_back(std::move(item));
    }
    ShapeContext context;
    context.paragraphLength = static_cast<int>(marker.size());
    // wholeText makes shapeItem set both the begin-of-text and end-of-text flags for every item.
    context.wholeText = true;
    for (const Item& item : items) {
        ShapedSegment segment =
            shapeItem(registry, item, plain, marker, std::nullopt, std::nullopt, context);
        for (auto& glyph : segment.glyphs) {
            // Cluster -1 detaches the glyphs from the paragraph's offsets, so the advance sums and
            // hit testing skip them.
            glyph.cluster = -1;
            result.width += glyph.ax;
        }
        result.segments.push_back(std::move(segment));
    }
    return result;
}

double hyphenWidth(const HbFontRegistry& registry, const PreparedParagraph& paragraph,
                   int position) {
    // Position 0 has no character before it, and a position past len lies outside the text.
    if (position <= 0 || position > paragraph.len) return 0;
    const int before = position - 1;
    for (std::size_t i = 0; i < paragraph.segments.size(); ++i) {
        const ShapedSegment& segment = paragraph.segments[i];
        // Finds the segment that holds the last character before the break; the hyphen is shaped
        // in that segment's face and size.
        if (before < segment.start || before >= segment.end) continue;
        if (segment.kind != ClusterKind::Text) return 0;
        // The cache is keyed by segment index and filled on first use. The paragraph is const, so
        // the map is mutable, and all use stays on the interface thread.
        auto it = paragraph.hyphenCache.find(i);
        if (it == paragraph.hyphenCache.end())
            it = paragraph.hyphenCache.emplace(i, hyphenGlyphs(registry, segment)).first;
        return glyphsWidth(it->second);
    }
    return 0;
}

std::shared_ptr<const PreparedParagraph> PreparedParagraphCache::get(const HbFontRegistry& registry,
                                                                     const ParagraphInput& input) {
    const bool keyed = !input.key.empty();
    // A caller key skips building the JSON key. The registry version after the newline makes
    // entries from older registries miss.
    const std::string paragraph = keyed ? input.key : paragraphKey(input);
    std::string key = paragraph + "\n" + std::to_string(registry.version());
    if (const auto it = entries_.find(key); it != entries_.end()) {
        ++hits_;
        return it->second;
    }
    ++misses_;
    // A paragraph from this cache always counts as keyed, even when the caller gave no key, so
    // the line content and plan caches keep its lines.
    PreparedParagraph made = prepareParagraph(registry, input);
    made.keyed = true;
    auto prepared = std::make_shared<const PreparedParagraph>(std::move(made));
    // Removal is by age of insertion, not of last use, since a hit does not move its key in
    // order_. The loop makes room before the new entry is added.
    while (!order_.empty() && entries_.size() >= capacity_) {
        entries_.erase(order_.front());
        order_.pop_front();
    }
    order_.push_back(key);
    entries_.emplace(std::move(key), prepared);
    return prepared;
}

void PreparedParagraphCache::clear() {
    entries_.clear();
    order_.clear();
}

} // namespace pagora::text
