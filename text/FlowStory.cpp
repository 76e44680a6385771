/*
 * Lays out a story's paragraphs over the columns of a chain of frames and returns each frame's
 * lines. The Flow constructor lists every column of every frame in chain order, resolves each
 * paragraph through the shared caches, opens a placement memo for this chain and may start
 * preparing paragraphs on a second thread. run then places paragraphs one at a time: place reuses
 * an earlier placement, moves one up or down, or composes rows and assembles lines through the
 * caches. Keep rules retry a paragraph with overrides under a budget. At the end lines go to their
 * frames, columns are aligned vertically and the memo is stored for the next flow of the same
 * chain.
 */
#include "text/FlowStory.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <unordered_map>

#include "model/Styles.h"
#include "text/Assemble.h"
#include "text/ListMarkers.h"
#include "text/ParagraphPrefetch.h"

namespace pagora::text {
namespace {

// Height of an unbounded column (autofit grow): far beyond any page, yet finite so that sums stay
// exact.
constexpr double kUnboundedHeight = 10'000'000;
// Slack for comparisons of accumulated lengths, in points.
constexpr double kFitSlack = 0.01;
// A line needs at least half a point between its indents.
constexpr double kMinLineWidth = 0.5;
// Rows per paragraph; ends layout of pathological input.
constexpr int kMaxRows = 100'000;

// Moves a line down by dy with everything drawn on it.
void moveLine(LineLayout& line, double dy) {
    // Only vertical positions change; x positions and widths stay, so the line must stay in the
    // same column.
    line.top += dy;
    line.baseline += dy;
    for (GlyphRun& run : line.runs)
        for (PositionedGlyph& glyph : run.glyphs)
            glyph.y += dy;
    for (Decoration& decoration : line.decorations)
        decoration.y += dy;
}

// col indexes the chain-wide column list, not a frame's own columns; y is where the next row
// starts in that column; atTop stays true until a row is placed in the column and turns off
// spaceBefore and the keep retries. Equality is exact, since memo entries are matched on it.
struct FlowState {
    int col = 0;
    double y = 0;
    bool atTop = true;
    bool operator==(const FlowState&) const = default;
};

// A column of the whole chain: its frame and its index inside that frame.
struct ChainColumn {
    int frame = 0;
    int local = 0;
    // Points into the FrameInput columns, which must outlive the Flow.
    const ColumnSlot* slot = nullptr;
};

struct PlacedLine {
    std::shared_ptr<const LineLayout> line;
    int col = 0;
    // Copied from the line content so keepOverride can see column and frame breaks.
    std::optional<char16_t> breakChar;
};

// start is the state place received, before any nextColumn move; state is where the next paragraph
// starts; end is the offset of the first character not placed; startedAtTop is taken after the
// nextColumn move.
struct Placement {
    std::vector<PlacedLine> lines;
    FlowState start;
    FlowState state;
    bool complete = false;
    int end = 0;
    bool startedAtTop = false;
};

} // namespace

// One paragraph placement of a flow, with what it depended on besides the columns it touched.
struct PlacementMemoEntry {
    // Holding the shared_ptr keeps the object alive, so no other prepared paragraph can take its
    // address while the memo lives.
    std::shared_ptr<const PreparedParagraph> prepared; // held so its address stays unique
    FlowState start;
    bool nextColumn = false;
    std::optional<int> breakBeforeLine;
    std::shared_ptr<const Placement> placement;
};

// A column of the chain as the flow saw it.
struct MemoColumn {
    int frame = 0;
    int local = 0;
    ColumnSlot slot;
    // Part of the comparison because baseline-grid snapping depends on the frame's page position.
    std::optional<double> pageY;
    bool operator==(const MemoColumn&) const = default;
};

// entries is keyed by prepared paragraph address; one paragraph may have several entries, one per
// start state and override set it was placed with.
struct PlacementMemo {
    std::vector<MemoColumn> columns;
    model::BaselineGrid grid;
    std::unordered_map<const PreparedParagraph*, std::vector<PlacementMemoEntry>> entries;
};

namespace {

struct Overrides {
    bool nextColumn = false;
    std::optional<int> breakBeforeLine;
    // The keep answers already applied ("next", "break:N"), so each is tried at most once per
    // paragraph.
    std::set<std::string> tried;
};

std::string exactNumber(double v) {
    char buffer[40];
    // Seventeen significant digits give the same double back, so two scales that differ in the
    // last bit give different keys.
    std::snprintf(buffer, sizeof buffer, "%.17g", v);
    return buffer;
}

// Lengths in line keys count as equal within 1/10,000 pt.
std::int64_t keyLength(double v) {
    // For example 12.34567 pt becomes 123457.
    return std::llround(v * 10'000);
}

// A row's line before assembly.
struct RowLine {
    std::shared_ptr<const LineContent> content;
    // Index of the wrap slot in the row, in reading order.
    int slot = 0;
    int lineNumber = 0;
    double left = 0;
    double right = 0;
    LineGeometry geometry;
};

// Blocked: the obstacles leave no slot in the band. TooNarrow: the indents leave under
// kMinLineWidth.
enum class RowOutcome { Fits, Blocked, TooNarrow };

// height and baseline may include the shift from baseline-grid snapping.
struct Row {
    RowOutcome outcome = RowOutcome::Fits;
    std::vector<RowLine> lines;
    double height = 0;
    double baseline = 0;
    double descent = 0;
};

class Flow {
public:
    Flow(const HbFontRegistry& registry, const model::Publication& publication,
         const model::Story& story, const std::vector<FrameInput>& frames, double scale,
         FlowCaches& caches)
        : registry_(registry), publication_(publication), story_(story), frames_(frames),
          scale_(scale), caches_(caches) {
        // Columns are listed frame by frame, so a frame's columns are adjacent; FRAME_BREAK
        // handling in place relies on this.
        for (std::size_t f = 0; f < frames.size(); ++f)
            for (std::size_t c = 0; c < frames[f].columns.size(); ++c)
                columns_.push_back(
                    {static_cast<int>(f), static_cast<int>(c), &frames[f].columns[c]});
        // Order matters: columns_ is filled first because openMemo records it, and startPrefetch
        // reads the paragraphs and markers resolveParagraphs produced.
        resolveParagraphs();
        openMemo();
        startPrefetch();
    }

    StoryFlow run();

private:
    void resolveParagraphs();
    void openMemo();
    void startPrefetch();
    std::shared_ptr<const Placement> reusable(const PreparedParagraph* prepared,
                                              const FlowState& start,
                                              const Overrides& overrides) const;
    std::shared_ptr<const Placement> shifted(const PreparedParagraph* prepared,
                                             const FlowState& start,
                                             const Overrides& overrides) const;
    void remember(std::shared_ptr<const PreparedParagraph> prepared, const Overrides& overrides,
                  const std::shared_ptr<const Placement>& placement);
    std::shared_ptr<const PreparedParagraph> prepared(int d, const FieldValues& fields);
    std::shared_ptr<const Placement> place(int d, FlowState state, Overrides& overrides);
    Row composeRow(const PreparedParagraph& p, ParagraphComposer& composer, const FlowState& state,
                   double h, int offset, int lineNumber, bool emptyLineDue);
    std::optional<std::string> keepOverride(const Placement& placement,
                                            const model::ParagraphAttributes& props) const;
    void moveToNextColumn(FlowState& state) const {
        ++state.col;
        state.atTop = true;
        // Past the last column y is left as it was; callers stop on col >= columnCount().
        if (state.col < columnCount()) state.y = columns_[state.col].slot->y;
    }
    int columnCount() const { return static_cast<int>(columns_.size()); }

    const HbFontRegistry& registry_;
    const model::Publication& publication_;
    const model::Story& story_;
    const std::vector<FrameInput>& frames_;
    double scale_;
    FlowCaches& caches_;
    std::vector<ChainColumn> columns_;
    std::vector<std::shared_ptr<ResolvedParagraph>> paragraphs_;
    std::vector<std::optional<std::u16string>> markers_;
    std::string memoKey_;
    std::shared_ptr<const PlacementMemo> oldMemo_;
    std::shared_ptr<PlacementMemo> memo_;
    std::vector<bool> sameColumn_; // the chain column is as the last flow saw it
    // Declared last: destroyed (its thread stopped) before the inputs it reads.
    std::unique_ptr<ParagraphPrefetch> prefetch_;
};

// Entries left null in inputs are prepared by flow itself when reached. The seen set catches a
// paragraph record that occurs twice in the story, because the resolved cache returns the same
// object for it.
void Flow::startPrefetch() {
    // Paragraphs without fields that have not been prepared yet are prepared on a second
    // thread. Their marker and (empty) fields are set now, so flow never writes an input the
    // thread may be reading; a paragraph record that occurs twice is left to flow.
    std::vector<const ParagraphInput*> inputs(paragraphs_.size(), nullptr);
    std::set<const ResolvedParagraph*> seen;
    std::size_t count = 0;
    for (std::size_t d = 0; d < paragraphs_.size(); ++d) {
        ResolvedParagraph& rp = *paragraphs_[d];
        if (rp.hasFields || !seen.insert(&rp).second) continue;
        const auto& marker = markers_[d];
        // A paragraph with a current key was prepared by an earlier pass and is almost always
        // still cached; flow looks it up (or prepares it, when it was dropped) as before.
        if (rp.key && rp.keyMarker == marker && rp.keyFields == FieldValues{}) continue;
        rp.input.marker = marker;
        rp.input.fields = FieldValues{};
        rp.input.key.clear();
        inputs[d] = &rp.input;
        ++count;
    }
    // Below the threshold no thread is started and flow prepares every paragraph itself.
    if (count >= ParagraphPrefetch::kMinimumParagraphs)
        prefetch_ = std::make_unique<ParagraphPrefetch>(registry_, std::move(inputs));
}

void Flow::openMemo() {
    // The chain is identified by its story, its frame keys and the scale; its columns are compared
    // with the ones the last flow of the same chain saw.
    memoKey_ = story_.id;
    // The separator characters keep the story id, scale and frame keys from running into each
    // other.
    memoKey_ += '\x1f';
    memoKey_ += exactNumber(scale_);
    for (const FrameInput& frame : frames_) {
        memoKey_ += '\x1e';
        memoKey_ += frame.key;
    }
    memo_ = std::make_shared<PlacementMemo>();
    memo_->grid = publication_.setup.baselineGrid;
    for (const ChainColumn& column : columns_)
        memo_->columns.push_back({column.frame, column.local, *column.slot,
                                  frames_[static_cast<std::size_t>(column.frame)].pageY});
    // peek reads the last memo of this chain; it stays unchanged while this flow builds a new one.
    if (const auto* old = caches_.placements.peek(memoKey_)) oldMemo_ = *old;
    sameColumn_.assign(columns_.size(), false);
    // A changed baseline grid leaves every column marked changed, since snapped rows depend on it.
    if (oldMemo_ && oldMemo_->grid == memo_->grid)
        for (std::size_t c = 0; c < columns_.size() && c < oldMemo_->columns.size(); ++c)
            sameColumn_[c] = oldMemo_->columns[c] == memo_->columns[c];
}

std::shared_ptr<const Placement> Flow::reusable(const PreparedParagraph* prepared,
                                                const FlowState& start,
                                                const Overrides& overrides) const {
    // A placement depends on the prepared paragraph, where it starts, the overrides and the
    // columns from its first to its last (and on how many columns follow when it ran out).
    if (!oldMemo_) return nullptr;
    const auto found = oldMemo_->entries.find(prepared);
    if (found == oldMemo_->entries.end()) return nullptr;
    // oldCount is the number of columns the last flow saw.
    const int oldCount = static_cast<int>(oldMemo_->columns.size());
    for (const PlacementMemoEntry& entry : found->second) {
        if (!(entry.start == start) || entry.nextColumn != overrides.nextColumn ||
            entry.breakBeforeLine != overrides.breakBeforeLine)
            continue;
        const int last = entry.placement->state.col;
        // A placement that ran past the last old column depended on how many columns there were;
        // it is reused only when the count is the same. For example with three old columns, an
        // entry ending at col 3 is reusable only if the chain still has three columns.
        if (last >= oldCount && oldCount != columnCount()) continue;
        bool same = true;
        // Every column from the start to the last one the placement used must be unchanged;
        // columns beyond the new chain fail.
        for (int c = start.col; c <= std::min(last, oldCount - 1) && same; ++c)
            same = c < columnCount() && sameColumn_[static_cast<std::size_t>(c)];
        if (same) return entry.placement;
    }
    return nullptr;
}

std::shared_ptr<const Placement> Flow::shifted(const PreparedParagraph* prepared,
                                               const FlowState& start,
                                               const Overrides& overrides) const {
    // Text before a paragraph grew or shrank: the paragraph starts higher or lower in the same
    // column. Without obstacles or a baseline grid nothing but the column's bottom depends on y,
    // so a paragraph that sat wholly in this column and still fits breaks into the same lines;
    // they only move. Moving copies a line, which is far cheaper than composing and assembling.
    if (!oldMemo_ || publication_.setup.baselineGrid.enabled) return nullptr;
    if (start.col >= columnCount() || !sameColumn_[static_cast<std::size_t>(start.col)])
        return nullptr;
    const ColumnSlot& col = *columns_[static_cast<std::size_t>(start.col)].slot;
    if (!col.obstacles.empty()) return nullptr;
    const auto found = oldMemo_->entries.find(prepared);
    if (found == oldMemo_->entries.end()) return nullptr;
    for (const PlacementMemoEntry& entry : found->second) {
        const Placement& old = *entry.placement;
        // Only a complete placement that started and ended in the start column, with the same top
        // flag and overrides, can be moved.
        if (entry.start.col != start.col || entry.start.atTop != start.atTop ||
            entry.nextColumn != overrides.nextColumn ||
            entry.breakBeforeLine != overrides.breakBeforeLine || !old.complete ||
            old.state.col != start.col || old.lines.empty())
            continue;
        const double dy = start.y - entry.start.y;
        double bottom = 0;
        for (const PlacedLine& line : old.lines)
            bottom = std::max(bottom, line.line->top + line.line->height);
        // For example an old start y of 100 and a new one of 130 give dy 30; an old bottom of 690
        // in a column from 0 to 700 would reach 720 and is rejected.
        if (bottom + dy > col.y + col.height + kFitSlack) continue;
        auto moved = std::make_shared<Placement>(old);
        moved->start = start;
        moved->state.y += dy;
        for (PlacedLine& line : moved->lines) {
            LineLayout copy = *line.line;
            moveLine(copy, dy);
            line.line = std::make_shared<const LineLayout>(std::move(copy));
        }
        return moved;
    }
    return nullptr;
}

void Flow::remember(std::shared_ptr<const PreparedParagraph> prepared, const Overrides& overrides,
                    const std::shared_ptr<const Placement>& placement) {
    // Written to the new memo, so only placements used in this flow are offered to the next one.
    auto& list = memo_->entries[prepared.get()];
    list.push_back({std::move(prepared), placement->start, overrides.nextColumn,
                    overrides.breakBeforeLine, placement});
}

void Flow::resolveParagraphs() {
    // 1. Forget resolved paragraphs when anything resolution reads besides the paragraph changed.
    // 2. Resolve each paragraph (or reuse its entry) at the flow's scale.
    // 3. Number the list paragraphs over the whole story.
    StyleSnapshot snapshot{publication_.paragraphStyles, publication_.characterStyles,
                           publication_.defaultParagraphStyleId, publication_.meta.lang};
    // A change in styles, default style or document language empties the resolved cache before any
    // lookup.
    if (!(snapshot == caches_.styles)) {
        caches_.resolved.clear();
        caches_.styles = std::move(snapshot);
    }
    const int n = static_cast<int>(story_.paragraphs.size());
    paragraphs_.reserve(static_cast<std::size_t>(n));
    std::vector<std::optional<model::ListStyle>> lists;
    lists.reserve(static_cast<std::size_t>(n));
    // Built by appending: GCC 12 warns falsely (-Wrestrict) on "literal" + string in Release.
    std::string suffix = ":";
    suffix += exactNumber(scale_);
    suffix += ':';
    suffix += std::to_string(registry_.version());
    for (int d = 0; d < n; ++d) {
        const model::ParagraphPtr& paragraph = story_.paragraphs[static_cast<std::size_t>(d)];
        // The key names the paragraph object by address, with the scale and the registry version,
        // so a new font registry version resolves again.
        const std::string key =
            std::to_string(reinterpret_cast<std::uintptr_t>(paragraph.get())) + suffix;
        paragraphs_.push_back(caches_.resolved.getOrCompute(key, [&] {
            auto entry = std::make_shared<ResolvedParagraph>();
            entry->paragraph = paragraph;
            ParagraphInput& input = entry->input;
            input.paragraph = paragraph.get();
            input.props = model::resolveParagraph(publication_, *paragraph);
            input.baseChar = model::resolveParagraphChar(publication_, *paragraph);
            for (const model::Run& run : paragraph->runs) {
                input.runChars.push_back(model::resolveRun(publication_, *paragraph, run));
                if (run.field) entry->hasFields = true;
            }
            // Multiple line spacing is a factor of the line height and is not scaled; the other
            // modes are lengths in points.
            if (scale_ != 1) {
                input.baseChar.fontSize *= scale_;
                for (model::CharacterAttributes& c : input.runChars)
                    c.fontSize *= scale_;
                if (input.props.lineSpacing.mode != model::LineSpacingMode::Multiple)
                    input.props.lineSpacing.value *= scale_;
            }
            return entry;
        }));
        lists.push_back(paragraphs_.back()->input.props.list);
    }
    // Numbered over the whole story so lists continue across frames.
    markers_ = listMarkers(lists);
}

std::shared_ptr<const PreparedParagraph> Flow::prepared(int d, const FieldValues& fields) {
    ResolvedParagraph& rp = *paragraphs_[static_cast<std::size_t>(d)];
    const auto& marker = markers_[static_cast<std::size_t>(d)];
    // Paragraphs without fields share one entry whatever page they are on.
    const FieldValues shown = rp.hasFields ? fields : FieldValues{};
    if (prefetch_) {
        // take gives a paragraph the thread already made; its key is recorded so later passes find
        // the cached entry without the thread.
        if (auto made = prefetch_->take(static_cast<std::size_t>(d))) {
            rp.key = made->key;
            rp.keyMarker = marker;
            rp.keyFields = shown;
            return caches_.prepared.getOrCompute(rp.key, [&] { return made->prepared; });
        }
    }
    // The key is rebuilt only when the marker or the shown fields differ from the ones it was made
    // for.
    if (!rp.key || rp.keyMarker != marker || !(rp.keyFields == shown)) {
        rp.input.marker = marker;
        rp.input.fields = shown;
        rp.input.key.clear();
        rp.key = std::make_shared<const std::string>(
            preparedParagraphKey(rp.input, registry_.version()));
        rp.keyMarker = marker;
        rp.keyFields = shown;
    }
    return caches_.prepared.getOrCompute(rp.key, [&] {
        // rp.input holds the marker and fields of rp.key; the paragraph is cached under that key.
        PreparedParagraph made = prepareParagraph(registry_, rp.input);
        made.keyed = true;
        return std::make_shared<const PreparedParagraph>(std::move(made));
    });
}

Row Flow::composeRow(const PreparedParagraph& p, ParagraphComposer& composer,
                     const FlowState& state, double h, int offset, int lineNumber,
                     bool emptyLineDue) {
    // 1. The line's horizontal extent between its indents, mirrored in right-to-left text.
    // 2. The slots the obstacles leave in the band; none means the row is blocked.
    // 3. One line per slot while text remains, stopping after a break character.
    // 4. Row height and baseline from the lines' largest metrics.
    Row row;
    const ColumnSlot& col = *columns_[state.col].slot;
    const bool rtl = (p.baseLevel & 1) != 0;
    const LineGeometry geometry = lineGeometry(p, lineNumber);
    // In right-to-left text the start indent sits on the right, so start and end swap sides.
    const double left = col.x + (rtl ? geometry.end : geometry.start);
    const double right = col.x + col.width - (rtl ? geometry.start : geometry.end);
    if (right - left < kMinLineWidth) {
        row.outcome = RowOutcome::TooNarrow;
        return row;
    }
    std::vector<WrapSlot> slots;
    if (col.obstacles.empty()) {
        slots.push_back({left, right});
    } else {
        // A slot narrower than two em of the base size (12 pt at least) would hold a word or two.
        const double minWidth = std::max(2 * p.baseChar.fontSize, 12.0);
        // The band is the row's assumed height h starting at the current y.
        slots = bandSlots(left, right, state.y, state.y + h, col.obstacles, minWidth);
        if (slots.empty()) {
            row.outcome = RowOutcome::Blocked;
            return row;
        }
        // Reversed so slot 0 is where right-to-left reading starts.
        if (rtl) std::reverse(slots.begin(), slots.end());
    }
    const SlotLayout layout =
        col.obstacles.empty() && slots.size() == 1 ? SlotLayout::Single : SlotLayout::Obstructed;
    int at = offset;
    int k = lineNumber;
    for (std::size_t s = 0; s < slots.size(); ++s) {
        // Stops once the text is used up, unless an empty line is due after a final break or this
        // is the paragraph's first line, so an empty paragraph still gets one line.
        if (at >= p.len && !(emptyLineDue || (at == offset && k == 0))) break;
        // With no text left this stands for an empty line at the paragraph end.
        ComposedLine composed{p.len, false};
        if (at < p.len) {
            const double slotWidth = layout == SlotLayout::Single ? availableWidth(p, k, col.width)
                                                                  : slots[s].right - slots[s].left;
            composed = composer.nextLine(at, k, col.width, slotWidth, layout);
        }
        auto content = caches_.content.get(registry_, p, at, composed.end,
                                           composed.hyphenated ? LineHyphen::Yes : LineHyphen::No);
        row.lines.push_back(
            {content, static_cast<int>(s), k, slots[s].left, slots[s].right, lineGeometry(p, k)});
        const bool hadBreak = content->breakChar.has_value();
        // A break character at the very end leaves an empty line still to place.
        emptyLineDue = hadBreak && composed.end >= p.len;
        at = composed.end;
        ++k;
        if (hadBreak) break;
    }
    double ascent = 0, descent = 0, gap = 0;
    for (const RowLine& line : row.lines) {
        ascent = std::max(ascent, line.content->ascent);
        descent = std::max(descent, line.content->descent);
        gap = std::max(gap, line.content->lineGap);
    }
    row.height = lineHeight(ascent, descent, gap, p.props.lineSpacing);
    // The baseline sits descent above the row's bottom.
    row.baseline = state.y + row.height - descent;
    row.descent = descent;
    // 5. Snap the baseline down to the next line of the publication's baseline grid.
    const model::BaselineGrid& grid = publication_.setup.baselineGrid;
    const auto& pageY = frames_[static_cast<std::size_t>(columns_[state.col].frame)].pageY;
    if (grid.enabled && grid.increment > 0 && p.props.alignToBaselineGrid && pageY) {
        const double b = *pageY + row.baseline;
        // For example pageY 100 and baseline 21 give b 121; with start 36 and increment 12, (121 -
        // 36) / 12 = 7.08 rounds up to 8, the grid line is 132 and the row grows by 11. The small
        // epsilon keeps a baseline already on a grid line, 120 here, from moving a whole
        // increment.
        const double n = std::ceil((b - grid.start) / grid.increment - 1e-6);
        const double gridLine = grid.start + std::max(0.0, n) * grid.increment;
        if (gridLine > b) {
            row.baseline += gridLine - b;
            row.height += gridLine - b;
        }
    }
    return row;
}

std::shared_ptr<const Placement> Flow::place(int d, FlowState state, Overrides& overrides) {
    auto made = std::make_shared<Placement>();
    Placement& result = *made;
    result.start = state;
    // nextColumn has no effect at the top of a column, where moving would gain nothing.
    if (overrides.nextColumn && !state.atTop) moveToNextColumn(state);
    result.startedAtTop = state.atTop;
    // Out of columns: an empty, incomplete placement that run reports as overflow.
    if (state.col >= columnCount()) {
        result.state = state;
        return made;
    }
    const FrameInput& firstFrame = frames_[static_cast<std::size_t>(columns_[state.col].frame)];
    // Fields come from the frame the paragraph starts in.
    const auto prep = prepared(d, firstFrame.fields);
    // Memo lookups use the state before the nextColumn move, as remember stores it.
    if (auto reused = reusable(prep.get(), result.start, overrides)) {
        remember(prep, overrides, reused);
        return reused;
    }
    if (auto moved = shifted(prep.get(), result.start, overrides)) {
        remember(prep, overrides, moved);
        return moved;
    }
    const PreparedParagraph& p = *prep;
    // spaceBefore is dropped at the top of a column.
    if (!state.atTop) state.y += p.props.spaceBefore;
    ParagraphComposer composer(registry_, p, &caches_.compose);
    const TextFlow direction = (p.baseLevel & 1) ? TextFlow::RightToLeft : TextFlow::LeftToRight;
    const TabSettings tabs = tabSettings(p);

    int offset = 0;
    int placed = 0;
    bool emptyLineDue = false;
    bool breakApplied = false;
    double previousHeight = 0;
    for (int rows = 0; rows < kMaxRows; ++rows) {
        // placed > 0 keeps an empty paragraph going until its one line is placed.
        if (placed > 0 && offset >= p.len && !emptyLineDue) {
            result.complete = true;
            break;
        }
        if (state.col >= columnCount()) break;
        // A widow break applies once and only below other text; at the top of a column it would
        // just leave an empty column.
        if (overrides.breakBeforeLine && *overrides.breakBeforeLine == placed && !breakApplied &&
            !state.atTop) {
            breakApplied = true;
            moveToNextColumn(state);
            composer.discardPlan();
            continue;
        }
        const ColumnSlot& col = *columns_[state.col].slot;
        // The first row assumes the paragraph's pitch; later rows assume the previous row's height
        // for the obstacle band.
        const double h = placed == 0 ? p.pitch : previousHeight;
        Row row = composeRow(p, composer, state, h, offset, placed, emptyLineDue);
        // A row taller than the band it was composed for may meet other obstacles, so it is
        // composed again over its real height.
        if (row.outcome == RowOutcome::Fits && !col.obstacles.empty() && row.height > h + kFitSlack)
            row = composeRow(p, composer, state, row.height, offset, placed, emptyLineDue);
        if (row.outcome == RowOutcome::Blocked) {
            const auto free = nextFreeY(state.y, h, col.obstacles);
            // Jumps below the obstacle when a row of height h still fits there; the slack keeps
            // the next band from touching the obstacle's edge.
            if (free && *free > state.y && *free + h <= col.y + col.height + kFitSlack)
                state.y = *free + kFitSlack;
            else
                moveToNextColumn(state);
            continue;
        }
        // A row that does not fit in the rest of the column goes to the next one, so a line never
        // hangs below the column.
        if (row.outcome == RowOutcome::TooNarrow || row.lines.empty() ||
            state.y + row.height > col.y + col.height + kFitSlack) {
            moveToNextColumn(state);
            continue;
        }
        // Emit the row's lines.
        const int column = state.col;
        const ChainColumn& chainColumn = columns_[column];
        for (const RowLine& rl : row.lines) {
            const LineContent& content = *rl.content;
            LineParams params;
            params.para = d;
            params.column = chainColumn.local;
            params.slot = rl.slot;
            params.left = rl.left;
            params.right = rl.right;
            params.top = state.y;
            params.height = row.height;
            params.baseline = row.baseline;
            params.direction = direction;
            // The last line of the paragraph, or one ending in a break, takes the last-line
            // alignment.
            const bool last = content.end >= p.len || content.breakChar.has_value();
            params.align =
                resolvedAlignment(p.props, direction, last ? LastLine::Yes : LastLine::No);
            params.pen0 = rl.geometry.pen0;
            params.tabs = tabs;
            const bool first = rl.lineNumber == 0;
            if (first) {
                params.marker = markerPlacement(p, rl.geometry, rl.left, rl.right, direction);
                params.dropCap = dropCapPlacement(p, rl.left, rl.right, row.baseline, direction);
            }
            // Positions go in as whole 1/10,000 pt units, so lines placed at the same rounded spot
            // in the same paragraph, column and slot share one assembled layout.
            const LineKey key{p.id,
                              content.start,
                              content.end,
                              content.hyphenated ? 1 : 0,
                              d,
                              chainColumn.local,
                              rl.slot,
                              static_cast<int>(params.align),
                              first ? 1 : 0,
                              keyLength(rl.left),
                              keyLength(rl.right),
                              keyLength(state.y),
                              keyLength(row.height),
                              keyLength(row.baseline),
                              keyLength(params.pen0)};
            auto line = caches_.lines.getOrCompute(key, [&] {
                return std::make_shared<const LineLayout>(
                    assembleLine(registry_, p, content, params));
            });
            result.lines.push_back({line, column, content.breakChar});
            emptyLineDue = content.breakChar.has_value() && content.end >= p.len;
            offset = content.end;
            ++placed;
        }
        previousHeight = row.height;
        state.y += row.height;
        state.atTop = false;
        const auto lastBreak = row.lines.back().content->breakChar;
        // After a column break the composer's plan no longer matches the new column width, so it
        // is dropped.
        if (lastBreak == model::COLUMN_BREAK) {
            moveToNextColumn(state);
            composer.discardPlan();
        } else if (lastBreak == model::FRAME_BREAK) {
            const int frame = columns_[column].frame;
            // A frame break skips every remaining column of the current frame.
            while (state.col < columnCount() && columns_[state.col].frame == frame)
                moveToNextColumn(state);
            composer.discardPlan();
        }
    }
    // spaceAfter is added only when the paragraph ended in this chain.
    if (result.complete) state.y += p.props.spaceAfter;
    result.end = offset;
    result.state = state;
    remember(prep, overrides, made);
    return made;
}

std::optional<std::string> Flow::keepOverride(const Placement& placement,
                                              const model::ParagraphAttributes& props) const {
    // 1. Keep lines together: the whole paragraph to the next column.
    // 2. Too few lines in the first column (orphans): the same.
    // 3. Too few lines in the last column (widows): pull lines over from the column before when
    //    it keeps enough of them, else move the whole paragraph.
    const auto& lines = placement.lines;
    // A paragraph inside one column needs no keep rule.
    if (lines.empty() || lines.front().col == lines.back().col) return std::nullopt;
    // An explicit column or frame break wins over every keep rule.
    for (const PlacedLine& line : lines)
        if (line.breakChar == model::COLUMN_BREAK || line.breakChar == model::FRAME_BREAK)
            return std::nullopt;
    const bool top = placement.startedAtTop;
    if (props.keepLinesTogether && !top) return "next";
    const auto inColumn = [&](int col) {
        return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                              [&](const PlacedLine& l) { return l.col == col; }));
    };
    if (props.orphans > 1 && inColumn(lines.front().col) < props.orphans && !top) return "next";
    const int lastCol = lines.back().col;
    const int w = inColumn(lastCol);
    // For example widows 3 with one line in the last column: give is 2 and the break moves before
    // line e - 2, if the column before still keeps max(1, orphans) lines; otherwise the whole
    // paragraph moves, unless it started at a column top.
    if (props.widows > 1 && w < props.widows) {
        const int e =
            static_cast<int>(std::find_if(lines.begin(), lines.end(),
                                          [&](const PlacedLine& l) { return l.col == lastCol; }) -
                             lines.begin());
        const int give = props.widows - w;
        const int r = e - give;
        const int before = lines[static_cast<std::size_t>(e - 1)].col;
        if (r >= 1 && inColumn(before) - give >= std::max(1, props.orphans))
            return "break:" + std::to_string(r);
        if (!top) return "next";
    }
    return std::nullopt;
}

StoryFlow Flow::run() {
    // 1. Start at the top of the first column with a budget of placements against keep loops.
    // 2. Place each paragraph, retrying it with keep overrides and pulling a keep-with-next
    //    paragraph along to the column its successor starts in.
    // 3. Hand each line to its frame; align columns vertically; record positions and overflow.
    StoryFlow flow;
    const int n = static_cast<int>(paragraphs_.size());
    std::vector<std::shared_ptr<const Placement>> placements;
    std::vector<Overrides> overrides(static_cast<std::size_t>(n));
    std::vector<bool> keepTried(static_cast<std::size_t>(n), false);
    FlowState state;
    if (!columns_.empty()) state.y = columns_.front().slot->y;
    std::optional<model::TextPosition> overflow;
    // Caps placements against keep loops: ten paragraphs allow 80 place calls before the rest
    // counts as overflow.
    int budget = 6 * n + 20;
    int d = 0;
    while (d < n) {
        if (budget-- <= 0) {
            overflow = model::TextPosition{d, 0};
            break;
        }
        if (state.col >= columnCount()) {
            overflow = model::TextPosition{d, 0};
            break;
        }
        Overrides& ov = overrides[static_cast<std::size_t>(d)];
        const auto placed = place(d, state, ov);
        const Placement& placement = *placed;
        if (placement.complete) {
            const auto& props = paragraphs_[static_cast<std::size_t>(d)]->input.props;
            // Each keep answer is tried once; if the retry still breaks a rule the placement
            // stands.
            if (auto keep = keepOverride(placement, props); keep && !ov.tried.contains(*keep)) {
                ov.tried.insert(*keep);
                if (*keep == "next")
                    ov.nextColumn = true;
                else
                    ov.breakBeforeLine = std::stoi(keep->substr(6));
                continue;
            }
            // Keep-with-next: when this paragraph starts in another column than the previous one
            // ended, the previous paragraph is placed again from its own start with nextColumn
            // set; keepTried allows that once per paragraph.
            if (d > 0 && !placements.empty() && !keepTried[static_cast<std::size_t>(d - 1)]) {
                const Placement& prev = *placements.back();
                const auto& prevProps = paragraphs_[static_cast<std::size_t>(d - 1)]->input.props;
                if (prevProps.keepWithNext && !prev.lines.empty() && !placement.lines.empty() &&
                    placement.lines.front().col != prev.lines.back().col && !prev.startedAtTop) {
                    keepTried[static_cast<std::size_t>(d - 1)] = true;
                    overrides[static_cast<std::size_t>(d - 1)].nextColumn = true;
                    state = prev.start;
                    placements.pop_back();
                    --d;
                    continue;
                }
            }
        }
        state = placement.state;
        const bool complete = placement.complete;
        const int end = placement.end;
        placements.push_back(placed);
        // Lines placed before the overflow are kept; overflow records where the text stopped.
        if (!complete) {
            overflow = model::TextPosition{d, end};
            break;
        }
        ++d;
    }

    flow.frames.resize(frames_.size());
    for (std::size_t f = 0; f < frames_.size(); ++f) {
        FrameLayout& layout = flow.frames[f];
        layout.frameId = frames_[f].frameId;
        layout.storyId = frames_[f].storyId;
        layout.pageId = frames_[f].pageId;
        for (const ColumnSlot& c : frames_[f].columns)
            layout.columns.push_back({c.x, c.y, c.width, c.height});
    }
    // Lines are appended in placement order, which is reading order within each frame.
    for (const auto& placement : placements)
        for (const PlacedLine& line : placement->lines)
            flow.frames[static_cast<std::size_t>(columns_[line.col].frame)].lines.push_back(
                line.line);

    model::TextPosition previousEnd{0, 0};
    for (std::size_t f = 0; f < frames_.size(); ++f) {
        FrameLayout& layout = flow.frames[f];
        const FrameInput& input = frames_[f];
        const auto* data = input.frame ? input.frame->as<model::TextFrameData>() : nullptr;
        const bool hasObstacles =
            std::any_of(input.columns.begin(), input.columns.end(),
                        [](const ColumnSlot& c) { return !c.obstacles.empty(); });
        // Vertical alignment is skipped for frames with obstacles, whose wrapping depended on
        // where the lines sit.
        if (data && data->verticalAlign != model::VerticalAlign::Top && !hasObstacles) {
            for (std::size_t c = 0; c < layout.columns.size(); ++c) {
                // -1 marks a column with no lines, which is left where it is.
                double bottom = -1;
                for (const LineLayout& line : layout.lines)
                    if (line.column == static_cast<int>(c))
                        bottom = std::max(bottom, line.top + line.height);
                if (bottom < 0) continue;
                const double free = input.innerHeight - (bottom - layout.columns[c].y);
                if (free <= 0) continue;
                const double dy =
                    data->verticalAlign == model::VerticalAlign::Middle ? free / 2 : free;
                for (std::size_t i = 0; i < layout.lines.size(); ++i) {
                    if (layout.lines[i].column != static_cast<int>(c)) continue;
                    LineLayout moved = layout.lines[i];
                    moveLine(moved, dy);
                    layout.lines.replace(i, std::make_shared<const LineLayout>(std::move(moved)));
                }
            }
        }
        for (const LineLayout& line : layout.lines) {
            const double top = layout.columns[static_cast<std::size_t>(line.column)].y;
            layout.contentHeight = std::max(layout.contentHeight, line.top + line.height - top);
        }
        // An empty frame starts and ends where the frame before ended, so positions run on without
        // gaps.
        if (layout.lines.empty()) {
            layout.start = layout.end = previousEnd;
        } else {
            layout.start = {layout.lines.front().para, layout.lines.front().start};
            layout.end = {layout.lines.back().para, layout.lines.back().end};
        }
        previousEnd = layout.end;
    }
    // Replaces the chain's old memo, which this flow no longer reads.
    caches_.placements.set(memoKey_, std::move(memo_));
    flow.overflow = overflow.has_value();
    if (overflow) flow.overflowAt = *overflow;
    // Only the chain's last frame carries the overflow flag.
    if (!flow.frames.empty()) flow.frames.back().overflow = flow.overflow;
    return flow;
}

} // namespace

