#pragma once
// The operations on story text that every editing path uses: typing, paragraph breaks, deleting,
// formatting runs and paragraphs, copying and pasting paragraphs, and run normalisation.
//
// The story operations edit a working copy of one story (a Story value whose paragraphs are
// shared nodes): they replace only the paragraphs they change, and a paragraph whose content ends
// up equal to what it was keeps its node, so untouched text stays cached and an edit that changes
// nothing records no step. Positions are clamped into the story first; all offsets are UTF-16
// code units. A story without paragraphs is left alone.

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "model/Publication.h"
#include "model/Story.h"

namespace pagora::model {

// Formatting given for inserted text instead of the formatting of the text before the caret.
struct RunFormat {
    std::optional<std::string> styleId;
    Props props = Json::object();
};

// A change of a character or paragraph style id: absent keeps the id, an empty inner value
// clears it.
using StyleIdChange = std::optional<std::optional<std::string>>;

enum class ClearStyle { No, Yes };
enum class ClearProps { No, Yes };

// The run whose formatting applies to text typed at `offset`: the first non-field run with
// start < offset <= end, else the first non-field run, else the first run. A paragraph without
// runs gives an empty unformatted run.
const Run& runForFormatting(const Paragraph& paragraph, int offset);

// Splits the run that straddles `offset` into two (both keep style, props, link and field) and
// returns the index of the run that starts at `offset`; past the end, the number of runs.
int splitRunsAt(Paragraph& paragraph, int offset);

// Drops empty non-field runs and merges equal neighbours (see mergeEqualRuns). When nothing is
// left, one empty run takes the style and props of the first run the paragraph had.
void normalizeRuns(Paragraph& paragraph);

// Inserts text at the position, line feeds (and CR LF or lone CR) becoming paragraph breaks.
// The text takes the formatting of runForFormatting at the position, or `format` when given.
// Returns the position after the inserted text.
TextPosition insertText(Story& story, TextPosition position, std::u16string_view text,
                        const std::optional<RunFormat>& format = std::nullopt);

// Inserts a field run formatted like the text before the position; returns the position after
// it.
TextPosition insertFieldRun(Story& story, TextPosition position, FieldKind kind);

// Breaks the paragraph at the position and returns the start of the new paragraph. At the end of
// a paragraph `nextStyleId` (when given) styles the new paragraph, with empty props unless it is
// the current style; otherwise the new paragraph keeps the current style and props. A dropCap
// override is never carried over.
TextPosition splitParagraph(Story& story, TextPosition position,
                            const std::optional<std::string>& nextStyleId = std::nullopt);

// Removes the text between two positions (in either order), joining paragraphs; the joined
// paragraph keeps the first one's style and props. Returns the start position.
TextPosition deleteRange(Story& story, TextPosition a, TextPosition b);

// Sets run overrides in a range: each member of `props` replaces the override, a null member
// removes it; `styleId` (when given) replaces the character style. An empty range inside a
// non-empty paragraph is skipped; in an empty paragraph the one empty run is changed.
void setRunProps(Story& story, TextPosition a, TextPosition b, const Props& props,
                 const StyleIdChange& styleId = std::nullopt);

// Empties run overrides in a range and, by default, removes character styles. A collapsed range
// changes nothing.
void clearRunFormatting(Story& story, TextPosition a, TextPosition b,
                        ClearStyle clearStyle = ClearStyle::Yes);

// Sets (or, for null members, removes) paragraph overrides of the paragraphs first…last, which
// are ordered and clamped to the story.
void setParagraphPropsRange(Story& story, int first, int last, const Props& props);

// Gives the paragraphs first…last a paragraph style (null: the default style) and, by default,
// drops their overrides.
void setParagraphStyleRange(Story& story, int first, int last,
                            const std::optional<std::string>& styleId,
                            ClearProps clearProps = ClearProps::Yes);

// Copies of the paragraphs of a range, cut to the range and normalised. A collapsed range gives
// one empty paragraph.
std::vector<Paragraph> copyRange(const Story& story, TextPosition a, TextPosition b);

// Pastes paragraphs at the position: the first one's runs join the target paragraph, the others
// follow with their own styles and props, and the text after the position ends the last one.
// Returns the end of the pasted text; an empty list changes nothing.
TextPosition insertParagraphs(Story& story, TextPosition position,
                              const std::vector<Paragraph>& paragraphs);

namespace detail {
// Whether the working copy differs from the stored story by any member or paragraph node.
bool storyChanged(const Story& stored, const Story& working);
} // namespace detail

// Runs `edit` on a working copy of the story with the given id and stores the copy when the
// edit changed it. Returns the edit's result, or nothing for an unknown id (nothing changes).
template <class Edit>
auto editStory(Publication& working, std::string_view storyId, Edit&& edit)
    -> std::optional<decltype(edit(std::declval<Story&>()))>
requires(!std::is_void_v<decltype(edit(std::declval<Story&>()))>) {
    const StoryPtr* stored = working.stories.find(storyId);
    if (!stored || !*stored) return std::nullopt;
    Story story = **stored;
    auto result = edit(story);
    if (detail::storyChanged(**stored, story))
        working.stories.put(std::string(storyId), std::make_shared<const Story>(std::move(story)));
    return result;
}

// The same for edits without a result; returns whether the story exists.
template <class Edit>
bool editStory(Publication& working, std::string_view storyId,
               Edit&& edit) requires std::is_void_v<decltype(edit(std::declval<Story&>()))> {
    const StoryPtr* stored = working.stories.find(storyId);
    if (!stored || !*stored) return false;
    Story story = **stored;
    edit(story);
    if (detail::storyChanged(**stored, story))
        working.stories.put(std::string(storyId), std::make_shared<const Story>(std::move(story)));
    return true;
}

} // namespace pagora::model
