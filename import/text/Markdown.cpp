/*
 * Turns Markdown text into styled paragraphs. The text is split into lines, and a BlockReader
 * tests each non-blank line against the block kinds in a fixed priority: fenced code, indented
 * code, thematic break, ATX heading, quote, pipe table, list item, list continuation and plain
 * paragraph. Each kind consumes its lines and writes paragraphs with style ids into a
 * ParagraphCollector, with inline text passed to appendMarkdownInline. Open list levels are kept
 * on a stack that most other blocks clear. Quotes are read by a nested BlockReader one level
 * deeper and then restyled, and tables add a warning to the result.
 */
#include "import/text/Markdown.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "import/text/MarkdownInline.h"
#include "import/text/PlainText.h"

namespace pagora::import::text {

namespace {

using Line = std::u16string_view;
using model::Json;

const std::string kTableWarning = "Tables were flattened to tab-separated paragraphs.";

// An empty line counts as blank.
bool isBlank(Line line) {
    return std::all_of(line.begin(), line.end(),
                       [](char16_t c) { return c == u' ' || c == u'\t'; });
}

// Columns of leading white space (a tab advances to the next multiple of four) and the number of
// code units they take.
struct Indent {
    int columns = 0;
    std::size_t units = 0;
};

// Two spaces then a tab give 4 columns in 3 units, and a single tab gives 4.
Indent indentOf(Line line) {
    Indent indent;
    for (; indent.units < line.size(); ++indent.units) {
        if (line[indent.units] == u' ')
            ++indent.columns;
        else if (line[indent.units] == u'\t')
            indent.columns = (indent.columns / 4 + 1) * 4;
        else
            break;
    }
    return indent;
}

Line trimmed(Line line) {
    while (!line.empty() && (line.front() == u' ' || line.front() == u'\t'))
        line.remove_prefix(1);
    while (!line.empty() && (line.back() == u' ' || line.back() == u'\t'))
        line.remove_suffix(1);
    return line;
}

// Up to three spaces of indentation, as most block markers allow.
std::optional<Line> afterSmallIndent(Line line) {
    const Indent indent = indentOf(line);
    // A leading tab already reaches four columns, so a tab-indented line fails.
    if (indent.columns > 3) return std::nullopt;
    return line.substr(indent.units);
}

struct Fence {
    char16_t marker = 0;
    std::size_t length = 0;
};

// Needs three or more backticks or tildes after at most three columns; the info string after the
// run is not kept. The run length is recorded because only an equal or longer run closes the
// fence.
std::optional<Fence> fenceOpen(Line line) {
    const auto rest = afterSmallIndent(line);
    if (!rest || rest->empty() || (rest->front() != u'`' && rest->front() != u'~'))
        return std::nullopt;
    const char16_t marker = rest->front();
    std::size_t n = 0;
    while (n < rest->size() && (*rest)[n] == marker)
        ++n;
    if (n < 3) return std::nullopt;
    // A backtick fence's info string cannot hold backticks.
    if (marker == u'`' && rest->substr(n).find(u'`') != Line::npos) return std::nullopt;
    return Fence{marker, n};
}

// The closing run must use the opening marker, be at least as long and have only blanks after it:
// "````" closes a "```" fence, but "``` x" does not.
bool closesFence(Line line, const Fence& fence) {
    const auto rest = afterSmallIndent(line);
    if (!rest) return false;
    std::size_t n = 0;
    while (n < rest->size() && (*rest)[n] == fence.marker)
        ++n;
    return n >= fence.length && isBlank(rest->substr(n));
}

// Three or more of one of '-', '*' or '_' with only blanks between, as in "- - -". read() tests
// this before list markers, so "* * *" is a break, not an item.
bool isThematicBreak(Line line) {
    const auto rest = afterSmallIndent(line);
    if (!rest || rest->empty()) return false;
    const char16_t c = rest->front();
    if (c != u'-' && c != u'*' && c != u'_') return false;
    int count = 0;
    for (const char16_t d : *rest) {
        if (d == c)
            ++count;
        else if (d != u' ' && d != u'\t')
            return false;
    }
    return count >= 3;
}

// One to six '#' followed by a blank or the end of the line. "#hash" and "#######" are not
// headings, while "#" alone is an empty level-1 heading.
std::optional<int> atxLevel(Line line) {
    const auto rest = afterSmallIndent(line);
    if (!rest) return std::nullopt;
    int n = 0;
    while (n < static_cast<int>(rest->size()) && (*rest)[n] == u'#')
        ++n;
    if (n < 1 || n > 6) return std::nullopt;
    if (n < static_cast<int>(rest->size()) && (*rest)[n] != u' ' && (*rest)[n] != u'\t')
        return std::nullopt;
    return n;
}

Line atxContent(Line line, int level) {
    // The optional is dereferenced unchecked, so this is called only after atxLevel has accepted
    // the line.
    Line rest = trimmed(*afterSmallIndent(line)).substr(level);
    rest = trimmed(rest);
    // A closing run of "#" preceded by a space (or making up the whole content) is dropped.
    std::size_t end = rest.size();
    // Traces: "## Title ##" gives "Title"; "## C#" keeps "C#" because no blank precedes the run;
    // "## ###" gives empty content.
    while (end > 0 && rest[end - 1] == u'#')
        --end;
    if (end == 0) return {};
    if (end < rest.size() && (rest[end - 1] == u' ' || rest[end - 1] == u'\t'))
        rest = trimmed(rest.substr(0, end));
    return rest;
}

bool isQuote(Line line) {
    const auto rest = afterSmallIndent(line);
    return rest && !rest->empty() && rest->front() == u'>';
}

// Lines without '>' come back unchanged, so lazy continuation lines of a quote pass through as
// text.
Line stripQuote(Line line) {
    const auto rest = afterSmallIndent(line);
    if (!rest || rest->empty() || rest->front() != u'>') return line;
    Line inner = rest->substr(1);
    if (!inner.empty() && (inner.front() == u' ' || inner.front() == u'\t')) inner.remove_prefix(1);
    return inner;
}

struct ListMarker {
    int indent = 0;        // columns before the marker
    int contentIndent = 0; // columns before the item's text
    bool ordered = false;
    int start = 1;
    char16_t delimiter = u'.';
    Line text;
};

// allowDeepIndent is set while a list is open, so items indented four or more columns count as
// nested items rather than indented code.
std::optional<ListMarker> listMarker(Line line, bool allowDeepIndent) {
    const Indent indent = indentOf(line);
    if (indent.columns > 3 && !allowDeepIndent) return std::nullopt;
    Line rest = line.substr(indent.units);
    if (rest.empty()) return std::nullopt;
    ListMarker m;
    m.indent = indent.columns;
    std::size_t width = 0;
    if (rest[0] == u'-' || rest[0] == u'*' || rest[0] == u'+') {
        width = 1;
    } else {
        std::size_t digits = 0;
        long value = 0;
        // At most nine digits are accepted, so the start fits an int (up to 999,999,999). Digits
        // with nothing after them, like "12", are not a marker.
        while (digits < rest.size() && digits < 10 && rest[digits] >= u'0' && rest[digits] <= u'9')
            value = value * 10 + (rest[digits++] - u'0');
        if (digits == 0 || digits > 9 || digits >= rest.size()) return std::nullopt;
        if (rest[digits] != u'.' && rest[digits] != u')') return std::nullopt;
        m.ordered = true;
        m.start = static_cast<int>(value);
        m.delimiter = rest[digits];
        width = digits + 1;
    }
    // The marker must be followed by a blank or end the line: "-foo" and "1.x" are text, and a
    // bare "-" is an empty item.
    if (width < rest.size() && rest[width] != u' ' && rest[width] != u'\t') return std::nullopt;
    Line text = rest.substr(width);
    std::size_t spaces = 0;
    while (spaces < text.size() && text[spaces] == u' ')
        ++spaces;
    // More than four spaces belong to the text (indented content); one of them is the separator.
    const std::size_t separator = spaces > 4 ? 1 : spaces;
    // contentIndent is where nested content must start. "  1.  foo" has indent 2, width 2 and two
    // spaces, giving 6 and text "foo"; "-      x" with six spaces gives 2 and text "     x".
    m.contentIndent = m.indent + static_cast<int>(width + std::max<std::size_t>(separator, 1));
    m.text = text.substr(std::min(separator, text.size()));
    return m;
}

bool isSetextUnderline(Line line, char16_t c) {
    const auto rest = afterSmallIndent(line);
    if (!rest) return false;
    const Line t = trimmed(*rest);
    return !t.empty() && std::all_of(t.begin(), t.end(), [c](char16_t d) { return d == c; });
}

// Needs at least one '-' and nothing but '|', '-', ':' and blanks, as in "|---|:--:|".
bool isDelimiterRow(Line line) {
    const Line t = trimmed(line);
    if (t.find(u'-') == Line::npos) return false;
    if (t.find(u'|') == Line::npos && t.find(u'-') == Line::npos) return false;
    return std::all_of(t.begin(), t.end(), [](char16_t c) {
        return c == u'|' || c == u'-' || c == u':' || c == u' ' || c == u'\t';
    });
}

bool hasPipe(Line line) {
    return line.find(u'|') != Line::npos;
}

// Joins a block's lines: leading white space goes; a line ending in two spaces or a backslash
// ends with a line break, others with a space; the last line is trimmed.
std::u16string joinLines(const std::vector<Line>& lines) {
    // The lines "foo  ", "bar\" and "baz" give "foo", U+2028, "bar", U+2028, "baz", where U+2028
    // (line separator) is the break inside a paragraph. The last line is only trimmed, so trailing
    // spaces there make no break.
    std::u16string out;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        Line line = lines[k];
        while (!line.empty() && (line.front() == u' ' || line.front() == u'\t'))
            line.remove_prefix(1);
        if (k + 1 == lines.size()) {
            out += trimmed(line);
            break;
        }
        std::size_t trailing = 0;
        while (trailing < line.size() && line[line.size() - 1 - trailing] == u' ')
            ++trailing;
        if (trailing >= 2) {
            out += line.substr(0, line.size() - trailing);
            out.push_back(0x2028);
        } else if (!line.empty() && line.back() == u'\\') {
            out += line.substr(0, line.size() - 1);
            out.push_back(0x2028);
        } else {
            out += line.substr(0, line.size() - trailing);
            out.push_back(u' ');
        }
    }
    return out;
}

// Every tab becomes four spaces wherever it stands, unlike the tab stops indentOf uses.
std::u16string expandTabs(Line line) {
    std::u16string out;
    for (const char16_t c : line) {
        if (c == u'\t')
            out.append(4, u' ');
        else
            out.push_back(c);
    }
    return out;
}

class BlockReader {
public:
    BlockReader(const std::vector<Line>& lines, ParagraphCollector& out,
                std::vector<std::string>& warnings, int depth)
        : lines_(lines), out_(out), warnings_(warnings), depth_(depth) {}

