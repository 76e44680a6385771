/*
 * Splits a paragraph's UTF-16 text into items for shaping, and supplies the Unicode helpers that
 * step needs: code point decoding, script lookup, bidi levels and visual order, grapheme
 * boundaries and locale-aware upper-casing. itemize walks grapheme clusters and gives each one a
 * kind, a script, a face, a bidi level and small-caps and drop-cap flags. Common characters borrow
 * the last real script, and a face without the cluster's glyphs is replaced by the registry's
 * fallback. Neighbouring clusters that agree on everything are merged into one Item. Script lookup
 * tries a static range table first, then ICU properties, whose answers are cached per thread.
 */
#include "text/Itemize.h"

#include <algorithm>
#include <memory>
#include <unordered_map>

#include <unicode/brkiter.h>
#include <unicode/ubidi.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/ustring.h>

namespace pagora::text {

namespace {

// Both bounds are inclusive, so single code points appear as {c, c, ...}.
struct ScriptRange {
    char32_t first;
    char32_t last;
    const char* script;
};

// Fixed script ranges, sorted and disjoint; looked up before the Unicode Script property so the
// common blocks never reach ICU.
constexpr ScriptRange kScriptRanges[] = {
    {0x0041, 0x005A, "Latn"}, {0x0061, 0x007A, "Latn"},   {0x00AA, 0x00AA, "Latn"},
    {0x00BA, 0x00BA, "Latn"}, {0x00C0, 0x00D6, "Latn"},   {0x00D8, 0x00F6, "Latn"},
    {0x00F8, 0x024F, "Latn"}, {0x0250, 0x02AF, "Latn"},   {0x0300, 0x036F, "Zinh"},
    {0x0370, 0x03FF, "Grek"}, {0x0400, 0x052F, "Cyrl"},   {0x0531, 0x058F, "Armn"},
    {0x0591, 0x05FF, "Hebr"}, {0x0600, 0x060B, "Arab"},   {0x060C, 0x060C, "Zyyy"},
    {0x060D, 0x061A, "Arab"}, {0x061B, 0x061B, "Zyyy"},   {0x061C, 0x061E, "Arab"},
    {0x061F, 0x061F, "Zyyy"}, {0x0620, 0x063F, "Arab"},   {0x0640, 0x0640, "Zyyy"},
    {0x0641, 0x06FF, "Arab"}, {0x0700, 0x074F, "Syrc"},   {0x0750, 0x077F, "Arab"},
    {0x0780, 0x07BF, "Thaa"}, {0x08A0, 0x08FF, "Arab"},   {0x0900, 0x0963, "Deva"},
    {0x0964, 0x0965, "Zyyy"}, {0x0966, 0x097F, "Deva"},   {0x0980, 0x09FF, "Beng"},
    {0x0A00, 0x0A7F, "Guru"}, {0x0A80, 0x0AFF, "Gujr"},   {0x0B00, 0x0B7F, "Orya"},
    {0x0B80, 0x0BFF, "Taml"}, {0x0C00, 0x0C7F, "Telu"},   {0x0C80, 0x0CFF, "Knda"},
    {0x0D00, 0x0D7F, "Mlym"}, {0x0D80, 0x0DFF, "Sinh"},   {0x0E00, 0x0E7F, "Thai"},
    {0x0E80, 0x0EFF, "Laoo"}, {0x0F00, 0x0FFF, "Tibt"},   {0x1000, 0x109F, "Mymr"},
    {0x10A0, 0x10FF, "Geor"}, {0x1100, 0x11FF, "Hang"},   {0x1200, 0x139F, "Ethi"},
    {0x1780, 0x17FF, "Khmr"}, {0x19E0, 0x19FF, "Khmr"},   {0x1AB0, 0x1AFF, "Zinh"},
    {0x1C80, 0x1C8F, "Cyrl"}, {0x1DC0, 0x1DFF, "Zinh"},   {0x1E00, 0x1EFF, "Latn"},
    {0x1F00, 0x1FFF, "Grek"}, {0x200C, 0x200D, "Zinh"},   {0x20D0, 0x20FF, "Zinh"},
    {0x2C60, 0x2C7F, "Latn"}, {0x2DE0, 0x2DFF, "Cyrl"},   {0x2E80, 0x2FDF, "Hani"},
    {0x3005, 0x3005, "Hani"}, {0x3007, 0x3007, "Hani"},   {0x3021, 0x3029, "Hani"},
    {0x3038, 0x303B, "Hani"}, {0x3041, 0x3096, "Hira"},   {0x3099, 0x309A, "Zinh"},
    {0x309D, 0x309F, "Hira"}, {0x30A1, 0x30FA, "Kana"},   {0x30FD, 0x30FF, "Kana"},
    {0x3105, 0x312F, "Bopo"}, {0x3131, 0x318E, "Hang"},   {0x31F0, 0x31FF, "Kana"},
    {0x3400, 0x4DBF, "Hani"}, {0x4E00, 0x9FFF, "Hani"},   {0xA640, 0xA69F, "Cyrl"},
    {0xA720, 0xA7FF, "Latn"}, {0xA8E0, 0xA8FF, "Deva"},   {0xA960, 0xA97F, "Hang"},
    {0xAC00, 0xD7AF, "Hang"}, {0xD7B0, 0xD7FF, "Hang"},   {0xF900, 0xFAFF, "Hani"},
    {0xFB00, 0xFB06, "Latn"}, {0xFB1D, 0xFB4F, "Hebr"},   {0xFB50, 0xFDFF, "Arab"},
    {0xFE00, 0xFE0F, "Zinh"}, {0xFE20, 0xFE2F, "Zinh"},   {0xFE70, 0xFEFE, "Arab"},
    {0xFF21, 0xFF3A, "Latn"}, {0xFF41, 0xFF5A, "Latn"},   {0xFF66, 0xFF9D, "Kana"},
    {0xFFA0, 0xFFDC, "Hang"}, {0x20000, 0x3FFFF, "Hani"}, {0xE0100, 0xE01EF, "Zinh"},
};

// Scripts outside the table that are still told apart, in the order they are tested.
constexpr struct {
    UScriptCode code;
    const char* tag;
} kPropertyScripts[] = {
    {USCRIPT_ARMENIAN, "Armn"},  {USCRIPT_ETHIOPIC, "Ethi"}, {USCRIPT_GEORGIAN, "Geor"},
    {USCRIPT_GREEK, "Grek"},     {USCRIPT_CYRILLIC, "Cyrl"}, {USCRIPT_LATIN, "Latn"},
    {USCRIPT_MONGOLIAN, "Mong"}, {USCRIPT_TIBETAN, "Tibt"},  {USCRIPT_CHEROKEE, "Cher"},
    {USCRIPT_COPTIC, "Copt"},    {USCRIPT_RUNIC, "Runr"},    {USCRIPT_OGHAM, "Ogam"},
    {USCRIPT_VAI, "Vaii"},       {USCRIPT_YI, "Yiii"},       {USCRIPT_TIFINAGH, "Tfng"},
};

// A character that ICU marks Inherited is reported as "Zinh". Otherwise the first kPropertyScripts
// entry the character belongs to wins, so the table's order decides between scripts that share a
// character. Characters matching no entry get "Zyyy".
std::string_view scriptFromProperty(char32_t c) {
    UErrorCode status = U_ZERO_ERROR;
    if (uscript_getScript(static_cast<UChar32>(c), &status) == USCRIPT_INHERITED) return "Zinh";
    for (const auto& entry : kPropertyScripts) {
        if (uscript_hasScript(static_cast<UChar32>(c), entry.code)) return entry.tag;
    }
    return "Zyyy";
}

// Scans whole code points and stops at the first one whose bidi class is L, R or AL. Digits,
// punctuation and spaces never count, so "123 ..." is not strong.
bool hasStrongCharacter(std::u16string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto cls = u_charDirection(static_cast<UChar32>(nextCodePoint(text, i)));
        if (cls == U_LEFT_TO_RIGHT || cls == U_RIGHT_TO_LEFT || cls == U_RIGHT_TO_LEFT_ARABIC)
            return true;
    }
    return false;
}

// Lower-cases ASCII only and stops at the first '-' or '_', so "EN_us" and "en-GB" both give "en".
// An empty tag gives an empty string.
std::string primarySubtag(std::string_view language) {
    std::string primary;
    for (char c : language) {
        if (c == '-' || c == '_') break;
        primary += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return primary;
}

// ICU locale IDs use underscores, so "pt-BR" becomes "pt_BR"; case is left as given.
std::string icuLocale(std::string_view language) {
    std::string locale(language);
    std::replace(locale.begin(), locale.end(), '-', '_');
    return locale;
}

// Only `text` is folded to lower case, so `prefix` must already be lower-case ASCII for a match.
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        const char c = text[i];
        if ((c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c) != prefix[i]) return false;
    }
    return true;
}

