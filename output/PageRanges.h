#pragma once
// The page range text of the export dialog and the command line ("1-3, 5"): page numbers and
// ranges separated by commas, semicolons or blanks.

#include <string>
#include <string_view>
#include <vector>

namespace pagora::output {

struct PageRangeResult {
    std::vector<int> pages; // 0-based page indices, ascending, each once
    std::string error;      // empty when the text is valid
    bool valid() const { return error.empty(); }
};

// Reads `text` (UTF-8) for a publication of `pageCount` pages. Each item is a page number or a
// range a-b written with a hyphen or an en dash, in either order; blanks around the dash are
// allowed. Numbers outside 1…pageCount are ignored. The text is invalid, with a message saying
// why, when an item is neither a number nor a range, when a range holds no existing page, or
// when no page is chosen at all.
PageRangeResult parsePageRanges(std::string_view text, int pageCount);

} // namespace pagora::output
