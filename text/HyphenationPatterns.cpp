/*
 * Parses a line-based hyphenation pattern file into a compact trie plus an exception table, then
 * computes the hyphenation points of lower-cased words with them. LineReader cuts the bytes into
 * lines and prefixes every error with the source name and line number; readCount and decode check
 * counts and letters as parse reads them. parse first builds a map-based trie, then flattens it
 * into sorted edge arrays and one shared level array. points walks that flattened form from every
 * position of the word framed by dots; the set is handed out as a shared const object.
 */
#include "text/HyphenationPatterns.h"

#include <algorithm>
#include <map>

#include <unicode/uchar.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

namespace pagora::text {

namespace {

// The first non-comment line must equal this exactly; any other text makes parse fail.
constexpr std::string_view FORMAT_LINE = "pagora-hyphenation 1";

// Splits the file into lines, enforcing the line length limit, and reports faults by line.
class LineReader {
public:
    LineReader(std::string_view bytes, std::string_view sourceName, const PatternLimits& limits)
        : bytes_(bytes), sourceName_(sourceName), limits_(limits) {}

    // Returns false only once no bytes remain, so a file ending in a newline yields no empty last
    // line; a trailing carriage return is dropped before the length check, so CRLF files read like
    // LF files.
    bool next(std::string_view& line) {
        if (pos_ >= bytes_.size()) return false;
        std::size_t end = bytes_.find('\n', pos_);
        if (end == std::string_view::npos) end = bytes_.size();
        line = bytes_.substr(pos_, end - pos_);
        // Without a newline, end + 1 passes the size and the next call returns false.
        pos_ = end + 1;
        ++lineNumber_;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.size() > limits_.maxLineBytes)
            fail("line longer than " + std::to_string(limits_.maxLineBytes) + " bytes");
        return true;
    }

    // Reads the next line that is not a comment; fails with `what` at the end of the file.
    std::string_view expect(const char* what) {
        std::string_view line;
        // Comment lines are skipped wherever a line is expected but still advance lineNumber_, so
        // errors name the real line; an empty line is not skipped.
        while (next(line)) {
            if (!line.empty() && line.front() == '#') continue;
            return line;
        }
        fail(std::string("unexpected end of file, expected ") + what);
    }

    [[noreturn]] void fail(const std::string& message) const {
        throw HyphenationError(std::string(sourceName_) + " line " + std::to_string(lineNumber_) +
                               ": " + message);
    }

private:
    std::string_view bytes_;
    std::string_view sourceName_;
    const PatternLimits& limits_;
    std::size_t pos_ = 0;
    std::size_t lineNumber_ = 0;
};

// Parses "<keyword> <count>" and checks the count against its limit.
std::size_t readCount(LineReader& reader, std::string_view keyword, std::size_t limit) {
    std::string_view line = reader.expect(std::string(keyword).c_str());
    // Requires the keyword, one space and at least one more character, e.g. "patterns 12" leaves
    // digits "12".
    if (line.substr(0, keyword.size()) != keyword || line.size() <= keyword.size() + 1 ||
        line[keyword.size()] != ' ')
        reader.fail("expected \"" + std::string(keyword) + " <count>\"");
    std::string_view digits = line.substr(keyword.size() + 1);
    // At most nine digits keeps the count below 10^9, so count * 10 cannot overflow even a 32-bit
    // size_t.
    if (digits.empty() || digits.size() > 9) reader.fail("bad " + std::string(keyword) + " count");
    std::size_t count = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') reader.fail("bad " + std::string(keyword) + " count");
        count = count * 10 + static_cast<std::size_t>(c - '0');
    }
    if (count > limit)
        reader.fail(std::string(keyword) + " count " + std::to_string(count) + " exceeds " +
                    std::to_string(limit));
    return count;
}

// Decodes one UTF-8 code point at `i`; fails on malformed UTF-8 or a control character.
UChar32 decode(LineReader& reader, std::string_view line, std::size_t& i) {
    UChar32 c = 0;
    int32_t index = static_cast<int32_t>(i);
    U8_NEXT(reinterpret_cast<const uint8_t*>(line.data()), index, static_cast<int32_t>(line.size()),
            c);
    i = static_cast<std::size_t>(index);
    // U8_NEXT moves index past the sequence and sets c negative for malformed input.
    if (c < 0) reader.fail("malformed UTF-8");
    if (c < 0x20 || c == 0x7F || c == ' ') reader.fail("unexpected control or space character");
    return c;
}

