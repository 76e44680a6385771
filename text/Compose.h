#pragma once
// Paragraph composition: where the lines of a prepared paragraph end. The greedy composer fills
// each line as far as it goes; the optimal composer chooses all breaks together with boxes, glue
// and penalties in the manner of Knuth and Plass. Also the geometry of a paragraph's lines
// (indents, list marker, drop cap), tab layout, line height and resolved alignment.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/Attributes.h"
#include "text/GenerationCache.h"
#include "text/HbFontRegistry.h"
#include "text/PreparedParagraph.h"

namespace pagora::text {

// One line chosen by a composer: where it ends and whether it shows a hyphen.
struct ComposedLine {
    int end = 0;
    bool hyphenated = false;
    bool operator==(const ComposedLine&) const = default;
};

// The lines of a paragraph from a start offset, in order.
using ComposerResult = std::vector<ComposedLine>;

// Where the measured content of a line starting at `a` begins: after the drop cap for the first
// line of a drop-cap paragraph (the drop cap sits in the start indent), else `a`.
int contentStart(const PreparedParagraph& paragraph, int a);

// Where the visible content of [a, b) ends: b moved back over a final break character and the
// white space before it.
int contentEnd(const PreparedParagraph& paragraph, int a, int b);

// The width of [a, b) without its trailing white space (and break character), which never counts
// against a line, and without the drop cap, which is measured in the line's start indent.
double plainWidth(const PreparedParagraph& paragraph, int a, int b);

// Where a paragraph's line sits, in points from the column edges. `start` and `end` are the
// start and end indents (on the right and left in a right-to-left paragraph); `dropStart` is the
// start indent before the drop cap width is added (where the drop cap is drawn); `pen0` is where
// the line's content begins, measured from the paragraph's start indent.
struct LineGeometry {
    double start = 0;
    double end = 0;
    double markerOffset = 0;
    double dropStart = 0;
    double pen0 = 0;
};

// The geometry of line `line` (counted from 0 over the whole paragraph).
LineGeometry lineGeometry(const PreparedParagraph& paragraph, int line);

// The room for the content of line `line` in a column of width `columnWidth`.
double availableWidth(const PreparedParagraph& paragraph, int line, double columnWidth);

// The space a tab leaves before the chunk after it, and the leader that fills it.
struct TabGap {
    double from = 0;
    double to = 0;
    std::string leader;
};

// Chunk start positions (one per chunk) and the gaps between chunks (one per tab).
struct TabLayout {
    std::vector<double> starts;
    std::vector<TabGap> gaps;
};

// Lays out chunks separated by tabs from pen0: each chunk after a tab goes to the first stop past
// the previous chunk's end (aligned start, end, center or at its decimal separator), else to the
// next multiple of the default tab width (36 pt when not positive).
TabLayout layoutTabs(std::span<const double> widths, std::span<const double> decimalOffsets,
                     double pen0, std::span<const model::TabStop> stops, double defaultTabWidth);

// The width of [a, b) with its tabs laid out from pen0 (the last chunk without trailing white
// space): the last chunk's start plus its width, minus pen0.
double tabAwareWidth(const PreparedParagraph& paragraph, int a, int b, double pen0);

// Widths of a candidate line [a, b), of the hyphen at a break position, and of the n-th line of
// a composition.
using WidthFunction = std::function<double(int a, int b)>;
using HyphenWidthFunction = std::function<double(int position)>;
using LineWidthFunction = std::function<double(int line)>;

// The greedy break from `start` with `available` points of room: the last opportunity that fits
// (a fitting forced break ends the search), else a cut inside the over-long word after as many
// grapheme clusters as fit, at least one. Never returns an end at or before `start` unless the
// paragraph ends there.
ComposedLine greedyBreak(const PreparedParagraph& paragraph, int start, double available,
                         const WidthFunction& width, const HyphenWidthFunction& hyphenWidth);

// One pass of the optimal composer: the largest adjustment ratio a line may have, whether hyphen
// breaks may be taken, and the emergency stretch: extra stretch every line is assumed to have, in
// base font sizes. Emergency stretch makes a loose line look less bad to the pass than it is, so
// that a paragraph that cannot be set within the tolerances before spreads its looseness over
// several lines instead of buying tightness with ladders of hyphens (TeX's \emergencystretch).
// The lines are still justified with their spaces alone.
struct ComposerPass {
    double tolerance = 1.5;
    bool hyphens = true;
    double emergencyStretch = 0;
    bool operator==(const ComposerPass&) const = default;
};

// Settings of the optimal composer.
struct OptimalOptions {
    bool justify = false; // the paragraph is justified: spaces stretch and shrink
    HyphenWidthFunction hyphenWidth;
    // Passes tried in order; the first that yields a result wins. A paragraph that sets with
    // every line within ratio 1 (badness 100) and no hyphen keeps that setting: hyphens are taken
    // only where they buy evener spacing. Then passes at 1.5 and at 4 with hyphen breaks keep
    // lines tight where possible and still set hard paragraphs before giving up; the last one
    // with an em of emergency stretch, so that a hard paragraph is set evenly loose rather than
    // with runs of hyphens (measured on a long text at a narrow measure: a third fewer runs).
    std::vector<ComposerPass> passes = {{1, false}, {1.5, true}, {4, true, 1}};
    // Surcharges, as established practice in optimal line breaking has them: two hyphenated
    // lines in a row; neighbouring lines of fitness classes more than one apart (a loose line
    // beside a tight one); a hyphen ending the line before the paragraph's last.
    double doubleHyphenDemerits = 10000;
    double fitnessDemerits = 10000;
    double finalHyphenDemerits = 5000;
    // A break after a hyphen in the text costs the hyphen penalty and counts as a hyphenated
    // line for the surcharges, as a hyphen break does (it looks the same at the line's end).
    bool explicitHyphens = true;
};

// The optimal breaks of the paragraph from `start`, with line n (counted from `start`) given
// lineWidth(n) points; none when no set of breaks stays within the largest tolerance (the caller
// then breaks greedily line by line).
std::optional<ComposerResult> optimalBreaks(const PreparedParagraph& paragraph, int start,
                                            const LineWidthFunction& lineWidth,
                                            const OptimalOptions& options);

// Statistics of one composed line, for comparisons of the composers.
struct LineFit {
    double ratio = 0; // adjustment ratio: > 0 stretched, < 0 shrunk, +inf when nothing stretches
    bool hyphenated = false;
};

// The adjustment ratio the optimal composer's model gives line [a, b) at `width` points: its
// spaces stretch by half and shrink by a third of their width when justifying; ragged lines
// also have 3 x the base font size of extra stretch.
double adjustmentRatio(const PreparedParagraph& paragraph, int a, int b, bool hyphenated,
                       double width, bool justify, const HyphenWidthFunction& hyphenWidth);

// The height of a line with these metrics under a line spacing rule.
double lineHeight(double ascent, double descent, double lineGap, const model::LineSpacing& spacing);

enum class ResolvedAlign { Left, Right, Center, Justify };
enum class TextFlow { LeftToRight, RightToLeft };
// Whether a line is the last of its paragraph or ends with a forced line, column or frame break.
enum class LastLine { No, Yes };

// How a line is set: start and end follow the direction; justify sets a last line flush with
// the start; justifyAll justifies every line.
ResolvedAlign resolvedAlignment(const model::ParagraphAttributes& props, TextFlow flow,
                                LastLine last);

// Optimal compositions by paragraph, column width, line-number class, start offset and justify
// flag, kept while they are used (like the line content cache: two idle generations). A failed
// composition is cached too, so the greedy fallback does not recompose.
class ComposePlanCache {
public:
    using Plan = std::shared_ptr<const std::optional<ComposerResult>>;
    struct Key {
        std::uint64_t paragraph = 0; // PreparedParagraph::id
        int version = 0;             // the registry's
        double columnWidth = 0;      // compared exactly
        int lineClass = 0;
        int start = 0;
        bool justify = false;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const;
    };
    using Entries = GenerationCache<Plan, Key, KeyHash>;

