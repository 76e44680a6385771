/*
 * Decides where the lines of a prepared paragraph end, and measures candidate lines for that. The
 * width helpers measure a range without its trailing white space, break character and drop cap;
 * greedyBreak takes any such width function and keeps the last opportunity that fits.
 * ParagraphComposer::nextLine chooses between a whole-paragraph optimal plan and the greedy break.
 * It fetches the plan through ComposePlanCache when the paragraph is keyed, and keeps the plan and
 * a read index between calls, so each line must start where the previous planned line ended.
 * lineGeometry supplies the indents behind both the available width and the tab pen origin.
 */
#include "text/Compose.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "model/Utf.h"

namespace pagora::text {

namespace {

// Widths within this of the available width still fit, so rounding in the prefix sums never
// pushes a word that fits exactly onto the next line.
constexpr double kFitTolerance = 1e-6;
// A tab stop closer than this to the pen does not count as being after it.
constexpr double kTabStopSlack = 0.01;
// The default tab width when the paragraph's is not positive, in points (half an inch).
constexpr double kFallbackTabWidth = 36;
// The gap between a list marker and the text of the first line, in base font sizes.
constexpr double kMarkerGapFactor = 0.25;

// Never moves b below a, so a range of nothing but white space shrinks to the empty range [a, a).
int trimTrailingWhiteSpace(const PreparedParagraph& p, int a, int b) {
    while (b > a && isWhiteSpace(p.text[static_cast<std::size_t>(b - 1)]))
        --b;
    return b;
}

} // namespace

// Example: "word", two spaces and a break character with a = 0, b = 7: the break character gives
// 6, and trimming the spaces gives 4.
int contentEnd(const PreparedParagraph& p, int a, int b) {
    // A forced break after trailing spaces must not let the spaces count: "word   <LINE_BREAK>"
    // is as wide as "word".
    if (b > a && isBreakChar(p.text[static_cast<std::size_t>(b - 1)])) --b;
    return trimTrailingWhiteSpace(p, a, b);
}

// Only a line starting inside the drop cap skips past it; every later line starts at or after its
// end and keeps a.
int contentStart(const PreparedParagraph& p, int a) {
    return p.dropCap && a < p.dropCap->end ? p.dropCap->end : a;
}

// The clamps keep 0 ≤ a ≤ b ≤ len. The min stops a drop cap reaching past b from reversing the
// range, so a line holding only part of it measures zero.
double plainWidth(const PreparedParagraph& p, int a, int b) {
    a = std::clamp(a, 0, p.len);
    b = std::clamp(b, a, p.len);
    a = std::min(contentStart(p, a), b);
    return p.width(a, contentEnd(p, a, b));
}

LineGeometry lineGeometry(const PreparedParagraph& p, int line) {
    const model::ParagraphAttributes& props = p.props;
    const double listIndent = props.list ? props.list->indent : 0;
    LineGeometry g;
    // Example: indentStart 0, firstLineIndent −18, list indent 18, marker width 6, font size 12.
    // markerOffset = max(0, −18) = 0 and start = max(18, 0 + 6 + 3) = 18, so the text keeps to the
    // list indent unless the marker and its gap are wider.
    if (line == 0 && props.list && p.marker) {
        g.markerOffset = std::max(0.0, props.indentStart + props.firstLineIndent);
        g.start =
            std::max(props.indentStart + listIndent,
                     g.markerOffset + p.marker->width + kMarkerGapFactor * p.baseChar.fontSize);
    } else if (line == 0) {
        g.start = props.indentStart + props.firstLineIndent;
    } else {
        g.start = props.indentStart + listIndent;
    }
    g.dropStart = g.start;
    // The drop cap widens the start indent only on the lines it spans; dropStart keeps the
    // position where it is drawn.
    if (p.dropCap && line < p.dropCap->lines) g.start += p.dropCap->width;
    g.end = props.indentEnd;
    // pen0 is relative to indentStart, so it includes the first-line indent, the list indent or
    // marker room, and the drop cap width.
    g.pen0 = g.start - props.indentStart;
    return g;
}

// Not clamped: indents wider than the column give a negative width.
double availableWidth(const PreparedParagraph& p, int line, double columnWidth) {
    const LineGeometry g = lineGeometry(p, line);
    return columnWidth - g.start - g.end;
}

TabLayout layoutTabs(std::span<const double> widths, std::span<const double> decimalOffsets,
                     double pen0, std::span<const model::TabStop> stops, double defaultTabWidth) {
    TabLayout layout;
    // With no chunks there are no starts either; tabAwareWidth always passes at least one chunk,
    // so its starts.back() has an element.
    if (widths.empty()) return layout;
    layout.starts.push_back(pen0);
    const double d = defaultTabWidth > 0 ? defaultTabWidth : kFallbackTabWidth;
    for (std::size_t i = 1; i < widths.size(); ++i) {
        // s is the end of the previous chunk. The first stop in list order lying more than the
        // slack past s is taken.
        const double s = layout.starts[i - 1] + widths[i - 1];
        const auto stop = std::find_if(stops.begin(), stops.end(), [&](const model::TabStop& t) {
            return t.position > s + kTabStopSlack;
        });
        TabGap gap;
        gap.from = s;
        double start = 0;
        if (stop != stops.end()) {
            gap.leader = stop->leader;
            switch (stop->align) {
            case model::TabAlign::End:
                start = stop->position - widths[i];
                break;
            case model::TabAlign::Center:
                start = stop->position - widths[i] / 2;
                break;
            case model::TabAlign::Decimal:
                start =
                    stop->position - (i < decimalOffsets.size() ? decimalOffsets[i] : widths[i]);
                break;
            case model::TabAlign::Start:
                start = stop->position;
                break;
            }
            // An aligned chunk that would begin before the previous chunk's end is pushed to that
            // end, so chunks never overlap and the gap can be zero.
            start = std::max(start, s);
        } else {
            // Example with d = 36: s = 40 gives floor(1.11) + 1 = 2, so 72. The 1e-6 bias makes an
            // s a rounding step below 36 count as 36, so it also goes to 72 rather than getting a
            // zero gap.
            start = (std::floor(s / d + 1e-6) + 1) * d;
        }
        gap.to = start;
        layout.gaps.push_back(std::move(gap));
        layout.starts.push_back(start);
    }
    return layout;
}

double tabAwareWidth(const PreparedParagraph& p, int a, int b, double pen0) {
    a = std::clamp(a, 0, p.len);
    b = std::clamp(b, a, p.len);
    a = std::min(contentStart(p, a), b);
    const std::u16string separator = model::utf8ToUtf16(p.decimalSep);
    std::vector<double> widths;
    std::vector<double> decimals;
    int chunkStart = a;
    // The loop runs up to i == b so that the last chunk is closed at b. Each tab ends a chunk and
    // counts in no chunk's width; only the last chunk is trimmed.
    for (int i = a; i <= b; ++i) {
        const bool last = i == b;
        if (!last && p.text[static_cast<std::size_t>(i)] != TAB) continue;
        const int chunkEnd = last ? trimTrailingWhiteSpace(p, chunkStart, b) : i;
        const double width = p.width(chunkStart, chunkEnd);
        double decimal = width;
        if (!separator.empty()) {
            const std::u16string_view chunk(p.text.data() + chunkStart,
                                            static_cast<std::size_t>(chunkEnd - chunkStart));
            // The decimal offset is the width up to the first occurrence of the separator. Without
            // one it is the whole width, which puts the chunk's end at a decimal stop.
            const std::size_t at = chunk.find(separator);
            if (at != std::u16string_view::npos)
                decimal = p.width(chunkStart, chunkStart + static_cast<int>(at));
        }
        widths.push_back(width);
        decimals.push_back(decimal);
        chunkStart = i + 1;
    }
    const TabLayout layout =
        layoutTabs(widths, decimals, pen0, p.props.tabStops, p.props.defaultTabWidth);
    return layout.starts.back() + widths.back() - pen0;
}

ComposedLine greedyBreak(const PreparedParagraph& p, int start, double available,
                         const WidthFunction& width, const HyphenWidthFunction& hyphenWidth) {
    // 1. Walk the opportunities after start while they fit, remembering the last; a fitting
    //    forced break is taken at once.
    // 2. Break at the remembered opportunity.
    // 3. None fits: cut the over-long word after the grapheme clusters that fit, at least one.
    start = std::clamp(start, 0, p.len);
    // A start at or past the end gives an empty, unhyphenated line ending at len.
    if (start >= p.len) return {p.len, false};
    // upper_bound requires breaks sorted by pos. It finds the first opportunity strictly after
    // start, so the search never yields an empty line ending at start.
    const auto first =
        std::upper_bound(p.breaks.begin(), p.breaks.end(), start,
                         [](int value, const BreakOpportunity& o) { return value < o.pos; });
    const BreakOpportunity* candidate = nullptr;
    for (auto it = first; it != p.breaks.end(); ++it) {
        const double w =
            width(start, it->pos) + (it->hyphen && hyphenWidth ? hyphenWidth(it->pos) : 0);
        // The walk stops at the first opportunity that does not fit; later ones are not tried.
        if (w > available + kFitTolerance) break;
        candidate = &*it;
        // A forced break that fits ends the line even when later opportunities would also fit.
        if (it->required) break;
    }
    if (candidate) return {std::min(candidate->pos, p.len), candidate->hyphen};

    // len + 1 acts as a sentinel: with no opportunity left, the cut may run to the paragraph end.
    const int nextOpportunity = first != p.breaks.end() ? first->pos : p.len + 1;
    auto nextBoundary = [&](int i) {
        ++i;
        while (i < p.len && !p.graphemes[static_cast<std::size_t>(i)])
            ++i;
        return std::min(i, p.len);
    };
    // The drop cap stays whole on the first line, and the line takes a cluster after it.
    int end = nextBoundary(contentStart(p, start));
    for (int next = nextBoundary(end); end < p.len; next = nextBoundary(end)) {
        // An end exactly at the next opportunity is allowed; only one beyond it is refused.
        if (next > nextOpportunity) break; // an opportunity would lie strictly inside
        if (width(start, next) > available + kFitTolerance) break;
        end = next;
    }
    return {end, false};
}

double lineHeight(double ascent, double descent, double lineGap,
                  const model::LineSpacing& spacing) {
    return linePitch(spacing, NominalMetrics{ascent, descent, lineGap});
}

ResolvedAlign resolvedAlignment(const model::ParagraphAttributes& props, TextFlow flow,
                                LastLine last) {
    const bool rtl = flow == TextFlow::RightToLeft;
    const ResolvedAlign startSide = rtl ? ResolvedAlign::Right : ResolvedAlign::Left;
    switch (props.align) {
    case model::ParagraphAlign::Left:
        return ResolvedAlign::Left;
    case model::ParagraphAlign::Right:
        return ResolvedAlign::Right;
    case model::ParagraphAlign::Center:
        return ResolvedAlign::Center;
    case model::ParagraphAlign::End:
        return rtl ? ResolvedAlign::Left : ResolvedAlign::Right;
    case model::ParagraphAlign::Justify:
        // Justify sets its last line flush with the start side; Start leaves the switch and gets
        // the same side below.
        return last == LastLine::Yes ? startSide : ResolvedAlign::Justify;
    case model::ParagraphAlign::JustifyAll:
        return ResolvedAlign::Justify;
    case model::ParagraphAlign::Start:
        break;
    }
    return startSide;
}

std::size_t ComposePlanCache::KeyHash::operator()(const Key& k) const {
    // Key equality compares doubles, under which −0 equals 0, so equal keys must also hash alike.
    return hashWords({k.paragraph, static_cast<std::uint32_t>(k.version),
                      std::bit_cast<std::uint64_t>(k.columnWidth + 0.0), // -0 hashes as 0
                      static_cast<std::uint32_t>(k.lineClass), static_cast<std::uint32_t>(k.start),
                      k.justify ? 1u : 0u});
}

ComposePlanCache::Plan
ComposePlanCache::get(const Key& key,
                      const std::function<std::optional<ComposerResult>()>& compose) {
    // compose runs only on a miss. Its result, including an empty optional for a failed
    // composition, is shared by every holder of the plan.
    return plans_.getOrCompute(
        key, [&] { return std::make_shared<const std::optional<ComposerResult>>(compose()); });
}

ParagraphComposer::ParagraphComposer(const HbFontRegistry& registry,
                                     const PreparedParagraph& paragraph, ComposePlanCache* cache)
    : registry_(registry), paragraph_(paragraph), cache_(cache) {}

double ParagraphComposer::hyphenWidthAt(int position) const {
    return hyphenWidth(registry_, paragraph_, position);
}

void ParagraphComposer::discardPlan() {
    plan_.reset();
    planNext_ = 0;
}

ComposedLine ParagraphComposer::nextLine(int start, int lineNumber, double columnWidth,
                                         double slotWidth, SlotLayout slots) {
    // 1. The optimal composer serves only an optimal paragraph without tabs in a single slot.
    // 2. Reuse the plan while the column width is the same and the line starts where the plan
    //    expects; otherwise compose a new plan (cached) from this line.
    // 3. Without a plan, or when it failed, break greedily in the slot.
    const PreparedParagraph& p = paragraph_;
    const auto hyphen = [this](int position) { return hyphenWidthAt(position); };
    const bool optimal =
        p.props.composer == model::Composer::Optimal && !p.hasTabs && slots == SlotLayout::Single;
    if (optimal) {
        // Reuse needs a successful plan with lines left, the exact same column width, and a start
        // equal to planStart_ for the first planned line, else to the previous planned line's end.
        const bool reusable = plan_ && plan_->has_value() && planWidth_ == columnWidth &&
                              planNext_ < (*plan_)->size() &&
                              start == (planNext_ == 0 ? planStart_ : (**plan_)[planNext_ - 1].end);
        if (!reusable) {
            const bool justify = p.props.align == model::ParagraphAlign::Justify ||
                                 p.props.align == model::ParagraphAlign::JustifyAll;
            // Plan line n is paragraph line first + n, so availableWidth sees the real line number
            // and with it the first-line, marker and drop-cap indents.
            const int first = lineNumber;
            auto compose = [&]() {
                OptimalOptions options;
                options.justify = justify;
                options.hyphenWidth = hyphen;
                return optimalBreaks(
                    p, start, [&](int n) { return availableWidth(p, first + n, columnWidth); },
                    options);
            };
            const int lineClass =
                std::min(lineNumber, std::max(1, p.dropCap ? p.dropCap->lines : 1));
            // Without a cache, or for an unkeyed paragraph, the plan is composed afresh and held
            // only by this composer.
            if (cache_ && p.keyed) {
                const ComposePlanCache::Key key{
                    p.id, registry_.version(), columnWidth, lineClass, start, justify};
                plan_ = cache_->get(key, compose);
            } else {
                plan_ = std::make_shared<const std::optional<ComposerResult>>(compose());
            }
            planWidth_ = columnWidth;
            planStart_ = start;
            planNext_ = 0;
        }
        // A failed or used-up plan falls through to the greedy break.
        if (plan_->has_value() && planNext_ < (*plan_)->size()) return (**plan_)[planNext_++];
    }
    if (p.hasTabs) {
        // Tab widths are laid out from this line's pen0. Unlike the optimal plan, which uses the
        // column width, the greedy break uses the slot width.
        const double pen0 = lineGeometry(p, lineNumber).pen0;
        return greedyBreak(
            p, start, slotWidth, [&](int a, int b) { return tabAwareWidth(p, a, b, pen0); },
            hyphen);
    }
    return greedyBreak(
        p, start, slotWidth, [&](int a, int b) { return plainWidth(p, a, b); }, hyphen);
}

} // namespace pagora::text
