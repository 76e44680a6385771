#include "text/Caret.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "text/Itemize.h"

namespace pagora::text {
namespace {

using model::TextPosition;

// Boxes closer than this are one selection rectangle, so rounding in the glyph positions leaves
// no hairline gaps between neighbouring graphemes.
constexpr double kMergeGap = 0.01;
// The paragraph mark is a quarter of the line height wide, but never thinner than 3 pt so that it
// stays visible in small text.
constexpr double kParagraphMarkMinWidth = 3;
constexpr double kParagraphMarkLineShare = 0.25;

const model::Story* findStory(const model::Publication& document, std::string_view storyId) {
    const model::StoryPtr* story = document.stories.find(storyId);
    return story ? story->get() : nullptr;
}

const model::Paragraph* findParagraph(const model::Story* story, int para) {
    if (!story || para < 0 || static_cast<std::size_t>(para) >= story->paragraphs.size())
        return nullptr;
    return story->paragraphs[static_cast<std::size_t>(para)].get();
}

// The code unit at an offset of the paragraph's text, or 0 outside it. Walks the runs instead of
// joining them, so asking for a few characters near a line end copies nothing.
char16_t charAt(const model::Paragraph* paragraph, int offset) {
    if (!paragraph || offset < 0) return 0;
    std::size_t at = static_cast<std::size_t>(offset);
    for (const model::Run& run : paragraph->runs) {
        if (at < run.text.size()) return run.text[at];
        at -= run.text.size();
    }
    return 0;
}

int lengthOf(const model::Paragraph* paragraph) {
    return paragraph ? model::paragraphLength(*paragraph) : 0;
}

bool isForcedBreak(char16_t c) {
    return c == model::LINE_BREAK || c == model::COLUMN_BREAK || c == model::FRAME_BREAK;
}

bool isTrailingSpace(char16_t c) {
    return c != 0 && isWhiteSpace(c);
}

int compare(TextPosition a, TextPosition b) {
    return model::comparePositions(a, b);
}

// Distance from v to the interval [low, high]; 0 inside.
double distanceTo(double v, double low, double high) {
    if (v < low) return low - v;
    if (v > high) return v - high;
    return 0;
}

// Keeps a caret that reached the line's end on this line instead of the next one:
// 1. A line ending with a forced break puts the caret before the break character.
// 2. A line that wraps (not the paragraph's last) puts it before its trailing white space, but
//    not before the line's first character.
int adjustLineEnd(const LineLayout& line, const model::Paragraph* paragraph, int offset) {
    if (offset != line.end || line.start >= line.end) return offset;
    if (isForcedBreak(charAt(paragraph, line.end - 1))) return line.end - 1;
    if (line.end >= lengthOf(paragraph)) return offset;
    int result = line.end;
    while (result > line.start + 1 && isTrailingSpace(charAt(paragraph, result - 1)))
        --result;
    return result;
}

// The offset nearest to a frame-local x on the line:
// 1. A line without grapheme boxes gives its start.
// 2. Inside a box, its logical-start half gives the box's start and the other half its end.
// 3. Otherwise the nearest logical box edge wins (the first on a tie).
// 4. The end adjustment keeps the caret on this line.
int offsetAtX(const LineLayout& line, const model::Paragraph* paragraph, double x) {
    if (line.graphemes.empty()) return line.start;
    std::optional<int> result;
    for (const GraphemeBox& box : line.graphemes) {
        if (x < box.left || x > box.right) continue;
        const double middle = (box.left + box.right) / 2;
        const bool startHalf = box.rtl ? x > middle : x < middle;
        result = startHalf ? box.start : box.end;
        break;
    }
    if (!result) {
        double best = std::numeric_limits<double>::infinity();
        for (const GraphemeBox& box : line.graphemes) {
            const double startEdge = box.rtl ? box.right : box.left;
            const double endEdge = box.rtl ? box.left : box.right;
            if (const double d = std::abs(x - startEdge); d < best) {
                best = d;
                result = box.start;
            }
            if (const double d = std::abs(x - endEdge); d < best) {
                best = d;
                result = box.end;
            }
        }
    }
    return adjustLineEnd(line, paragraph, *result);
}

double caretX(const LineLayout& line, int offset) {
    const std::vector<CaretStop> stops = caretStops(line);
    if (stops.empty()) return line.x;
    const CaretStop* below = nullptr;
    for (const CaretStop& stop : stops) {
        if (stop.offset == offset) return stop.x;
        if (stop.offset < offset && (!below || stop.offset > below->offset)) below = &stop;
    }
    return below ? below->x : stops.front().x;
}

TextFlow directionAt(const LineLayout& line, int offset) {
    for (const GraphemeBox& box : line.graphemes)
        if (box.start == offset) return box.rtl ? TextFlow::RightToLeft : TextFlow::LeftToRight;
    for (const GraphemeBox& box : line.graphemes)
        if (box.end == offset) return box.rtl ? TextFlow::RightToLeft : TextFlow::LeftToRight;
    return line.direction;
}

// The line among `candidates` nearest to x horizontally, the first on a tie.
const LineLayout* nearestInX(const std::vector<const LineLayout*>& candidates, double x) {
    const LineLayout* best = nullptr;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (const LineLayout* line : candidates) {
        const double d = distanceTo(x, line->x, line->x + line->width);
        if (d < bestDistance) {
            bestDistance = d;
            best = line;
        }
    }
    return best;
}

} // namespace

std::vector<StoryLine> storyLines(const LayoutResult& layout, std::string_view storyId) {
    std::vector<StoryLine> lines;
    const auto story = layout.stories.find(storyId);
    if (story == layout.stories.end()) return lines;
    for (const std::string& key : story->second.frameIds) {
        const FrameLayout* frame = getFrameLayout(layout, key);
        if (!frame) continue;
        for (const LineLayout& line : frame->lines)
            lines.push_back({key, frame, &line});
    }
    return lines;
}

const StoryLine* lineOf(const std::vector<StoryLine>& lines, TextPosition position) {
    const StoryLine* endingHere = nullptr;
    for (const StoryLine& entry : lines) {
        const LineLayout& line = *entry.line;
        if (line.para != position.para) continue;
        if (line.start <= position.offset && position.offset < line.end) return &entry;
        if (line.end == position.offset) endingHere = &entry;
    }
    return endingHere;
}

std::optional<CaretInfo> caretInfo(const LayoutResult& layout, const model::Publication&,
                                   std::string_view storyId, TextPosition position) {
    const std::vector<StoryLine> lines = storyLines(layout, storyId);
    const StoryLine* entry = lineOf(lines, position);
    if (!entry) return std::nullopt;
    const LineLayout& line = *entry->line;
    return CaretInfo{std::string(entry->frameKey), caretX(line, position.offset),
                     line.baseline - line.ascent, line.ascent + line.descent,
                     directionAt(line, position.offset)};
}

// 1. A frame without lines gives its start.
// 2. The column nearest to x among the columns holding lines (all lines when none does).
// 3. The lines whose band holds y, else the nearest line vertically with every line of its top.
// 4. Among them the line nearest to x, whose offset at x is the result.
TextPosition hitTest(const FrameLayout& frameLayout, double x, double y,
                     const model::Publication& document) {
    if (frameLayout.lines.empty()) return frameLayout.start;

    std::optional<int> column;
    double columnDistance = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < frameLayout.columns.size(); ++i) {
        const int index = static_cast<int>(i);
        const bool holdsLines =
            std::any_of(frameLayout.lines.begin(), frameLayout.lines.end(),
                        [&](const LineLayout& line) { return line.column == index; });
        if (!holdsLines) continue;
        const ColumnRect& rect = frameLayout.columns[i];
        if (const double d = distanceTo(x, rect.x, rect.x + rect.width); d < columnDistance) {
            columnDistance = d;
            column = index;
        }
    }
    std::vector<const LineLayout*> candidates;
    for (const LineLayout& line : frameLayout.lines)
        if (!column || line.column == *column) candidates.push_back(&line);