    // The cached plan under `key`, computed by `compose` on a miss.
    Plan get(const Key& key, const std::function<std::optional<ComposerResult>()>& compose);

    void sweep() { plans_.sweep(); }
    void clear() { plans_.clear(); }
    std::size_t size() const { return plans_.size(); }
    std::size_t hits() const { return plans_.hits(); }
    std::size_t misses() const { return plans_.misses(); }
    const Entries& entries() const { return plans_; }

private:
    Entries plans_;
};

// Whether a line's row has one slot spanning the column, or is cut by wrap obstacles.
enum class SlotLayout { Single, Obstructed };

// Chooses the ends of one paragraph's lines as frame flow places them, one line at a time:
// the optimal composer where its assumptions hold (optimal composer chosen, no tabs, one slot
// without obstacles), its plan reused line by line while the column width stays and each line
// starts where the plan's previous line ended; the greedy break otherwise.
class ParagraphComposer {
public:
    // `cache` may be null (every plan is then composed afresh). The registry, paragraph and cache
    // must outlive the composer.
    ParagraphComposer(const HbFontRegistry& registry, const PreparedParagraph& paragraph,
                      ComposePlanCache* cache = nullptr);

    // The end of paragraph line `lineNumber`, which starts at `start`, in a column `columnWidth`
    // wide whose slot for this line is `slotWidth` wide.
    ComposedLine nextLine(int start, int lineNumber, double columnWidth, double slotWidth,
                          SlotLayout slots);

    // Forgets the current plan (after a column or frame break, or a move to the next column).
    void discardPlan();

    // The hyphen width at a position, from the paragraph's hyphen cache.
    double hyphenWidthAt(int position) const;

private:
    const HbFontRegistry& registry_;
    const PreparedParagraph& paragraph_;
    ComposePlanCache* cache_;
    ComposePlanCache::Plan plan_;
    double planWidth_ = 0;
    int planStart_ = 0;
    std::size_t planNext_ = 0;
};

} // namespace pagora::text
