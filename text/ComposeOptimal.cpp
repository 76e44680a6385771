// The optimal composer: boxes, glue and penalties with Knuth and Plass's total-fit line breaking.
#include <algorithm>
#include <cmath>
#include <limits>

#include "text/Compose.h"

namespace pagora::text {

namespace {

enum class ItemType : std::uint8_t { Box, Glue, Penalty };

struct ComposerItem {
    ItemType type = ItemType::Box;
    bool flagged = false; // a break that leaves a hyphen at the line's end
    bool hyphen = false;  // a hyphen break: the line shows a hyphen glyph it did not have
    int pos = 0;          // the break position the item belongs to
    double width = 0;
    double stretch = 0;
    double shrink = 0;
    double penalty = 0;
};

// Penalties of TeX's model: an infinite penalty forbids a break, its negation forces one.
constexpr double kInfinitePenalty = 10000;
// The cost of breaking at a hyphen, as TeX's \hyphenpenalty.
constexpr double kHyphenPenalty = 50;
// Added to each line's badness before squaring, as TeX's \linepenalty: fewer lines are better.
constexpr double kLinePenalty = 10;
// Line numbers whose widths are probed for differences; lines from here on are assumed to be as
// wide as the last probed line.
constexpr int kWidthProbe = 64;
// The glue that fills a paragraph's last line: so stretchable that any line may end there.
constexpr double kFillStretch = 1'000'000;
// Stretch of a break without a space (after a dash, between ideographs) when justifying, as a
// fraction of the base font size, so such lines can still be justified a little.
constexpr double kBreakStretchFactor = 0.1;
// Extra stretch per line of ragged text, in base font sizes: a ragged line may end this far from
// the edge before it counts as loose.
constexpr double kRaggedStretchFactor = 3;

struct Totals {
    double width = 0;
    double stretch = 0;
    double shrink = 0;
};

struct Node {
    int index = -1; // the item the line ends at; -1 for the paragraph start
    int line = 0;   // lines before this break
    int fitness = 1;
    Totals totals;
    double demerits = 0;
    bool flagged = false;    // the line ends in a hyphen (shown or in the text)
    bool hyphenated = false; // the line ends at a hyphen break
    int previous = -1;       // node index in the pool
};

// The items of the paragraph from `start`. Without `hyphens`, hyphen opportunities are no breaks:
// the box runs on through them to the next opportunity.
std::vector<ComposerItem> buildItems(const PreparedParagraph& p, int start,
                                     const OptimalOptions& options, bool hyphens) {
    std::vector<ComposerItem> items;
    const double fontSize = p.baseChar.fontSize;
    const auto first =
        std::upper_bound(p.breaks.begin(), p.breaks.end(), start,
                         [](int value, const BreakOpportunity& o) { return value < o.pos; });
    items.reserve(static_cast<std::size_t>(p.breaks.end() - first) * 2 + 3);
    int u = start;
    for (auto it = first; it != p.breaks.end(); ++it) {
        if (it->hyphen && !it->required && !hyphens) continue;
        const int pos = std::min(it->pos, p.len);
        const int from = std::min(contentStart(p, u), pos);
        const int e = contentEnd(p, from, pos);
        const double boxWidth = p.width(from, e);
        if (boxWidth > 0 || e > from)
            items.push_back({ItemType::Box, false, false, pos, boxWidth, 0, 0, 0});
        const double space = p.width(e, pos);
        if (it->required) {
            items.push_back({ItemType::Penalty, false, false, pos, 0, 0, 0, kInfinitePenalty});
            items.push_back({ItemType::Glue, false, false, pos, 0, kFillStretch, 0, 0});
            items.push_back({ItemType::Penalty, false, false, pos, 0, 0, 0, -kInfinitePenalty});
        } else if (it->hyphen) {
            const double hyphen = options.hyphenWidth ? options.hyphenWidth(pos) : 0;
            items.push_back({ItemType::Penalty, true, true, pos, hyphen, 0, 0, kHyphenPenalty});
        } else if (space > 0) {
            items.push_back({ItemType::Glue, false, false, pos, space,
                             options.justify ? space / 2 : 0, options.justify ? space / 3 : 0, 0});
        } else {
            // After a hyphen in the text the line ends in a hyphen as after a hyphen break, and
            // costs as much: it counts towards ladders of hyphens.
            const bool afterHyphen = options.explicitHyphens && e == pos && pos > 0 &&
                                     (p.text[static_cast<std::size_t>(pos - 1)] == u'-' ||
                                      p.text[static_cast<std::size_t>(pos - 1)] == u'\u2010');
            items.push_back({ItemType::Penalty, afterHyphen, false, pos, 0, 0, 0,
                             afterHyphen ? kHyphenPenalty : 0});
            items.push_back({ItemType::Glue, false, false, pos, 0,
                             options.justify ? kBreakStretchFactor * fontSize : 0, 0, 0});
        }
        u = pos;
    }
    return items;
}

int fitnessClass(double ratio) {
    if (ratio < -0.5) return 0;
    if (ratio <= 0.5) return 1;
    if (ratio <= 1) return 2;
    return 3;
}

// Line widths by line number: probed once per composition, so that the pass knows from which
// line on every line is as wide as the next (the "easy" line of Knuth and Plass). Breaks that end
// different lines before that one lead to different futures and are kept apart.
class LineWidths {
public:
    explicit LineWidths(const LineWidthFunction& lineWidth) : lineWidth_(lineWidth) {
        widths_.reserve(kWidthProbe + 1);
        for (int n = 0; n <= kWidthProbe; ++n)
            widths_.push_back(lineWidth(n));
        for (int n = kWidthProbe; n > 0; --n) {
            if (widths_[static_cast<std::size_t>(n - 1)] != widths_[static_cast<std::size_t>(n)]) {
                easyLine_ = n;
                break;
            }
        }
    }