// The language hint for East Asian fallback: ja for kana, ko for hangul, else none.
std::string eastAsianHint(std::u16string_view text) {
    // Kana anywhere returns "ja" at once, even after hangul has been seen; hangul only sets the
    // flag, so "ko" is chosen only when the whole text has no kana.
    bool korean = false;
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = nextCodePoint(text, i);
        if ((c >= 0x3040 && c <= 0x30FF) || (c >= 0x31F0 && c <= 0x31FF)) return "ja";
        if ((c >= 0xAC00 && c <= 0xD7AF) || (c >= 0x1100 && c <= 0x11FF) ||
            (c >= 0x3130 && c <= 0x318F))
            korean = true;
    }
    return korean ? "ko" : "";
}

// Invisible format characters are skipped by the check, so a face lacking a zero-width joiner or a
// variation selector still counts as covering the text.
bool covers(const HbFontRegistry& registry, const std::string& faceId, std::u16string_view text) {
    return registry.hasGlyphs(faceId, text, isIgnorableForCoverage);
}

// True when the registry's record of the face lists the OpenType feature tag, for example "smcp".
bool hasFeature(const HbFontRegistry& registry, const std::string& faceId, const char* tag) {
    return registry.record(faceId).features.count(tag) > 0;
}

} // namespace