// A supplementary code point becomes a surrogate pair, so pattern lengths and exception points are
// counted in UTF-16 units, not code points.
void appendUnits(std::u16string& out, UChar32 c) {
    if (U_IS_BMP(c)) {
        out.push_back(static_cast<char16_t>(c));
    } else {
        out.push_back(static_cast<char16_t>(U16_LEAD(c)));
        out.push_back(static_cast<char16_t>(U16_TRAIL(c)));
    }
}

} // namespace

// Lower-cases unit by unit, leaving surrogates and any result outside the BMP unchanged, so the
// output has exactly as many units as the input and positions stay valid.
std::u16string lowerForHyphenation(std::u16string_view word) {
    std::u16string out(word);
    for (char16_t& unit : out) {
        if (!U16_IS_SURROGATE(unit)) {
            UChar32 lowered = u_tolower(unit);
            if (U_IS_BMP(lowered)) unit = static_cast<char16_t>(lowered);
        }
    }
    return out;
}

std::shared_ptr<const PatternSet> PatternSet::parse(std::string_view bytes,
                                                    std::string_view sourceName,
                                                    const PatternLimits& limits) {
    // 1. Check the size and the header lines (format, set name, source).
    // 2. Read each pattern into its letters (UTF-16) and one level per gap, and insert it into a
    //    map-based trie; a pattern repeated with other levels keeps the higher level per gap.
    // 3. Read the exceptions into a map of bare word -> points.
    // 4. Flatten the trie into sorted edge arrays for lookup.
    if (bytes.size() > limits.maxFileBytes)
        throw HyphenationError(std::string(sourceName) + ": file larger than " +
                               std::to_string(limits.maxFileBytes) + " bytes");
    auto set = std::shared_ptr<PatternSet>(new PatternSet());
    LineReader reader(bytes, sourceName, limits);

    if (reader.expect("the format line") != FORMAT_LINE)
        reader.fail("not a pattern file (expected \"" + std::string(FORMAT_LINE) + "\")");
    std::string_view setLine = reader.expect("the set line");
    if (setLine.substr(0, 4) != "set " || setLine.size() == 4)
        reader.fail("expected \"set <name>\"");
    set->name_ = std::string(setLine.substr(4));
    std::string_view sourceLine = reader.expect("the source line");
    // Only the "source " prefix is checked; the rest of the line is not used.
    if (sourceLine.substr(0, 7) != "source ") reader.fail("expected \"source <package> <file>\"");

    // children is ordered by unit so that flattening yields the sorted edges child searches with
    // lower_bound.
    struct BuildNode {
        std::map<char16_t, std::uint32_t> children;
        std::vector<std::uint8_t> levels;
    };
    // Node 0 is the root; child relies on no edge ever pointing back to it.
    std::vector<BuildNode> build(1);
    std::size_t patternCount = readCount(reader, "patterns", limits.maxPatterns);
    for (std::size_t p = 0; p < patternCount; ++p) {
        std::string_view line = reader.expect("a pattern");
        std::u16string letters;
        // levels[k] is the gap before letter k. Trace of "1ba2": '1' gives {1}, 'b' gives {1,0},
        // 'a' gives {1,0,0}, '2' gives {1,0,2}.
        std::vector<std::uint8_t> levels{0};
        for (std::size_t i = 0; i < line.size();) {
            char c = line[i];
            if (c >= '0' && c <= '9') {
                // A digit overwrites the newest gap, so of two digits in a row the last one
                // counts.
                levels.back() = static_cast<std::uint8_t>(c - '0');
                ++i;
                continue;
            }
            appendUnits(letters, decode(reader, line, i));
            while (levels.size() < letters.size() + 1)
                levels.push_back(0);
            if (letters.size() > limits.maxPatternUnits)
                reader.fail("pattern longer than " + std::to_string(limits.maxPatternUnits) +
                            " letters");
        }
        if (letters.empty()) reader.fail("pattern without letters");
        std::uint32_t node = 0;
        for (char16_t unit : letters) {
            auto found = build[node].children.find(unit);
            if (found == build[node].children.end()) {
                // build[node] is indexed again after push_back because the push may reallocate the
                // vector.
                build.push_back({});
                found = build[node]
                            .children.emplace(unit, static_cast<std::uint32_t>(build.size() - 1))
                            .first;
            }
            node = found->second;
        }
        // A pattern seen twice keeps the higher level per gap, e.g. "a1b" then "a3b" leaves 3
        // between a and b.
        auto& target = build[node].levels;
        if (target.size() < levels.size()) target.resize(levels.size(), 0);
        for (std::size_t k = 0; k < levels.size(); ++k)
            target[k] = std::max(target[k], levels[k]);
    }
    // Counts pattern lines, including repeats that merged into an existing node.
    set->patternCount_ = patternCount;

    std::size_t exceptionCount = readCount(reader, "exceptions", limits.maxExceptions);
    for (std::size_t e = 0; e < exceptionCount; ++e) {
        std::string_view line = reader.expect("an exception");
        std::u16string word;
        std::vector<std::uint16_t> points;
        for (std::size_t i = 0; i < line.size();) {
            // A hyphen marks the unit count before it: "hy-phen" gives word "hyphen" with points
            // {2}. A leading hyphen and two hyphens in a row are refused.
            if (line[i] == '-') {
                if (word.empty() || (!points.empty() && points.back() == word.size()))
                    reader.fail("misplaced hyphen in exception");
                points.push_back(static_cast<std::uint16_t>(word.size()));
                ++i;
                continue;
            }
            appendUnits(word, decode(reader, line, i));
            if (word.size() > limits.maxLineBytes) reader.fail("exception too long");
        }
        // Also refuses a trailing hyphen and a line with no letters.
        if (word.empty() || (!points.empty() && points.back() == word.size()))
            reader.fail("misplaced hyphen in exception");
        // Stored under the lower-cased word to match the lowered lookup in points; a later line
        // for the same word replaces the earlier one.
        set->exceptions_[lowerForHyphenation(word)] = std::move(points);
    }

    // Node n's edges occupy edgeUnits_ and edgeNode_ from firstEdge for edgeCount entries in
    // ascending unit order; its levels are a slice of levels_ in the same way.
    set->nodes_.resize(build.size());
    for (std::size_t n = 0; n < build.size(); ++n) {
        Node& node = set->nodes_[n];
        node.firstEdge = static_cast<std::uint32_t>(set->edgeUnits_.size());
        node.edgeCount = static_cast<std::uint32_t>(build[n].children.size());
        for (const auto& [unit, childIndex] : build[n].children) {
            set->edgeUnits_.push_back(unit);
            set->edgeNode_.push_back(childIndex);
        }
        node.levelsOffset = static_cast<std::uint32_t>(set->levels_.size());
        node.levelsCount = static_cast<std::uint32_t>(build[n].levels.size());
        set->levels_.insert(set->levels_.end(), build[n].levels.begin(), build[n].levels.end());
    }
    return set;
}

