#pragma once
// Copy, cut and paste of formatted text and of page items. Inside the program the whole content
// travels as a payload; other programs get its plain text, and other windows or runs of the
// program get the payload as JSON under kClipboardMimeType, with every byte array written as
// {"__u8": base64}. A JSON payload read from the clipboard is foreign input: it is size-bounded
// and checked like an opened publication file before anything of it is pasted.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/AssetStore.h"
#include "model/Geometry.h"
#include "model/IdMap.h"
#include "model/Publication.h"

namespace pagora::core {

class Editor;

inline constexpr const char* kClipboardMimeType = "application/x-pagora-dtp+json";
inline constexpr const char* kClipboardKind = "pagora-clipboard";
// Clipboard JSON longer than this is not read (pictures travel inside it as base64).
inline constexpr std::size_t kMaxClipboardJsonBytes = 256u * 1024 * 1024;
// Items, counted through groups, and paragraphs a payload may hold.
inline constexpr std::size_t kMaxClipboardItems = 10000;
inline constexpr std::size_t kMaxClipboardParagraphs = 200000;
// Offset of pasted items from their originals, in points.
inline constexpr double kPasteOffset = 12;

struct ClipboardPayload {
    enum class Kind { Text, Items };
    Kind kind = Kind::Text;
    // Text: the copied range's paragraphs.
    std::vector<model::Paragraph> paragraphs;
    // Items: deep copies in selection order, every story they show, and their pictures.
    model::ItemList items;
    model::IdMap<model::StoryPtr> stories;
    std::vector<model::Asset> assets;
    AssetStore assetData;
    // UTF-8; paragraphs joined by a line feed, stories by an empty line.
    std::string plainText;
};

// The selected text range (none when it is empty), else deep copies of the selected items (none
// when nothing is selected).
std::optional<ClipboardPayload> copySelection(const Editor& editor);
// Copies, then deletes what was copied.
std::optional<ClipboardPayload> cutSelection(Editor& editor);

// Pastes a payload: while text is edited its paragraphs (or plain text) replace the selected
// range; otherwise its items go into the active page or master, moved by the offset, and become
// the selection. One undo step "Paste". Returns whether anything was pasted.
bool pastePayload(Editor& editor, const ClipboardPayload& payload, double offset = kPasteOffset);
// Replaces the selected text range with the text (line breaks become paragraph breaks).
bool pastePlainText(Editor& editor, std::u16string_view text);
// A new text box holding the text (CR LF and CR read as LF) in the active page or master,
// selected. Blank text pastes nothing.
bool pasteTextBox(Editor& editor, std::u16string_view text, const model::Rect& box);
// The box of a pasted-text frame placed from the window: 60 % of the page width (at most 360 pt)
// by 40 % of its height (at most 200 pt), centred on the page.
model::Rect pastedTextBoxOnPage(const model::PageSetup& setup);

// What a paste converted from foreign markup is aimed at, fixed when the paste starts: the open
// publication and the story being edited (none when no text is edited).
struct PasteTarget {
    std::string publicationId;
    std::optional<std::string> storyId;
    friend bool operator==(const PasteTarget&, const PasteTarget&) = default;
};
PasteTarget pasteTargetOf(const Editor& editor);

// Pastes converted paragraphs (rich text from the clipboard) in one step "Paste": into the
// selected text range when the editor still edits the target's story, else, when the target had
// no story and still none is edited, as a new text box with `box` in the active page or master.
// A paste whose target is gone (another publication, another story, editing started or ended)
// pastes nothing and returns false, so a late conversion never lands somewhere else.
bool pasteParagraphs(Editor& editor, const PasteTarget& target,
                     std::vector<model::Paragraph> paragraphs, const model::Rect& box);

// The text with CR LF and lone CR read as LF.
std::u16string normalizeLineEnds(std::u16string_view text);

// The payload as clipboard JSON.
std::string payloadToJson(const ClipboardPayload& payload);

struct ClipboardReadResult {
    std::optional<ClipboardPayload> payload;
    // Things left out (items of unknown kinds, links to other schemes).
    std::vector<std::string> warnings;
};

// Reads clipboard JSON. Text that is too long, not JSON, or not of the clipboard kind gives no
// payload; items, stories, assets and paragraphs are checked and repaired as an opened file's
// are; items of unknown kinds are dropped and links other than web and mail addresses removed,
// each with a warning.
ClipboardReadResult payloadFromJson(std::string_view text);

} // namespace pagora::core
