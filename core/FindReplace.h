#pragma once
// Find and replace over the text of a publication: the stories in search order, the matches of a
// literal search text, and replacing every match as one change.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/Publication.h"

namespace pagora::core {

enum class MatchCase { No, Yes };
enum class WholeWord { No, Yes };

struct FindOptions {
    MatchCase matchCase = MatchCase::No;
    WholeWord wholeWord = WholeWord::No;
};

// Where a searched story is shown: a text frame (its first frame) or a table cell, on a page
// (pageIndex ≥ 0) or on a master (pageIndex -1, masterId set).
struct StoryPlace {
    std::string storyId;
    std::string itemId;             // the story's first frame, or the table holding the cell
    std::optional<int> row, column; // set for a table cell
    int pageIndex = -1;
    std::string masterId;
};

// The stories in search order, each once: the items of every page in page order (text frames,
// unmerged table cells, descending into groups), then the items of every master and its left
// side. A frame whose story was already listed (a later frame of a thread) adds nothing.
std::vector<StoryPlace> searchOrder(const model::Publication& publication);

struct FindMatch {
    std::size_t place = 0; // index into the search order
    int para = 0;
    int start = 0; // UTF-16 offsets in the paragraph text
    int end = 0;
    friend bool operator==(const FindMatch&, const FindMatch&) = default;
};

// The match offsets of `needle` in one text, taken literally and without overlaps. Without
// MatchCase the comparison folds case code point by code point; with WholeWord a match may not
// touch a letter, digit or underscore on either side. An empty needle matches nothing.
std::vector<std::pair<int, int>> findInText(std::u16string_view text, std::u16string_view needle,
                                            FindOptions options);

struct FindResult {
    std::vector<StoryPlace> places;
    std::vector<FindMatch> matches;
};

// Every match in every searched story, in search order and paragraph by paragraph.
FindResult findMatches(const model::Publication& publication, std::u16string_view needle,
                       FindOptions options);

// Replaces every match of `needle` in the working copy, working backwards from the end of each
// paragraph so earlier offsets stay valid. Returns the number of replacements.
int replaceAll(model::Publication& working, std::u16string_view needle,
               std::u16string_view replacement, FindOptions options);

// "2 / 7" for the current match, or before any search "7 matches" / "1 match".
std::string matchStatus(std::optional<std::size_t> current, std::size_t count);

} // namespace pagora::core