std::size_t LineKeyHash::operator()(const LineKey& k) const {
    // Packs two 32-bit fields into one 64-bit word so hashWords sees every field.
    const auto pair = [](std::int32_t a, std::int32_t b) {
        return (std::uint64_t{static_cast<std::uint32_t>(a)} << 32) | static_cast<std::uint32_t>(b);
    };
    return hashWords({k.paragraph, pair(k.start, k.end), pair(k.hyphenated, k.para),
                      pair(k.column, k.slot), pair(k.align, k.first),
                      static_cast<std::uint64_t>(k.left), static_cast<std::uint64_t>(k.right),
                      static_cast<std::uint64_t>(k.top), static_cast<std::uint64_t>(k.height),
                      static_cast<std::uint64_t>(k.baseline), static_cast<std::uint64_t>(k.pen0)});
}

// For example a frame 300 wide with insets 10 and 10, two columns and gutter 12: inner width 280,
// column width (280 - 12) / 2 = 134, columns at x 10 and 156. Every column gets the same
// obstacles.
std::vector<ColumnSlot> frameColumns(const model::Item& frame,
                                     const std::vector<WrapObstacle>& obstacles) {
    std::vector<ColumnSlot> columns;
    const auto* data = frame.as<model::TextFrameData>();
    if (!data) return columns;
    const model::Insets& in = data->insets;
    const double innerWidth = std::max(0.0, frame.width - in.left - in.right);
    const double innerHeight = data->autoFit == model::AutoFit::Grow
                                   ? kUnboundedHeight
                                   : std::max(0.0, frame.height - in.top - in.bottom);
    // A count of zero or below is treated as one column, whose gutter is ignored.
    const int n = std::max(1, data->columns.count);
    const double gutter = n > 1 ? data->columns.gutter : 0;
    const double width = std::max(0.0, (innerWidth - gutter * (n - 1)) / n);
    for (int i = 0; i < n; ++i)
        columns.push_back({in.left + i * (width + gutter), in.top, width, innerHeight, obstacles});
    return columns;
}

StoryFlow flowStory(const HbFontRegistry& registry, const model::Publication& publication,
                    const model::Story& story, const std::vector<FrameInput>& frames, double scale,
                    FlowCaches& caches) {
    // The Flow lives only for this call; its prefetch thread ends before it returns.
    Flow flow(registry, publication, story, frames, scale, caches);
    return flow.run();
}

} // namespace pagora::text