std::uint32_t PatternSet::child(std::uint32_t node, char16_t unit) const {
    const Node& n = nodes_[node];
    auto begin = edgeUnits_.begin() + n.firstEdge;
    auto end = begin + n.edgeCount;
    // Binary search within this node's own slice of the edge arrays.
    auto found = std::lower_bound(begin, end, unit);
    if (found == end || *found != unit) return 0; // the root is never a child, so 0 means "no edge"
    return edgeNode_[static_cast<std::size_t>(found - edgeUnits_.begin())];
}

std::vector<std::uint16_t> PatternSet::points(std::u16string_view loweredWord) const {
    // 1. An exception for the word gives its points directly.
    // 2. Otherwise frame the word as ".word." and match every substring against the trie; each
    //    matching pattern raises the level of the gaps it covers to at least its own levels.
    // 3. Gaps with odd levels strictly inside the word are the hyphenation points.
    if (!exceptions_.empty()) {
        // The map is keyed by u16string, so the view is copied for the lookup; this is skipped
        // when the set has no exceptions.
        auto found = exceptions_.find(std::u16string(loweredWord));
        if (found != exceptions_.end()) return found->second;
    }
    std::u16string framed;
    framed.reserve(loweredWord.size() + 2);
    framed.push_back(u'.');
    framed.append(loweredWord);
    framed.push_back(u'.');
    // gap[q] lies before framed[q]; word position p corresponds to gap p + 1.
    std::vector<std::uint8_t> gap(framed.size() + 1, 0);
    // Each start begins a substring walk that stops at the first missing edge; a level at index k
    // of a pattern matched at start applies to gap start + k, bounded by the gap array.
    for (std::size_t start = 0; start < framed.size(); ++start) {
        std::uint32_t node = 0;
        for (std::size_t j = start; j < framed.size(); ++j) {
            node = child(node, framed[j]);
            if (node == 0) break;
            const Node& n = nodes_[node];
            for (std::uint32_t k = 0; k < n.levelsCount && start + k < gap.size(); ++k)
                gap[start + k] = std::max(gap[start + k], levels_[n.levelsOffset + k]);
        }
    }
    std::vector<std::uint16_t> result;
    // Only gaps strictly inside the word are taken, and an odd level allows a break. Trace for
    // "ab": framed ".ab." has six gaps, and p = 1 reads gap[2], the gap between a and b.
    for (std::size_t p = 1; p < loweredWord.size(); ++p) {
        if (gap[p + 1] % 2 == 1) result.push_back(static_cast<std::uint16_t>(p));
    }
    return result;
}

} // namespace pagora::text
