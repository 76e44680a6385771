#pragma once
// Itemization of a paragraph: scripts, bidirectional levels, grapheme boundaries and the split of
// the text into items that share run, script, face, level and kind. Shaping (Shape.h) turns each
// item into glyphs.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/Attributes.h"
#include "text/HbFontRegistry.h"

namespace pagora::text {

inline constexpr char16_t TAB = 0x0009;
inline constexpr char16_t COLUMN_BREAK = 0x000B;
inline constexpr char16_t FRAME_BREAK = 0x000C;
inline constexpr char16_t LINE_BREAK = 0x2028;
inline constexpr char16_t PARA_SEP = 0x2029;
inline constexpr char16_t FIELD = 0xFFFC;

// What a cluster of the paragraph is: ordinary text, a tab, or a break character.
enum class ClusterKind { Text, Tab, Break };

// COLUMN_BREAK, FRAME_BREAK, LINE_BREAK, PARA_SEP, LF and CR.
bool isBreakChar(char32_t c);
// Characters a face need not have a glyph for (joiners, marks of direction, variation selectors).
bool isIgnorableForCoverage(char32_t c);
// White space as the text engine counts it.
bool isWhiteSpace(char32_t c);

// The ISO 15924 script code of a code point ("Latn", "Arab", "Zyyy", ...). The returned view
// points at static storage.
std::string_view scriptOf(char32_t codePoint);
// Zyyy, Zinh and Zzzz.
bool isCommonScript(std::string_view script);
// Hira, Kana and Bopo become Hani; every other script is returned as it is.
std::string_view hanFolded(std::string_view script);
// Arab, Syrc, Mong and Nkoo: scripts whose letters join, so no tracking is added between them.
bool isCursiveScript(std::string_view script);
// The primary subtag of the language is one written right to left (ar, he, fa, ...).
bool isRtlLanguage(std::string_view language);

// A paragraph's embedding level (0 or 1) and the resolved level of every UTF-16 code unit.
struct BidiLevels {
    int baseLevel = 0;
    std::vector<std::uint8_t> levels;
};

// Runs the Unicode Bidirectional Algorithm over one paragraph. With direction auto and no strong
// character, the language decides the base direction.
BidiLevels bidiLevels(std::u16string_view text, model::TextDirection direction,
                      std::string_view language);

// The visual order of items with the given levels (rule L2): result[i] is the logical index of
// the item shown at visual position i.
std::vector<int> visualOrder(std::span<const std::uint8_t> levels);

// One flag per offset 0..len: true where an extended grapheme cluster starts, and at len.
std::vector<bool> graphemeStarts(std::u16string_view text);

// A run of the paragraph as itemization sees it.
struct ItemizeRun {
    int start = 0;
    int end = 0;
    const model::CharacterAttributes* chars = nullptr;
    // The value shown for a field run (its text is the one FIELD character); empty otherwise.
    std::optional<std::u16string> fieldValue;
};

// A maximal stretch of the paragraph to be shaped as one piece.
struct Item {
    int start = 0;
    int end = 0;
    ClusterKind kind = ClusterKind::Text;
    int run = 0; // index into the runs
    std::string script;
    FaceInfo face;
    std::optional<LineMetrics> lineRatios; // none: the face's own metrics apply
    bool syntheticBold = false;
    bool syntheticItalic = false;
    bool smallCapsVariant = false;
    bool dropCap = false;
    bool field = false;
    int level = 0;
};

struct ItemizeInput {
    std::u16string_view text;
    std::span<const ItemizeRun> runs;
    std::span<const std::uint8_t> levels;
    const std::vector<bool>* graphemes = nullptr; // graphemeStarts of the text
    int dropCapEnd = 0; // clusters before this offset belong to the drop cap
};

// The script of a paragraph: the first non-common script (Han-folded) of its text, else Latn.
std::string_view paragraphScript(std::u16string_view text);

// Splits the paragraph into items: chooses a face per grapheme cluster (the run's face, else a
// fallback face that covers the cluster; common characters stay in a preceding fallback face
// that covers them), then merges neighbouring clusters that agree on everything shaping needs.
// A cluster no face covers keeps the run's face and shows its missing glyph.
std::vector<Item> itemize(const HbFontRegistry& registry, const ItemizeInput& input);

// Reads one code point at `i` (a lone surrogate is returned as it is) and advances `i`.
char32_t nextCodePoint(std::u16string_view text, std::size_t& i);

// Upper-cases text for a language (one character may become several).
std::u16string upperCased(std::u16string_view text, std::string_view language);

} // namespace pagora::text