    std::vector<const LineLayout*> inBand;
    for (const LineLayout* line : candidates)
        if (y >= line->top && y < line->top + line->height) inBand.push_back(line);
    if (inBand.empty()) {
        const LineLayout* nearest = nullptr;
        double best = std::numeric_limits<double>::infinity();
        for (const LineLayout* line : candidates) {
            const double d = distanceTo(y, line->top, line->top + line->height);
            if (d < best) {
                best = d;
                nearest = line;
            }
        }
        for (const LineLayout* line : candidates)
            if (line->top == nearest->top) inBand.push_back(line);
    }

    const LineLayout& line = *nearestInX(inBand, x);
    const model::Paragraph* paragraph =
        findParagraph(findStory(document, frameLayout.storyId), line.para);
    return {line.para, offsetAtX(line, paragraph, x)};
}

// 1. Order the positions; nothing for an empty selection or a missing story.
// 2. On every line the selection touches, collect the grapheme boxes lying inside it.
// 3. On a paragraph's last line that the selection runs past, add a box for the paragraph mark.
// 4. Merge touching boxes into rectangles of the line's height.
// 5. Group the rectangles by frame key in the order met.
std::vector<FrameSelection> selectionRects(const LayoutResult& layout,
                                           const model::Publication& document,
                                           std::string_view storyId, TextPosition anchor,
                                           TextPosition focus) {
    std::vector<FrameSelection> result;
    const auto [start, end] = model::orderPositions(anchor, focus);
    const model::Story* story = findStory(document, storyId);
    if (start == end || !story) return result;
    const std::vector<StoryLine> lines = storyLines(layout, storyId);

    struct Span {
        double left;
        double right;
    };
    std::vector<Span> spans;
    for (const StoryLine& entry : lines) {
        const LineLayout& line = *entry.line;
        if (line.start < line.end && compare({line.para, line.end}, start) < 0) continue;
        if (compare({line.para, line.start}, end) >= 0) continue;

        spans.clear();
        double leftmost = std::numeric_limits<double>::infinity();
        double rightmost = -std::numeric_limits<double>::infinity();
        for (const GraphemeBox& box : line.graphemes) {
            leftmost = std::min(leftmost, box.left);
            rightmost = std::max(rightmost, box.right);
            if (compare({line.para, box.start}, start) >= 0 &&
                compare({line.para, box.end}, end) <= 0)
                spans.push_back({box.left, box.right});
        }

        const model::Paragraph* paragraph = findParagraph(story, line.para);
        const int length = lengthOf(paragraph);
        const TextPosition paragraphEnd{line.para, length};
        if (line.end >= length && !isForcedBreak(charAt(paragraph, length - 1)) &&
            compare(end, paragraphEnd) > 0 && compare(start, paragraphEnd) <= 0) {
            // The mark stands where the paragraph's text ends visually: after the last glyph or
            // caret stop of a left-to-right line, before the first one of a right-to-left line.
            const double width =
                std::max(kParagraphMarkMinWidth, line.height * kParagraphMarkLineShare);
            const std::vector<CaretStop> stops = caretStops(line);
            if (line.direction == TextFlow::RightToLeft) {
                double edge =
                    std::min(leftmost, stops.empty() ? std::numeric_limits<double>::infinity()
                                                     : stops.back().x);
                if (!std::isfinite(edge)) edge = line.x + line.width;
                spans.push_back({edge - width, edge});
            } else {
                double edge =
                    std::max(rightmost, stops.empty() ? -std::numeric_limits<double>::infinity()
                                                      : stops.back().x);
                if (!std::isfinite(edge)) edge = line.x;
                spans.push_back({edge, edge + width});
            }
        }
        if (spans.empty()) continue;

        std::sort(spans.begin(), spans.end(),
                  [](const Span& a, const Span& b) { return a.left < b.left; });
        FrameSelection* target = nullptr;
        for (FrameSelection& selection : result)
            if (selection.frameId == entry.frameKey) target = &selection;
        Span current = spans.front();
        auto flush = [&](const Span& span) {
            if (span.right - span.left <= 0) return;
            if (!target)
                target = &result.emplace_back(FrameSelection{std::string(entry.frameKey), {}});
            target->rects.push_back({span.left, line.top, span.right - span.left, line.height});
        };
        for (std::size_t i = 1; i < spans.size(); ++i) {
            if (spans[i].left <= current.right + kMergeGap) {
                current.right = std::max(current.right, spans[i].right);
            } else {
                flush(current);
                current = spans[i];
            }
        }
        flush(current);
    }
    return result;
}

