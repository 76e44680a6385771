#pragma once
// Editing text on the canvas, without a window: where a story is shown on a page, which text
// position a page point falls on, the key table of the text input, press counting, table-cell
// navigation and input-method composition. The canvas widget feeds these with plain values and
// draws what they answer.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/Geometry.h"
#include "model/Publication.h"
#include "text/LayoutResult.h"

namespace pagora::core {
class Editor;
}

namespace pagora::canvas {

// One place where a story is laid out on a page: a text frame (or a master's frame seen on the
// page), or a table cell.
struct StoryContainer {
    std::string frameKey; // the layout's key
    std::string itemId;   // the text frame, or the table
    int pageIndex = 0;
    model::Matrix toPage; // frame-local points to page points
    model::Rect area;     // the local area hit testing measures against
    bool cell = false;
};

// The containers of the story on the page, frames of the page's master included.
std::vector<StoryContainer> storyContainers(const model::Publication& document,
                                            const text::LayoutResult& layout,
                                            std::string_view storyId, int pageIndex);

// The containers of the story among a master side's items (page index -1), laid out as the
// master itself.
std::vector<StoryContainer> masterStoryContainers(const model::ItemList& items,
                                                  const text::LayoutResult& layout,
                                                  std::string_view storyId);

// The text position nearest the page point among the containers (nearest container first, by
// distance to its area); none when there are no containers. `frame` receives the container.
std::optional<model::TextPosition> hitTextPosition(const model::Publication& document,
                                                   const text::LayoutResult& layout,
                                                   const std::vector<StoryContainer>& containers,
                                                   model::Point pagePoint,
                                                   const StoryContainer** frame = nullptr);

// What a key does in the text input.
enum class TextKeyAction {
    Left,
    Right,
    WordLeft,
    WordRight,
    Up,
    Down,
    LineStart,
    LineEnd,
    StoryStart,
    StoryEnd,
    DeleteBackward,
    DeleteBackwardWord,
    DeleteToLineStart,
    DeleteForward,
    DeleteForwardWord,
    ParagraphBreak,
    LineBreak,
    NextCell,
    PreviousCell,
    TypeTab,
    Nothing, // consumed without an effect (Shift+Tab in a text frame)
    Escape,
};

struct TextKey {
    std::string key; // "ArrowLeft", "Home", "Backspace", "Enter", "Tab", "Escape", …
    bool meta = false, ctrl = false, alt = false, shift = false;
};

struct TextKeyResult {
    TextKeyAction action;
    bool extend = false; // Shift extends the selection for every motion
};

// The action of a key in the text input, or none when the key is left to the commands. "Mod" is
// Cmd on macOS and Ctrl elsewhere; "Word" is Alt on macOS and Ctrl elsewhere.
std::optional<TextKeyResult> textKeyAction(const TextKey& key, bool isMac, bool inTableCell);

// Runs a motion, deletion or break on the editor. Cell moves go to the next or previous cell in
// reading order that no merge covers, with its whole text selected; at the table's ends nothing
// happens. Returns false for Escape and Nothing, which the caller handles.
bool runTextKey(core::Editor& editor, const TextKeyResult& key);

// Primary presses within 450 ms and 5 px of the previous one count up (double, triple press).
class PressCounter {
public:
    using Clock = std::chrono::steady_clock;
    int press(model::Point viewPoint, Clock::time_point when);

private:
    std::optional<Clock::time_point> last_;
    model::Point lastPoint_;
    int count_ = 0;
};

// An input-method composition: the text being composed shown as a preview in the story, then
// inserted once as one undo step when it is committed.
class Composition {
public:
    bool active() const { return base_ != nullptr; }
    const std::u16string& text() const { return text_; }
    const std::string& storyId() const { return storyId_; }
    model::TextPosition position() const { return position_; }
    // The text a commit just inserted; typed text equal to it is a duplicate delivery.
    const std::u16string& justCommitted() const { return justCommitted_; }
    void clearJustCommitted() { justCommitted_.clear(); }

    // Deletes a selected range first, then records where the composition happens.
    void start(core::Editor& editor);
    // Shows the text as a preview; abandons the composition when the publication changed under
    // it by anything but the preview.
    void update(core::Editor& editor, std::u16string_view text);
    // Drops the preview and types the final text (else the last composed text) as one step.
    void commit(core::Editor& editor, std::optional<std::u16string> text);
    // Drops the preview without typing.
    void cancel(core::Editor& editor);

private:
    model::PublicationPtr base_;
    model::PublicationPtr preview_;
    std::string storyId_;
    model::TextPosition position_;
    std::u16string text_;
    std::u16string justCommitted_;
};

} // namespace pagora::canvas