    double operator()(int line) const {
        return line <= kWidthProbe ? widths_[static_cast<std::size_t>(line)] : lineWidth_(line);
    }

    // Lines from this number on all have the same width.
    int easyLine() const { return easyLine_; }

private:
    const LineWidthFunction& lineWidth_;
    std::vector<double> widths_;
    int easyLine_ = 0;
};

// One pass at tolerance `tolerance`; the breaks in order, or none when the active list empties.
//  1. Walk the items keeping running totals of width, stretch and shrink.
//  2. At each legal break, measure the line from every active node; drop nodes whose line is
//     overfull beyond shrinking (or every node at a forced break).
//  3. Of the feasible lines, keep the cheapest candidate per fitness class and per line class
//     (line numbers before the easy line are kept apart), and activate them after the break.
//  4. At the end, follow the cheapest node at the last item back to the start.
std::optional<ComposerResult> composePass(const std::vector<ComposerItem>& items,
                                          const LineWidths& widthOf, double extraStretch,
                                          double tolerance, const OptimalOptions& options) {
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    const int lastItem = static_cast<int>(items.size()) - 1;
    const int lineClasses = widthOf.easyLine() + 1;
    std::vector<Node> pool;
    pool.reserve(items.size() / 2 + 8);
    pool.push_back(Node{});
    std::vector<int> active{0};
    std::vector<int> survivors;
    // Candidates of the current break by line class and fitness class: slot 4 × class + fitness.
    std::vector<Node> best(static_cast<std::size_t>(4 * lineClasses));
    std::vector<char> have(best.size(), 0);
    Totals sum;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const ComposerItem& item = items[i];
        if (item.type == ItemType::Box) {
            sum.width += item.width;
            continue;
        }
        const bool isPenalty = item.type == ItemType::Penalty;
        const bool legal = isPenalty ? item.penalty < kInfinitePenalty
                                     : (i > 0 && items[i - 1].type == ItemType::Box);
        if (legal) {
            const bool forced = isPenalty && item.penalty <= -kInfinitePenalty;
            const bool final = static_cast<int>(i) == lastItem;
            const double pi = isPenalty ? item.penalty : 0;
            bool any = false;
            survivors.clear();
            for (const int a : active) {
                const Node& from = pool[static_cast<std::size_t>(a)];
                const double natural = sum.width - from.totals.width + (isPenalty ? item.width : 0);
                const double target = widthOf(from.line);
                double ratio = 0;
                if (natural < target) {
                    const double stretch = sum.stretch - from.totals.stretch + extraStretch;
                    ratio = stretch > 0 ? (target - natural) / stretch : kInfinity;
                } else if (natural > target) {
                    const double shrink = sum.shrink - from.totals.shrink;
                    ratio = shrink > 0 ? (target - natural) / shrink : -kInfinity;
                }
                if (!(ratio < -1 || forced)) survivors.push_back(a);
                if (ratio < -1 || ratio > tolerance) continue;
                const double magnitude = std::abs(ratio);
                const double badness = 100 * magnitude * magnitude * magnitude;
                double demerits = (kLinePenalty + badness) * (kLinePenalty + badness);
                if (pi >= 0)
                    demerits += pi * pi;
                else if (pi > -kInfinitePenalty)
                    demerits -= pi * pi;
                if (from.flagged) {
                    if (item.flagged) demerits += options.doubleHyphenDemerits;
                    if (final) demerits += options.finalHyphenDemerits;
                }
                const int fitness = fitnessClass(ratio);
                if (std::abs(fitness - from.fitness) > 1) demerits += options.fitnessDemerits;
                demerits += from.demerits;
                const int line = from.line + 1;
                const auto slot =
                    static_cast<std::size_t>(4 * std::min(line, lineClasses - 1) + fitness);
                if (!have[slot] || demerits < best[slot].demerits) {
                    have[slot] = 1;
                    any = true;
                    best[slot] = Node{static_cast<int>(i), line,        fitness, {}, demerits,
                                      item.flagged,        item.hyphen, a};
                }
            }
            active.swap(survivors);
            if (any) {
                // The next line starts after the glue and penalties that follow the break.
                Totals after = sum;
                for (std::size_t j = i; j < items.size(); ++j) {
                    const ComposerItem& next = items[j];
                    if (next.type == ItemType::Box) break;
                    if (j > i && next.type == ItemType::Penalty &&
                        next.penalty <= -kInfinitePenalty)
                        break;
                    if (next.type == ItemType::Glue) {
                        after.width += next.width;
                        after.stretch += next.stretch;
                        after.shrink += next.shrink;
                    }
                }
                for (std::size_t slot = 0; slot < best.size(); ++slot) {
                    if (!have[slot]) continue;
                    have[slot] = 0;
                    best[slot].totals = after;
                    active.push_back(static_cast<int>(pool.size()));
                    pool.push_back(best[slot]);
                }
            }
            if (active.empty()) return std::nullopt;
        }
        if (item.type == ItemType::Glue) {
            sum.width += item.width;
            sum.stretch += item.stretch;
            sum.shrink += item.shrink;
        }
    }
    int solution = -1;
    for (const int a : active) {
        const Node& node = pool[static_cast<std::size_t>(a)];
        if (node.index != lastItem) continue;
        if (solution < 0 || node.demerits < pool[static_cast<std::size_t>(solution)].demerits)
            solution = a;
    }
    if (solution < 0) return std::nullopt;
    ComposerResult lines;
    for (int n = solution; n >= 0 && pool[static_cast<std::size_t>(n)].index >= 0;
         n = pool[static_cast<std::size_t>(n)].previous) {
        const Node& node = pool[static_cast<std::size_t>(n)];
        lines.push_back({items[static_cast<std::size_t>(node.index)].pos, node.hyphenated});
    }
    std::reverse(lines.begin(), lines.end());
    lines.erase(
        std::unique(lines.begin(), lines.end(),
                    [](const ComposedLine& a, const ComposedLine& b) { return a.end == b.end; }),
        lines.end());
    return lines;
}

} // namespace