// Precondition: i < text.size(). Advances i by two for a valid surrogate pair and by one
// otherwise, returning a lone surrogate as its own value. For example, D83D DE00 gives 0x10000 +
// (0x3D << 10) + 0x200 = 0x1F600.
char32_t nextCodePoint(std::u16string_view text, std::size_t& i) {
    const char16_t lead = text[i++];
    if (lead >= 0xD800 && lead <= 0xDBFF && i < text.size()) {
        const char16_t trail = text[i];
        if (trail >= 0xDC00 && trail <= 0xDFFF) {
            ++i;
            return 0x10000 + ((char32_t(lead) - 0xD800) << 10) + (char32_t(trail) - 0xDC00);
        }
    }
    return lead;
}

// The document's own break characters plus raw LF and CR, each of which itemize keeps as a
// separate Break cluster.
bool isBreakChar(char32_t c) {
    return c == COLUMN_BREAK || c == FRAME_BREAK || c == LINE_BREAK || c == PARA_SEP ||
           c == 0x000A || c == 0x000D;
}

// Zero-width spaces and marks, the word joiner, BOM, soft hyphen, variation selectors and bidi
// embedding and isolate controls. None of these draws a glyph, so none should force a fallback
// face.
bool isIgnorableForCoverage(char32_t c) {
    return (c >= 0x200B && c <= 0x200F) || c == 0x2060 || c == 0xFEFF || c == 0x00AD ||
           (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF) ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// Tab, line breaks and U+200B are deliberately absent; only visible-width spaces count.
bool isWhiteSpace(char32_t c) {
    return c == 0x0020 || c == 0x00A0 || c == 0x3000 || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x205F || c == 0x1680;
}

// upper_bound finds the first range starting after the code point, so only the range before it can
// contain it. For 0x00E9 that range is {0x00D8, 0x00F6} and gives "Latn". For 0x00D7 the candidate
// {0x00C0, 0x00D6} ends too early, and since 0x00D7 is below 0x2000 the answer is "Zyyy" without
// asking ICU.
std::string_view scriptOf(char32_t codePoint) {
    const auto* end = std::end(kScriptRanges);
    const auto* it =
        std::upper_bound(std::begin(kScriptRanges), end, codePoint,
                         [](char32_t c, const ScriptRange& range) { return c < range.first; });
    if (it != std::begin(kScriptRanges) && codePoint <= (it - 1)->last) return (it - 1)->script;
    if (codePoint < 0x2000) return "Zyyy";
    // The property lookup walks up to fifteen scripts, so its answers are kept. The cache is
    // per thread because layout may run on a worker in tests and tools.
    thread_local std::unordered_map<char32_t, std::string_view> cache;
    // Cached values are views of static string literals, so they stay valid. The cache is never
    // trimmed and grows with the distinct code points looked up on each thread.
    if (const auto found = cache.find(codePoint); found != cache.end()) return found->second;
    const std::string_view script = scriptFromProperty(codePoint);
    cache.emplace(codePoint, script);
    return script;
}

// Clusters in these scripts take their neighbour's script in itemize instead of starting a script
// of their own.
bool isCommonScript(std::string_view script) {
    return script == "Zyyy" || script == "Zinh" || script == "Zzzz";
}

// Hiragana, katakana and bopomofo are folded into Han so that mixed Japanese or Chinese text stays
// in one script item.
std::string_view hanFolded(std::string_view script) {
    return script == "Hira" || script == "Kana" || script == "Bopo" ? std::string_view("Hani")
                                                                    : script;
}

bool isCursiveScript(std::string_view script) {
    return script == "Arab" || script == "Syrc" || script == "Mong" || script == "Nkoo";
}

// Matches the primary subtag exactly, so "ar-EG" is right-to-left but "arn" is not.
bool isRtlLanguage(std::string_view language) {
    static const char* const kRtl[] = {"ar", "he", "iw", "fa", "ur",  "yi",
                                       "ps", "sd", "ug", "dv", "ckb", "syr"};
    const std::string primary = primarySubtag(language);
    return std::any_of(std::begin(kRtl), std::end(kRtl),
                       [&](const char* tag) { return primary == tag; });
}

BidiLevels bidiLevels(std::u16string_view text, model::TextDirection direction,
                      std::string_view language) {
    // 1. Auto without a strong character: the language chooses the direction.
    // 2. Empty text: only the base level.
    // 3. Otherwise UAX #9 over the whole text; the first paragraph gives the base level.
    if (direction == model::TextDirection::Auto && !hasStrongCharacter(text))
        direction = isRtlLanguage(language) ? model::TextDirection::Rtl : model::TextDirection::Ltr;
    BidiLevels result;
    // Auto maps to 0 here; it is only the fallback level if ICU fails, since Auto with a strong
    // character is resolved by ICU below.
    const int fromDirection = direction == model::TextDirection::Rtl ? 1 : 0;
    result.baseLevel = fromDirection;
    if (text.empty()) return result;

    UErrorCode status = U_ZERO_ERROR;
    // maxRunCount 0 lets ICU size its run storage on demand; the UBiDi object is closed on every
    // return path.
    std::unique_ptr<UBiDi, decltype(&ubidi_close)> bidi(
        ubidi_openSized(static_cast<int32_t>(text.size()), 0, &status), &ubidi_close);
    // UBIDI_DEFAULT_LTR lets ICU take each paragraph's direction from its first strong character,
    // left-to-right when there is none.
    const UBiDiLevel paraLevel = direction == model::TextDirection::Auto  ? UBIDI_DEFAULT_LTR
                                 : direction == model::TextDirection::Rtl ? 1
                                                                          : 0;
    if (U_SUCCESS(status))
        ubidi_setPara(bidi.get(), reinterpret_cast<const UChar*>(text.data()),
                      static_cast<int32_t>(text.size()), paraLevel, nullptr, &status);
    if (U_FAILURE(status)) {
        // Layout never fails on user text: fall back to one level for everything.
        result.levels.assign(text.size(), static_cast<std::uint8_t>(fromDirection));
        return result;
    }
    // ICU treats U+2029 and CR/LF as paragraph ends; the first paragraph's level is the base.
    int32_t paraStart = 0, paraLimit = 0;
    UBiDiLevel firstLevel = 0;
    ubidi_getParagraphByIndex(bidi.get(), 0, &paraStart, &paraLimit, &firstLevel, &status);
    // Masking with 1 reduces the paragraph level to 0 or 1, the parity the caller uses as the base
    // direction.
    result.baseLevel = U_SUCCESS(status) ? (firstLevel & 1) : fromDirection;
    status = U_ZERO_ERROR;
    // One level per UTF-16 code unit across all paragraphs, which is why the copy below takes
    // exactly text.size() entries.
    const UBiDiLevel* levels = ubidi_getLevels(bidi.get(), &status);
    if (U_FAILURE(status) || !levels) {
        result.levels.assign(text.size(), static_cast<std::uint8_t>(result.baseLevel));
        return result;
    }
    result.levels.assign(levels, levels + text.size());
    return result;
}

// Rule L2 of UAX #9: from the highest level down to the lowest odd level, every maximal run at or
// above the level is reversed. The result maps visual position to logical index. For levels
// [1,2,2,1], level 2 gives [0,2,1,3] and level 1 reverses everything to [3,1,2,0], so the level-2
// pair ends in logical order.
std::vector<int> visualOrder(std::span<const std::uint8_t> levels) {
    std::vector<int> order(levels.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<int>(i);
    if (levels.size() < 2) return order;
    const int highest = *std::max_element(levels.begin(), levels.end());
    // The lowest level rounded up to odd: as in the reference implementation, runs at even
    // levels above the lowest are reversed twice and so keep their order.
    const int lowestOdd = *std::min_element(levels.begin(), levels.end()) | 1;
    for (int level = highest; level >= lowestOdd; --level) {
        for (std::size_t i = 0; i < order.size();) {
            // Indexing levels through order works because each reversal stays inside one
            // contiguous run at or above the level, so the runs found at lower levels remain
            // contiguous.
            if (levels[order[i]] < level) {
                ++i;
                continue;
            }
            std::size_t j = i;
            while (j < order.size() && levels[order[j]] >= level)
                ++j;
            std::reverse(order.begin() + static_cast<std::ptrdiff_t>(i),
                         order.begin() + static_cast<std::ptrdiff_t>(j));
            i = j;
        }
    }
    return order;
}

// Has one entry per code unit plus one, and the final entry is always true, so the text's end is
// always a boundary.
std::vector<bool> graphemeStarts(std::u16string_view text) {
    std::vector<bool> starts(text.size() + 1, false);
    starts[text.size()] = true;
    if (text.empty()) return starts;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    // Without a break iterator every code unit becomes its own cluster rather than failing the
    // layout.
    if (U_FAILURE(status)) {
        std::fill(starts.begin(), starts.end(), true);
        return starts;
    }
    // The UnicodeString is a read-only alias of `text`, not a copy, so `text` must stay alive
    // while the iterator uses it.
    const icu::UnicodeString ustr(false, text.data(), static_cast<int32_t>(text.size()));
    it->setText(ustr);
    for (int32_t p = it->first(); p != icu::BreakIterator::DONE; p = it->next())
        starts[static_cast<std::size_t>(p)] = true;
    return starts;
}

// The first non-common script, Han-folded, or "Latn" when the text is empty or holds only common
// characters. itemize uses it to seed the script of leading punctuation and spaces.
std::string_view paragraphScript(std::u16string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::string_view script = scriptOf(nextCodePoint(text, i));
        if (!isCommonScript(script)) return hanFolded(script);
    }
    return "Latn";
}

std::u16string upperCased(std::u16string_view text, std::string_view language) {
    const std::string locale = icuLocale(language);
    // Upper-casing can lengthen text, for example "ß" becoming "SS", so the buffer allows three
    // units per input unit. If it is still too small, ICU reports a failure and the original text
    // is returned.
    std::u16string out(text.size() * 3 + 4, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n =
        u_strToUpper(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
                     reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()),
                     locale.c_str(), &status);
    if (U_FAILURE(status)) return std::u16string(text);
    out.resize(static_cast<std::size_t>(n));
    return out;
}

std::vector<Item> itemize(const HbFontRegistry& registry, const ItemizeInput& input) {
    // 1. Per run: the resolved face and its line ratios (one resolveFace per run).
    // 2. Walk grapheme clusters: kind, Han-folded script (common takes the previous one), face
    //    with fallback, small-caps variant and drop-cap flag.
    // 3. Merge neighbouring text clusters that agree on run, script, face, small caps, drop cap,
    //    line-ratio source and level; tabs, breaks and fields stay single.
    const std::u16string_view text = input.text;
    std::vector<Item> items;
    // No text or no runs means there is nothing to itemize and no run to assign clusters to.
    if (text.empty() || input.runs.empty()) return items;
    // Computed once for the whole text, so a single kana anywhere steers every fallback in the
    // paragraph toward Japanese.
    const std::string hint = eastAsianHint(text);

    std::vector<ResolvedFace> runFaces;
    std::vector<const FaceInfo*> runFaceInfos; // the registry's own descriptions of those faces
    runFaces.reserve(input.runs.size());
    runFaceInfos.reserve(input.runs.size());
    for (const auto& run : input.runs) {
        runFaces.push_back(resolveFace(registry, run.chars->fontFamily, run.chars->fontWeight,
                                       run.chars->fontStyle));
        // A pointer to the registry's own description; clusters compare faces by this pointer, and
        // each Item copies it only when emitted.
        runFaceInfos.push_back(&registry.info(runFaces.back().face.id));
    }

    // One grapheme cluster's choices. Faces point at the registry's own descriptions (faces are
    // never removed) and scripts at static names, so walking a cluster copies no strings; an
    // Item is made only when a stretch of agreeing clusters ends.
    struct Cluster {
        int start = 0;
        int end = 0;
        ClusterKind kind = ClusterKind::Text;
        int run = 0;
        std::string_view script;
        const FaceInfo* face = nullptr;
        std::optional<LineMetrics> lineRatios;
        bool syntheticBold = false;
        bool syntheticItalic = false;
        bool smallCapsVariant = false;
        bool dropCap = false;
        bool field = false;
        int level = 0;
    };
    const auto emit = [&items](const Cluster& c) {
        Item item;
        item.start = c.start;
        item.end = c.end;
        item.kind = c.kind;
        item.run = c.run;
        item.script = std::string(c.script);
        item.face = *c.face;
        item.lineRatios = c.lineRatios;
        item.syntheticBold = c.syntheticBold;
        item.syntheticItalic = c.syntheticItalic;
        item.smallCapsVariant = c.smallCapsVariant;
        item.dropCap = c.dropCap;
        item.field = c.field;
        item.level = c.level;
        items.push_back(std::move(item));
    };

    // Seeded with the paragraph's first real script, so leading punctuation joins the first word's
    // item instead of forming one of its own.
    std::string_view previousScript = paragraphScript(text);
    const FaceInfo* previousFace = nullptr; // the face the previous text cluster chose
    std::optional<LineMetrics> previousRatios;
    std::optional<Cluster> pending; // the stretch being merged
    // Only moves forward, so runs must be in text order. Runs ending at or before the cluster
    // start are skipped, and the last run receives anything beyond.
    std::size_t runIndex = 0;
    for (std::size_t t = 0; t < text.size();) {
        // When grapheme data is given, r extends to the next grapheme start, so combining marks
        // and surrogate pairs stay with their base.
        std::size_t r = t + 1;
        while (r < text.size() && input.graphemes && !(*input.graphemes)[r])
            ++r;
        while (runIndex + 1 < input.runs.size() &&
               static_cast<std::size_t>(input.runs[runIndex].end) <= t)
            ++runIndex;
        const ItemizeRun& run = input.runs[runIndex];
        // A cluster never spans two runs: a run boundary is a cut for shaping as well.
        r = std::min<std::size_t>(r, static_cast<std::size_t>(std::max(run.end, run.start + 1)));
        if (r <= t) r = t + 1;
        std::size_t probe = t;
        const char32_t c = nextCodePoint(text, probe);

        Cluster item;
        item.start = static_cast<int>(t);
        item.end = static_cast<int>(r);
        item.run = static_cast<int>(runIndex);
        // Only the cluster's first code point decides its kind and script.
        item.kind = c == TAB         ? ClusterKind::Tab
                    : isBreakChar(c) ? ClusterKind::Break
                                     : ClusterKind::Text;
        const std::string_view ownScript = scriptOf(c);
        // In "abc, δ" the comma and space take "Latn" from the previous cluster. previousScript
        // changes only when a real script is seen.
        if (isCommonScript(ownScript)) {
            item.script = previousScript;
        } else {
            item.script = hanFolded(ownScript);
            previousScript = item.script;
        }
        const ResolvedFace& runFace = runFaces[runIndex];
        item.face = runFaceInfos[runIndex];
        item.lineRatios = runFace.line;
        item.syntheticBold = runFace.syntheticBold;
        item.syntheticItalic = runFace.syntheticItalic;
        item.field = run.fieldValue.has_value();
        // The level is taken at the cluster's first code unit.
        item.level = input.levels.empty() ? 0 : input.levels[t];
        item.dropCap = static_cast<int>(t) < input.dropCapEnd;
        const model::CharacterAttributes& chars = *run.chars;

        if (item.kind == ClusterKind::Text) {
            // A field is checked against its displayed value, not the text it stands in for.
            const std::u16string_view cover =
                run.fieldValue ? std::u16string_view(*run.fieldValue) : text.substr(t, r - t);
            // A common-script cluster, such as a space between two words shaped with a fallback
            // face, keeps that face when it covers the cluster, so the words and the space merge
            // into one item.
            if (isCommonScript(ownScript) && previousFace && previousFace->id != runFace.face.id &&
                covers(registry, previousFace->id, cover)) {
                item.face = previousFace;
                item.lineRatios = previousRatios;
            } else if (!cover.empty() && !covers(registry, runFace.face.id, cover)) {
                std::size_t first = 0;
                const char32_t asked = nextCodePoint(cover, first);
                // A run language other than Japanese, Chinese or Korean is replaced by the
                // kana/hangul hint, so Han characters get a face for the script the paragraph
                // evidently uses.
                std::string language = chars.lang;
                if (!hint.empty() && !startsWithNoCase(language, "ja") &&
                    !startsWithNoCase(language, "zh") && !startsWithNoCase(language, "ko"))
                    language = hint;
                if (const auto fallback =
                        registry.fallbackFor(asked, chars.fontWeight, chars.fontStyle, language)) {
                    item.face = &registry.info(fallback->id);
                    // Run line ratios are kept only when the asked-for character is common; for a
                    // real-script fallback they are cleared so the run face's ratios are not
                    // applied to another script's face.
                    if (isCommonScript(scriptOf(asked)))
                        item.lineRatios = runFace.line;
                    else
                        item.lineRatios.reset();
                }
            }
            // Synthetic styles are recomputed for a substituted face. For example, a run asking
            // for weight 700 with a fallback face of weight 400 gets synthetic bold.
            if (item.face->id != runFace.face.id) {
                item.syntheticBold = chars.fontWeight >= 600 && item.face->weight < 600;
                item.syntheticItalic = chars.fontStyle == model::FontStyle::Italic &&
                                       item.face->style == model::FontStyle::Normal;
            }
            // Only text clusters update these, so tabs and breaks do not interrupt a fallback
            // stretch.
            previousFace = item.face;
            previousRatios = item.lineRatios;
            // Without a real smcp feature, small caps are synthesized. The flag is set only where
            // upper-casing changes the cluster, so lower-case letters split from capitals and
            // digits.
            if (chars.caps == model::Caps::SmallCaps &&
                !hasFeature(registry, item.face->id, "smcp")) {
                const std::u16string_view own = text.substr(t, r - t);
                item.smallCapsVariant = upperCased(own, chars.lang) != own;
            }
        }

        if (pending) {
            Cluster& last = *pending;
            const bool mergeable = last.kind == ClusterKind::Text &&
                                   item.kind == ClusterKind::Text && !last.field && !item.field;
            // Faces are compared by pointer, and line ratios by value including whether they are
            // present.
            if (mergeable && last.run == item.run && last.script == item.script &&
                last.face == item.face && last.smallCapsVariant == item.smallCapsVariant &&
                last.dropCap == item.dropCap && last.lineRatios == item.lineRatios &&
                last.level == item.level) {
                last.end = item.end;
                t = r;
                continue;
            }
            // The pending stretch ends here; the current cluster starts the next one.
            emit(last);
        }
        pending = item;
        t = r;
    }
    // Flushes the stretch still open when the text ends.
    if (pending) emit(*pending);
    return items;
}

} // namespace pagora::text