    void read() {
        std::size_t i = 0;
        // Remembers whether the previous line was blank; only after one may an indented line
        // continue an open list as a paragraph of its own.
        bool afterBlank = false;
        while (i < lines_.size()) {
            const Line line = lines_[i];
            if (isBlank(line)) {
                afterBlank = true;
                ++i;
                continue;
            }
            const bool blankBefore = afterBlank;
            afterBlank = false;
            if (const auto fence = fenceOpen(line)) {
                closeLists();
                i = fencedCode(i, *fence);
            } else if (lists_.empty() && indentOf(line).columns >= 4) {
                i = indentedCode(i);
            } else if (isThematicBreak(line)) {
                closeLists();
                ++i;
            } else if (const auto level = atxLevel(line)) {
                closeLists();
                heading(atxContent(line, *level), *level);
                ++i;
            } else if (isQuote(line) && depth_ < kMaxMarkdownQuoteDepth) {
                closeLists();
                i = quote(i);
            } else if (hasPipe(line) && i + 1 < lines_.size() && isDelimiterRow(lines_[i + 1]) &&
                       hasPipe(lines_[i + 1])) {
                closeLists();
                i = table(i);
            } else if (const auto marker = listMarker(line, !lists_.empty())) {
                i = listItem(i, *marker);
            } else if (!lists_.empty() && blankBefore && indentOf(line).columns >= 2) {
                i = paragraph(i, Continuation::Yes);
            } else {
                closeLists();
                i = paragraph(i, Continuation::No);
            }
        }
    }

private:
    enum class Continuation { No, Yes };