std::optional<ComposerResult> optimalBreaks(const PreparedParagraph& p, int start,
                                            const LineWidthFunction& lineWidth,
                                            const OptimalOptions& options) {
    // 1. Items: a box per stretch between opportunities; glue for spaces; a flagged penalty for
    //    hyphen breaks (in passes that take them); penalty and glue for breaks without space; a
    //    forced end for required breaks.
    // 2. Extra stretch for ragged text, plus the pass's emergency stretch.
    // 3. A pass per setting, the first that finds breaks wins. A paragraph without hyphen
    //    opportunities after `start` has one item list for all passes.
    start = std::clamp(start, 0, p.len);
    const bool hasHyphens = std::any_of(p.breaks.begin(), p.breaks.end(), [&](const auto& o) {
        return o.hyphen && !o.required && o.pos > start;
    });
    std::vector<ComposerItem> withHyphens;
    std::vector<ComposerItem> withoutHyphens;
    const LineWidths widths(lineWidth);
    const double extraStretch = options.justify ? 0 : kRaggedStretchFactor * p.baseChar.fontSize;
    for (const ComposerPass& pass : options.passes) {
        const bool hyphens = pass.hyphens && hasHyphens;
        std::vector<ComposerItem>& items = hyphens ? withHyphens : withoutHyphens;
        if (items.empty()) {
            items = buildItems(p, start, options, hyphens);
            if (items.empty()) return ComposerResult{{p.len, false}};
        }
        const double stretch = extraStretch + pass.emergencyStretch * p.baseChar.fontSize;
        if (auto result = composePass(items, widths, stretch, pass.tolerance, options))
            return result;
    }
    return std::nullopt;
}

double adjustmentRatio(const PreparedParagraph& p, int a, int b, bool hyphenated, double width,
                       bool justify, const HyphenWidthFunction& hyphenWidth) {
    a = std::clamp(a, 0, p.len);
    b = std::clamp(b, a, p.len);
    double natural = plainWidth(p, a, b) + (hyphenated && hyphenWidth ? hyphenWidth(b) : 0);
    double stretch = justify ? 0 : kRaggedStretchFactor * p.baseChar.fontSize;
    double shrink = 0;
    if (justify) {
        for (const BreakOpportunity& o : p.breaks) {
            if (o.pos <= a) continue;
            if (o.pos >= b) break;
            const int e = contentEnd(p, a, o.pos);
            const double space = p.width(e, o.pos);
            if (o.hyphen || o.required) continue;
            if (space > 0) {
                stretch += space / 2;
                shrink += space / 3;
            } else {
                stretch += kBreakStretchFactor * p.baseChar.fontSize;
            }
        }
    }
    if (natural < width)
        return stretch > 0 ? (width - natural) / stretch : std::numeric_limits<double>::infinity();
    if (natural > width)
        return shrink > 0 ? (width - natural) / shrink : -std::numeric_limits<double>::infinity();
    return 0;
}

} // namespace pagora::text
