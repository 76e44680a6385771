/*
 * Searches publication text literally: searchOrder lists each story once with where it is shown,
 * findInText finds non-overlapping matches in one paragraph's UTF-16 text, and findMatches and
 * replaceAll run that paragraph by paragraph over the listed stories. Matching walks code points
 * with ICU and folds case per code point when case does not matter, so offsets always refer to the
 * unchanged text. replaceAll edits the working copy story by story through model::editStory and
 * replaces the matches of each paragraph from the end backwards. matchStatus formats the counter
 * text.
 */
#include "core/FindReplace.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <set>

#include "model/Structure.h"
#include "model/TextOperations.h"

namespace pagora::core {

namespace {

using model::ItemPtr;

// A code point at `index` of the text, or U_SENTINEL outside it.
UChar32 codePointAt(std::u16string_view text, std::size_t& index) {
    UChar32 c = 0;
    // U16_NEXT advances index past the code point it reads; matchAt and the step in findInText
    // rely on that to move through the text.
    U16_NEXT(text.data(), index, text.size(), c);
    return c;
}

UChar32 codePointBefore(std::u16string_view text, int index) {
    if (index <= 0) return U_SENTINEL;
    UChar32 c = 0;
    // U16_PREV steps a local copy of index back over a whole surrogate pair, so the full code
    // point before the offset is returned; at offset 0 there is none and the negative U_SENTINEL
    // results.
    U16_PREV(text.data(), 0, index, c);
    return c;
}

// Negative values such as U_SENTINEL count as non-word, so the start and end of the text act as
// word boundaries.
bool isWordCharacter(UChar32 c) {
    if (c < 0) return false;
    // Letters (every L category), decimal digits and the low line, by Unicode category.
    return c == u'_' || u_isalpha(c) || u_isdigit(c);
}

// The length of the needle's match at `start`, or -1: both sides are walked code point by code
// point, folded unless case matters, so a fold never shifts the text's own offsets.
int matchAt(std::u16string_view text, std::size_t start, std::u16string_view needle,
            MatchCase matchCase) {
    std::size_t t = start;
    std::size_t n = 0;
    while (n < needle.size()) {
        // Running out of text before the needle is used up means no match at this start.
        if (t >= text.size()) return -1;
        UChar32 a = codePointAt(text, t);
        UChar32 b = codePointAt(needle, n);
        if (matchCase == MatchCase::No) {
            a = u_foldCase(a, U_FOLD_CASE_DEFAULT);
            b = u_foldCase(b, U_FOLD_CASE_DEFAULT);
        }
        if (a != b) return -1;
    }
    // The length is counted in text units from start, which is what the caller needs for the match
    // end.
    return static_cast<int>(t - start);
}

void addStory(const model::Publication& publication, StoryPlace place, std::set<std::string>& seen,
              std::vector<StoryPlace>& out) {
    // Empty or unknown story ids are skipped, which lets findMatches dereference the stories
    // lookup without a check.
    if (place.storyId.empty() || !publication.stories.contains(place.storyId)) return;
    // A story seen before, such as a later frame of a thread, keeps the place of its first
    // appearance.
    if (!seen.insert(place.storyId).second) return;
    out.push_back(std::move(place));
}

void collectItems(const model::Publication& publication, const model::ItemList& items,
                  int pageIndex, const std::string& masterId, std::set<std::string>& seen,
                  std::vector<StoryPlace>& out) {
    model::walkItems(
        items, [&](const ItemPtr& item, const model::ItemList&, int, const std::vector<ItemPtr>&) {
            if (const auto* frame = item->as<model::TextFrameData>()) {
                addStory(publication,
                         StoryPlace{frame->storyId, item->id, std::nullopt, std::nullopt, pageIndex,
                                    masterId},
                         seen, out);
            } else if (const auto* table = item->as<model::TableData>()) {
                // Cells are visited row by row, left to right, and merged cells are passed over.
                for (std::size_t r = 0; r < table->cells.size(); ++r)
                    for (std::size_t c = 0; c < table->cells[r].size(); ++c) {
                        const model::TableCell& cell = table->cells[r][c];
                        if (cell.merged) continue;
                        addStory(
                            publication,
                            StoryPlace{cell.storyId, item->id, int(r), int(c), pageIndex, masterId},
                            seen, out);
                    }
            }
            return false;
        });
}

} // namespace

std::vector<StoryPlace> searchOrder(const model::Publication& publication) {
    std::vector<StoryPlace> out;
    std::set<std::string> seen;
    for (std::size_t i = 0; i < publication.pages.size(); ++i)
        collectItems(publication, publication.pages[i]->items, int(i), {}, seen, out);
    for (const model::MasterPagePtr& master : publication.masters) {
        // Masters come after all pages, with pageIndex -1 and their own id; a master's left side
        // is listed under the same master id.
        collectItems(publication, master->items, -1, master->id, seen, out);
        if (master->left) collectItems(publication, master->left->items, -1, master->id, seen, out);
    }
    return out;
}

std::vector<std::pair<int, int>> findInText(std::u16string_view text, std::u16string_view needle,
                                            FindOptions options) {
    std::vector<std::pair<int, int>> out;
    if (needle.empty()) return out;
    std::size_t start = 0;
    while (start < text.size()) {
        const int length = matchAt(text, start, needle, options.matchCase);
        const int from = static_cast<int>(start);
        // A length of 0 can only come from an empty needle and is never accepted.
        bool accepted = length > 0;
        if (accepted && options.wholeWord == WholeWord::Yes) {
            std::size_t after = start + std::size_t(length);
            const UChar32 next = after < text.size() ? codePointAt(text, after) : U_SENTINEL;
            // With WholeWord, searching "cat" in "cats cat" rejects the match at 0 because "s"
            // follows, then accepts (5, 8), bounded by a space and the end of the text.
            accepted = !isWordCharacter(codePointBefore(text, from)) && !isWordCharacter(next);
        }
        if (accepted) {
            out.emplace_back(from, from + length);
            // Resuming after the match keeps matches from overlapping: searching "aa" in "aaa"
            // yields only (0, 2).
            start += std::size_t(length);
        } else {
            // Step a whole code point so a match never starts inside a surrogate pair.
            codePointAt(text, start);
        }
    }
    return out;
}

FindResult findMatches(const model::Publication& publication, std::u16string_view needle,
                       FindOptions options) {
    FindResult result;
    // The places are returned even for an empty needle, and FindMatch::place indexes into this
    // list.
    result.places = searchOrder(publication);
    if (needle.empty()) return result;
    for (std::size_t p = 0; p < result.places.size(); ++p) {
        const model::StoryPtr* story = publication.stories.find(result.places[p].storyId);
        const auto& paragraphs = (*story)->paragraphs;
        for (std::size_t i = 0; i < paragraphs.size(); ++i) {
            // Offsets refer to the text model::paragraphText builds, the same text replaceAll
            // searches, so a match found here lines up with the replaced range.
            const std::u16string text = model::paragraphText(*paragraphs[i]);
            for (const auto& [start, end] : findInText(text, needle, options))
                result.matches.push_back(FindMatch{p, int(i), start, end});
        }
    }
    return result;
}

int replaceAll(model::Publication& working, std::u16string_view needle,
               std::u16string_view replacementText, FindOptions options) {
    // Line feeds in the replacement would split paragraphs under the walk's indices: they become
    // forced line breaks inside the paragraph instead.
    std::u16string replacement(replacementText);
    for (char16_t& c : replacement)
        if (c == u'\n' || c == u'\r') c = model::LINE_BREAK;
    int replaced = 0;
    for (const StoryPlace& place : searchOrder(working)) {
        model::editStory(working, place.storyId, [&](model::Story& story) {
            for (std::size_t i = 0; i < story.paragraphs.size(); ++i) {
                const std::u16string text = model::paragraphText(*story.paragraphs[i]);
                const auto matches = findInText(text, needle, options);
                // Matches are replaced from the last one back: in "cat and cat" the match (8, 11)
                // is replaced before (0, 3), so the earlier offsets still point at the right text
                // whatever the replacement's length.
                for (auto it = matches.rbegin(); it != matches.rend(); ++it) {
                    const int para = static_cast<int>(i);
                    // deleteRange returns where the removed text began; inserting there puts the
                    // replacement in its place, and an empty replacement only deletes.
                    const model::TextPosition at =
                        model::deleteRange(story, {para, it->first}, {para, it->second});
                    // The replacement takes the formatting of the text it replaces.
                    if (!replacement.empty()) model::insertText(story, at, replacement);
                    ++replaced;
                }
            }
        });
    }
    return replaced;
}

std::string matchStatus(std::optional<std::size_t> current, std::size_t count) {
    // A current index of 1 with 7 matches gives "2 / 7"; a current index with no matches falls
    // back to "0 matches".
    if (current && count > 0) return std::to_string(*current + 1) + " / " + std::to_string(count);
    return std::to_string(count) + (count == 1 ? " match" : " matches");
}

} // namespace pagora::core