    struct Level {
        int indent;
        int contentIndent;
        bool ordered;
    };

    void closeLists() { lists_.clear(); }

    // No space after, so the one-paragraph-per-line output of a code block sits together.
    static Json codeProps() { return Json{{"spaceAfter", 0}}; }

    void codeLine(Line text) {
        // KeepEmpty::Yes is passed so blank code lines still give paragraphs; indentedCode trims
        // the trailing ones.
        out_.start("ps_normal", codeProps(), KeepEmpty::Yes);
        out_.text(expandTabs(text), RunFormat{"cs_code", Json::object(), std::nullopt});
        out_.end();
    }

    // Code runs to the closing fence, or to the end of the text when none comes; the returned
    // index is past the fence. Lines keep their own indentation, with tabs expanded.
    std::size_t fencedCode(std::size_t i, const Fence& fence) {
        std::size_t k = i + 1;
        for (; k < lines_.size(); ++k) {
            if (closesFence(lines_[k], fence)) return k + 1;
            codeLine(lines_[k]);
        }
        return k;
    }

    std::size_t indentedCode(std::size_t i) {
        const std::size_t first = out_.size();
        std::size_t k = i;
        for (; k < lines_.size(); ++k) {
            const Line line = lines_[k];
            const Indent indent = indentOf(line);
            // Blank lines stay inside the block, so it ends only at a line indented less than four
            // columns.
            if (!isBlank(line) && indent.columns < 4) break;
            // Four columns of indentation belong to the block, not to the code.
            std::size_t cut = 0;
            int columns = 0;
            // Removes up to four columns: "\tfoo" loses one unit, and "  \tfoo" loses three.
            while (cut < line.size() && columns < 4) {
                columns = line[cut] == u'\t' ? (columns / 4 + 1) * 4 : columns + 1;
                ++cut;
            }
            codeLine(isBlank(line) ? Line{} : line.substr(cut));
        }
        auto& done = out_.paragraphs();
        // Blank lines read before the ending line left empty paragraphs at the end; only those
        // added by this call are removed.
        while (done.size() > first && model::paragraphText(done.back()).empty())
            done.pop_back();
        return k;
    }