// 1. Unchanged when no line holds the position.
// 2. x is the preferred x, else the caret's x.
// 3. Visual rows: consecutive lines of one frame, column and top (the slots of a wrapped line).
// 4. The row `direction` steps away; beyond the first or last row lie the story's ends.
// 5. In that row the line nearest to x gives the offset at x.
TextPosition moveVertical(const LayoutResult& layout, const model::Publication& document,
                          std::string_view storyId, TextPosition position, int direction,
                          std::optional<double> preferredX) {
    const std::vector<StoryLine> lines = storyLines(layout, storyId);
    const StoryLine* entry = lineOf(lines, position);
    if (!entry) return position;
    const double x = preferredX ? *preferredX : caretX(*entry->line, position.offset);

    // Row starts as indices into `lines`; row r spans [rowStarts[r], rowStarts[r + 1]).
    std::vector<std::size_t> rowStarts;
    std::size_t currentRow = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const LineLayout& line = *lines[i].line;
        const bool sameRow = i > 0 && lines[i - 1].frameKey == lines[i].frameKey &&
                             lines[i - 1].line->column == line.column &&
                             lines[i - 1].line->top == line.top;
        if (!sameRow) rowStarts.push_back(i);
        if (&lines[i] == entry) currentRow = rowStarts.size() - 1;
    }
    rowStarts.push_back(lines.size());
    const long rowCount = static_cast<long>(rowStarts.size()) - 1;

    const long target = static_cast<long>(currentRow) + direction;
    const model::Story* story = findStory(document, storyId);
    if (target < 0) return {0, 0};
    if (target >= rowCount) {
        if (story) return model::storyEnd(*story);
        const LineLayout& last = *lines.back().line;
        return {last.para, last.end};
    }
    std::vector<const LineLayout*> row;
    for (std::size_t i = rowStarts[static_cast<std::size_t>(target)];
         i < rowStarts[static_cast<std::size_t>(target) + 1]; ++i)
        row.push_back(lines[i].line);
    const LineLayout& line = *nearestInX(row, x);
    return {line.para, offsetAtX(line, findParagraph(story, line.para), x)};
}

TextPosition lineBoundary(const LayoutResult& layout, const model::Publication& document,
                          std::string_view storyId, TextPosition position, LineSide side) {
    const std::vector<StoryLine> lines = storyLines(layout, storyId);
    const StoryLine* entry = lineOf(lines, position);
    if (!entry) return position;
    const LineLayout& line = *entry->line;
    if (side == LineSide::Start) return {line.para, line.start};
    const model::Paragraph* paragraph = findParagraph(findStory(document, storyId), line.para);
    return {line.para, adjustLineEnd(line, paragraph, line.end)};
}

} // namespace pagora::text
