#pragma once
// Liang hyphenation pattern sets: the reader of the project's pattern file format and the pattern
// matcher. A pattern file (data/hyphenation/<set>.hyp, written by tools/hyphenation/convert.js) is
// UTF-8 text:
//
//   pagora-hyphenation 1          first line: format name and version
//   # comment                     comment lines, anywhere before the patterns
//   set <name>                    the pattern set's name
//   source <package@version> <file>
//   patterns <count>              then <count> lines, one pattern each in TeX form ("a1b", ".ach4")
//   exceptions <count>            then <count> lines, one word each with its points as "-"
//
// Letters are matched as UTF-16 code units, so every offset in this engine counts code units.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pagora::text {

// A pattern file or a load that could not be used; what() names the file and the fault.
class HyphenationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Limits of the pattern file reader. The largest shipped set (hu) has about 63,000 patterns in
// 1.2 MB, so these leave ample room while bounding the work a damaged or hostile file can cause.
struct PatternLimits {
    std::size_t maxFileBytes = 16 * 1024 * 1024;
    std::size_t maxPatterns = 500'000;
    std::size_t maxExceptions = 200'000;
    std::size_t maxLineBytes = 1024;
    std::size_t maxPatternUnits = 64; // letters of one pattern, in UTF-16 code units
};

// One language's compiled patterns and exceptions. Immutable once built, so it is shared between
// threads without locking.
class PatternSet {
public:
    // Parses a pattern file. Throws HyphenationError naming `sourceName` and the line on any
    // malformed input or exceeded limit; never reads past `bytes`.
    static std::shared_ptr<const PatternSet>
    parse(std::string_view bytes, std::string_view sourceName, const PatternLimits& limits = {});

    // The name from the file's `set` line.
    const std::string& name() const { return name_; }
    std::size_t patternCount() const { return patternCount_; }
    std::size_t exceptionCount() const { return exceptions_.size(); }

    // Liang's algorithm on an already lower-cased word: the positions p (0 < p < word length)
    // where a hyphen may go, ascending. An exception entry for the word replaces the patterns.
    std::vector<std::uint16_t> points(std::u16string_view loweredWord) const;

private:
    struct Node {
        std::uint32_t firstEdge = 0;
        std::uint32_t edgeCount = 0;
        std::uint32_t levelsOffset = 0;
        std::uint32_t levelsCount = 0; // 0: no pattern ends here
    };
    std::uint32_t child(std::uint32_t node, char16_t unit) const;

    std::string name_;
    std::size_t patternCount_ = 0;
    std::vector<Node> nodes_;
    std::vector<char16_t> edgeUnits_;     // per node, sorted
    std::vector<std::uint32_t> edgeNode_; // parallel to edgeUnits_
    std::vector<std::uint8_t> levels_;
    std::unordered_map<std::u16string, std::vector<std::uint16_t>> exceptions_;
};

// Lower-cases a word one UTF-16 code unit at a time (simple case mapping of BMP characters;
// surrogates kept), so offsets in the result match offsets in the word.
std::u16string lowerForHyphenation(std::u16string_view word);

namespace detail {
// The `en-us` pattern file compiled into the engine (text/generated/HyphenationEnUs.cpp).
std::string_view builtinEnUsPatterns();
} // namespace detail

} // namespace pagora::text