    void heading(Line content, int level) {
        // Levels 4 to 6 share ps_h3.
        const char* style = level == 1 ? "ps_h1" : level == 2 ? "ps_h2" : "ps_h3";
        out_.start(style);
        appendMarkdownInline(content, out_);
        out_.end();
    }

    std::size_t quote(std::size_t i) {
        std::vector<Line> inner;
        std::size_t k = i;
        // The quote runs to the next blank line and takes lazy lines without '>' too.
        for (; k < lines_.size() && !isBlank(lines_[k]); ++k)
            inner.push_back(stripQuote(lines_[k]));
        ParagraphCollector nested;
        BlockReader(inner, nested, warnings_, depth_ + 1).read();
        for (model::Paragraph& p : nested.finish()) {
            // Paragraphs that are unstyled or ps_normal, code lines included, become ps_quote;
            // headings and list items keep their styles.
            if (!p.styleId || *p.styleId == "ps_normal") p.styleId = "ps_quote";
            out_.end();
            out_.paragraphs().push_back(std::move(p));
        }
        return k;
    }

    // The outer pipes go, except a final pipe escaped by a backslash. A backslash skips the next
    // character, so "\|" does not split and stays in the cell text: "| a | b\|c |" gives "a" and
    // "b\|c". The last cell is always added, so an empty row gives one empty cell.
    static std::vector<Line> tableCells(Line row) {
        Line t = trimmed(row);
        if (!t.empty() && t.front() == u'|') t.remove_prefix(1);
        if (!t.empty() && t.back() == u'|' && (t.size() < 2 || t[t.size() - 2] != u'\\'))
            t.remove_suffix(1);
        std::vector<Line> cells;
        std::size_t start = 0;
        for (std::size_t k = 0; k < t.size(); ++k) {
            if (t[k] == u'\\') {
                ++k;
                continue;
            }
            if (t[k] == u'|') {
                cells.push_back(trimmed(t.substr(start, k - start)));
                start = k + 1;
            }
        }
        cells.push_back(trimmed(t.substr(std::min(start, t.size()))));
        return cells;
    }

    std::size_t table(std::size_t i) {
        addWarning(warnings_, kTableWarning);
        std::size_t k = i;
        bool header = true;
        // Rows continue until a blank line or a line without a pipe. The first row is the header
        // and is set in bold, and each row becomes one ps_normal paragraph with its cells joined
        // by tabs.
        for (; k < lines_.size() && !isBlank(lines_[k]) && hasPipe(lines_[k]); ++k) {
            if (k == i + 1) continue; // the delimiter row
            out_.start("ps_normal");
            RunFormat format;
            if (header) format.props["fontWeight"] = 700;
            const std::vector<Line> cells = tableCells(lines_[k]);
            for (std::size_t c = 0; c < cells.size(); ++c) {
                if (c > 0) out_.text(u"\t", format);
                appendMarkdownInline(cells[c], out_, format);
            }
            out_.end();
            header = false;
        }
        return k;
    }

    // Whether the line ends an item's or a paragraph's run of lines.
    bool interrupts(Line line, bool inItem) const {
        if (isBlank(line) || isThematicBreak(line) || atxLevel(line) || isQuote(line) ||
            fenceOpen(line))
            return true;
        // Inside an item, deep indentation is allowed so nested markers also end it.
        const auto marker = listMarker(line, inItem || !lists_.empty());
        if (!marker) return false;
        // Inside an item every item marker starts the next item; a paragraph is interrupted by
        // bullet items only.
        return inItem || !marker->ordered;
    }

