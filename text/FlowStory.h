#pragma once
// Story flow: the paragraphs of one story placed line by line through the columns of a chain of
// frames, with paragraph spacing, column and frame breaks, keep rules, widows and orphans, wrap
// obstacles, the baseline grid and vertical alignment. The engine builds the frame inputs and
// owns the caches; this stage only reads and fills them.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/Item.h"
#include "model/Publication.h"
#include "text/Compose.h"
#include "text/GenerationCache.h"
#include "text/HbFontRegistry.h"
#include "text/LayoutResult.h"
#include "text/LineContent.h"
#include "text/PreparedParagraph.h"
#include "text/Wrap.h"

namespace pagora::text {

// One column of a frame in frame-local points, with the wrap obstacles it flows around.
struct ColumnSlot {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    std::vector<WrapObstacle> obstacles;
    bool operator==(const ColumnSlot&) const = default;
};

// Everything the flow needs about one frame of a chain.
struct FrameInput {
    std::string key; // the frame key the layout is stored under
    std::string frameId;
    std::string storyId;
    const model::Item* frame = nullptr; // a text frame item
    FieldValues fields;                 // the values of fields shown in this frame
    std::optional<double> pageY;        // the frame's y on its page; none when rotated
    std::optional<std::string> pageId;
    std::vector<ColumnSlot> columns;
    // The frame's own inner height, which vertical alignment works in even when the columns are
    // unbounded (autofit grow).
    double innerHeight = 0;
};

// A story paragraph's resolved attributes at one scale, kept while the paragraph record, the styles
// and the publication language stay the same. Holding the paragraph keeps its address from being
// reused by another paragraph while the entry lives.
struct ResolvedParagraph {
    model::ParagraphPtr paragraph;
    ParagraphInput input; // without marker, fields and key
    bool hasFields = false;
    // The paragraph key last computed, and the marker and fields it was computed with. Shared
    // with the prepared paragraph cache, which holds the same long key.
    std::optional<std::u16string> keyMarker;
    FieldValues keyFields;
    std::shared_ptr<const std::string> key;
};

// A shared key string, hashed and compared by its content.
using SharedKey = std::shared_ptr<const std::string>;
struct SharedKeyHash {
    std::size_t operator()(const SharedKey& key) const { return std::hash<std::string>{}(*key); }
};
struct SharedKeyEqual {
    bool operator()(const SharedKey& a, const SharedKey& b) const { return a == b || *a == *b; }
};

// What attribute resolution reads besides the paragraph itself.
struct StyleSnapshot {
    model::IdMap<model::ParagraphStylePtr> paragraphStyles;
    model::IdMap<model::CharacterStylePtr> characterStyles;
    std::string defaultParagraphStyleId;
    std::string lang;
    bool operator==(const StyleSnapshot&) const = default;
};

// The paragraph placements of one chain's last flow, reused by the next flow of the same chain
// for every paragraph whose prepared text, starting point and columns are unchanged.
struct PlacementMemo;

// What an assembled line depends on: its paragraph's preparation, its range, and the parameters
// frame flow chose for it, lengths in units of 1/10,000 pt (equal within that, far below any
// visible difference).
struct LineKey {
    std::uint64_t paragraph = 0; // PreparedParagraph::id
    std::int32_t start = 0;
    std::int32_t end = 0;
    std::int32_t hyphenated = 0;
    std::int32_t para = 0;
    std::int32_t column = 0;
    std::int32_t slot = 0;
    std::int32_t align = 0;
    std::int32_t first = 0;
    std::int64_t left = 0;
    std::int64_t right = 0;
    std::int64_t top = 0;
    std::int64_t height = 0;
    std::int64_t baseline = 0;
    std::int64_t pen0 = 0;
    bool operator==(const LineKey&) const = default;
};

struct LineKeyHash {
    std::size_t operator()(const LineKey& k) const;
};

// The caches frame flow reads and fills. All of them survive between passes and are swept after
// each pass by the engine.
struct FlowCaches {
    GenerationCache<std::shared_ptr<const PreparedParagraph>, SharedKey, SharedKeyHash,
                    SharedKeyEqual>
        prepared;
    ComposePlanCache compose;
    LineContentCache content;
    GenerationCache<std::shared_ptr<const LineLayout>, LineKey, LineKeyHash> lines;
    // Resolved paragraphs by paragraph record, scale and registry version; emptied when the
    // styles or the publication language change.
    GenerationCache<std::shared_ptr<ResolvedParagraph>> resolved;
    // The last placements of each chain, by story, frame keys and scale.
    GenerationCache<std::shared_ptr<const PlacementMemo>> placements;
    StyleSnapshot styles;
};

// The frames of one flowed chain, in chain order, and whether the story did not fit.
struct StoryFlow {
    std::vector<FrameLayout> frames;
    bool overflow = false;
    model::TextPosition overflowAt; // where the text that did not fit begins
};

// The column input of a frame: inner width and height from the insets (unbounded for autofit
// grow), n = max(1, columns.count) columns separated by the gutter, all sharing `obstacles`.
std::vector<ColumnSlot> frameColumns(const model::Item& frame,
                                     const std::vector<WrapObstacle>& obstacles);

// Flows `story` through `frames` with every font size (and every line spacing that is not a
// multiple) scaled by `scale`. Never throws on user text.
StoryFlow flowStory(const HbFontRegistry& registry, const model::Publication& publication,
                    const model::Story& story, const std::vector<FrameInput>& frames, double scale,
                    FlowCaches& caches);

} // namespace pagora::text