    std::size_t listItem(std::size_t i, const ListMarker& marker) {
        // 1. Find the item's level from its indentation and open or close levels.
        // 2. Gather the item's lines up to the next item or block.
        // 3. Emit the paragraph with the list style, the level's indent and, when it opens an
        //    ordered level with an unusual start or delimiter, a list override.
        bool startsLevel = false;
        // "- a" opens level 0 with content indent 2, "  - b" (indent 2 ≥ 2) opens level 1, and "-
        // c" pops back to level 0. At kMaxMarkdownListDepth a deeper item replaces the top level
        // instead of nesting.
        if (lists_.empty()) {
            lists_.push_back({marker.indent, marker.contentIndent, marker.ordered});
            startsLevel = true;
        } else if (marker.indent >= lists_.back().contentIndent &&
                   static_cast<int>(lists_.size()) < kMaxMarkdownListDepth) {
            lists_.push_back({marker.indent, marker.contentIndent, marker.ordered});
            startsLevel = true;
        } else {
            while (lists_.size() > 1 && marker.indent < lists_.back().indent)
                lists_.pop_back();
            // Switching between bullets and numbers at one level counts as starting a level, so
            // the ordered side may take a start override.
            startsLevel = lists_.back().ordered != marker.ordered;
            lists_.back() = {marker.indent, marker.contentIndent, marker.ordered};
        }
        std::vector<Line> text{marker.text};
        std::size_t k = i + 1;
        // Following lines, including unindented lazy ones, join the item until something
        // interrupts it.
        for (; k < lines_.size() && !interrupts(lines_[k], true); ++k)
            text.push_back(lines_[k]);
        const int level = static_cast<int>(lists_.size()) - 1;
        Json props = Json::object();
        // Nested levels get 14 points per level counted from one: level 1 gives 28 and level 2
        // gives 42, while level 0 keeps the style's indent.
        if (level > 0) props["indentStart"] = 14 * (level + 1);
        // Only the first item of an ordered level whose start is not 1, or whose delimiter is ')',
        // gets an override: "3) x" gives start 3 and suffix ")".
        if (marker.ordered && startsLevel && (marker.start != 1 || marker.delimiter == u')'))
            props["list"] =
                Json{{"type", "number"},      {"format", "decimal"},
                     {"prefix", ""},          {"suffix", marker.delimiter == u')' ? ")" : "."},
                     {"start", marker.start}, {"indent", 18}};
        out_.start(marker.ordered ? "ps_number" : "ps_bullet", std::move(props));
        appendMarkdownInline(joinLines(text), out_);
        out_.end();
        return k;
    }

    std::size_t paragraph(std::size_t i, Continuation continuation) {
        std::vector<Line> text{lines_[i]};
        std::size_t k = i + 1;
        std::optional<std::string> style;
        for (; k < lines_.size(); ++k) {
            const Line line = lines_[k];
            // Setext underlines are tested before interrupts, so "Title" over "---" becomes a
            // level-2 heading rather than text followed by a break, and the underline line is
            // consumed. A continuation paragraph never becomes a heading.
            if (continuation == Continuation::No && isSetextUnderline(line, u'=')) {
                style = "ps_h1";
                ++k;
                break;
            }
            if (continuation == Continuation::No && isSetextUnderline(line, u'-')) {
                style = "ps_h2";
                ++k;
                break;
            }
            if (interrupts(line, false)) break;
            text.push_back(line);
        }
        Json props = Json::object();
        // 14 points per open level: under one level 14, under two 28.
        if (continuation == Continuation::Yes)
            props["indentStart"] = 14 * static_cast<int>(lists_.size());
        out_.start(style, std::move(props));
        appendMarkdownInline(joinLines(text), out_);
        out_.end();
        return k;
    }

    const std::vector<Line>& lines_;
    ParagraphCollector& out_;
    std::vector<std::string>& warnings_;
    int depth_;
    std::vector<Level> lists_;
};

} // namespace

Converted markdownToParagraphs(std::u16string_view text) {
    // A leading byte order mark is dropped so it does not reach the first line.
    if (!text.empty() && text.front() == 0xFEFF) text.remove_prefix(1);
    const std::vector<Line> lines = splitLines(text, false);
    ParagraphCollector out;
    Converted result;
    // The reader appends warnings straight into result.warnings.
    BlockReader(lines, out, result.warnings, 0).read();
    result.paragraphs = out.finish();
    return result;
}

} // namespace pagora::import::text
