#pragma once
// The editor: the open publication with its asset bytes, change history, selection, view state and
// cached layout. Every change of the publication goes through `apply` (or a text change built on
// it) and is recorded as one undo step; everything else observes the editor through its listeners
// and version counter. The editor lives on the interface thread and is not thread-safe.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/AssetStore.h"
#include "core/Selection.h"
#include "core/Services.h"
#include "core/ViewState.h"
#include "model/History.h"
#include "model/NewPublication.h"
#include "model/Patch.h"
#include "model/Publication.h"
#include "model/TextOperations.h"

namespace pagora::core {

struct ApplyOptions {
    // Changes with the same key in quick succession merge into one undo step.
    std::optional<std::string> coalesceKey;
    // The selection after the change (and after redo); by default the selection stays.
    std::optional<Selection> selectionAfter;
};

enum class SelectMode { Replace, Add, Toggle };
enum class Extend { No, Yes };
enum class KeepPreferredX { No, Yes };
enum class DeleteUnit { Char, Word };
enum class CaretMove {
    Left,
    Right,
    WordLeft,
    WordRight,
    Up,
    Down,
    LineStart,
    LineEnd,
    StoryStart,
    StoryEnd
};

// Set while the user picks the frame that a text frame's story continues into.
struct PendingLink {
    std::string fromFrameId;
    friend bool operator==(const PendingLink&, const PendingLink&) = default;
};

// One story range that formatting commands act on.
struct FormattingTarget {
    std::string storyId;
    model::TextPosition start;
    model::TextPosition end;
};

// The format shown for the selection. Members missing from `chars` or `para` are mixed;
// `paragraphStyleId` is absent when the paragraphs have different styles and holds an empty
// inner value when they all use the default style.
struct SelectionFormat {
    model::Json chars = model::Json::object();
    model::Json para = model::Json::object();
    std::optional<std::optional<std::string>> paragraphStyleId;
};

class Editor {
public:
    using Listener = std::function<void()>;
    using ListenerId = std::uint64_t;
    // A story edit that returns where the caret goes.
    using TextEdit = std::function<model::TextPosition(model::Story&)>;

    // Starts on the given publication with an empty asset store and a saved, empty history.
    // Null services mean the placeholder services.
    explicit Editor(model::PublicationPtr publication, std::shared_ptr<Services> services = {},
                    AssetStore assets = {});

    // ---- Observation -------------------------------------------------------------------------

    // Calls the listener after every notification until it is unsubscribed.
    ListenerId subscribe(Listener listener);
    void unsubscribe(ListenerId id);
    std::uint64_t version() const { return version_; }
    // Increments the version and calls every listener. Listeners may subscribe, unsubscribe or
    // change the editor; the ones called are those subscribed when the notification began.
    void emit();

    // ---- State -------------------------------------------------------------------------------

    const model::PublicationPtr& publication() const { return doc_; }
    const AssetStore& assets() const { return assets_; }
    AssetStore& mutableAssets() { return assets_; }
    const std::optional<std::string>& filePath() const { return filePath_; }
    const model::History& history() const { return history_; }
    const Selection& selection() const { return selection_; }
    const ViewState& view() const { return view_; }
    const std::string& tool() const { return tool_; }
    const model::Props* pendingFormat() const {
        return pendingFormat_ ? &*pendingFormat_ : nullptr;
    }
    // Absent: no style pending; an empty inner value: explicitly no character style.
    const std::optional<std::optional<std::string>>& pendingCharStyleId() const {
        return pendingCharStyleId_;
    }
    const std::optional<PendingLink>& pendingLink() const { return pendingLink_; }
    std::optional<double> preferredX() const { return preferredX_; }
    bool dirty() const { return history_.isDirty(); }

    // ---- Layout ------------------------------------------------------------------------------

    // The layout of the current publication, computed at most once per publication value.
    LayoutPtr layout();
    // The layout of any publication value (for example a scratch copy), not cached.
    LayoutPtr layoutOf(const model::Publication& publication) const {
        return services_->layout(publication);
    }
    // Drops the cached layout (for example after fonts changed) and notifies.
    void invalidateLayout();

    // ---- Changes -----------------------------------------------------------------------------

    // Runs the change on the publication and records it under the label. Cancels a running
    // preview first. Returns false, records nothing and notifies nobody when the change changed
    // nothing. A change that throws leaves publication and history as they were.
    bool apply(const std::string& label, const model::ChangeFunction& change,
               ApplyOptions options = {});

    // Shows the change applied to the publication as it was before the first preview, without
    // recording it; repeated previews always start from that base.
    void preview(const model::ChangeFunction& change);
    bool isPreviewing() const { return previewBase_ != nullptr; }
    // Restores the very publication value the preview started from.
    void cancelPreview();
    // Restores the base and applies the final change as one step. Notifies even when the final
    // change records nothing, since the preview is gone.
    bool commitPreview(const std::string& label, const model::ChangeFunction& change,
                       ApplyOptions options = {});

    // Nothing happens when there is nothing to undo or redo.
    void undo();
    void redo();

    // Replaces the publication with a new one made from the options.
    void newDocument(const model::NewPublicationOptions& options = {});
    // Replaces publication, asset store and file path; clears history, selection and pending
    // link; resets the page shown and the spread mode; notifies.
    void replaceDocument(model::PublicationPtr publication, AssetStore assets,
                         std::optional<std::string> path);
    // Reads a publication file (throws PublicationFileError), replaces the publication with it
    // and returns the reader's warnings.
    std::vector<std::string> open(std::span<const std::uint8_t> bytes,
                                  std::optional<std::string> path);
    // The publication file's bytes; the current state becomes the saved one.
    Bytes save();
    // The publication as last committed: without a live preview, which is not part of the
    // history and never goes into a file.
    const model::PublicationPtr& committedPublication() const {
        return previewBase_ ? previewBase_ : doc_;
    }
    // Records that the committed publication was written elsewhere (for example with embedded
    // fonts): the current state becomes the saved one and the file path, when given, the
    // editor's path. Notifies.
    void markSaved(std::optional<std::string> path = std::nullopt);
    // Records that the publication exists in no file of its own (an imported document): it
    // counts as unsaved until the next save. Notifies.
    void markUnsaved();

    // ---- Selection and view ------------------------------------------------------------------

    // Replace takes the ids; Add appends the ids not yet selected; Toggle flips each id. Ends text
    // editing, clears pending formatting and seals the history.
    void select(const std::vector<std::string>& ids, SelectMode mode = SelectMode::Replace);
    void clearSelection();
    // Selects the items a change just made (pasted or duplicated items, a new group) and records
    // that selection as the change's after-state, so redo selects them again.
    void selectChangeResult(const std::vector<std::string>& ids);
    // The selected items that exist, in selection order.
    std::vector<model::ItemPtr> selectedItems() const;
    // Any tool but "select" and "text" ends text editing.
    void setTool(const std::string& id);
    // Changes view settings; notifies when anything changed. The active page is clamped.
    void setView(const std::function<void(ViewState&)>& change);
    // Shows the page (clamped), leaves master editing and clears the selection.
    void setActivePage(int index);
    // Ignores a frame that is not a text frame; notifies only when the frame changes.
    void setPendingLink(std::optional<PendingLink> link);
    // The master being edited, else the id of the page shown.
    std::string activeContainerId() const;
    // Drops what no longer exists from the selection, clamps text positions and the active page,
    // leaves editing a master that no longer exists, and drops a pending link whose frame is no
    // longer a text frame. Returns whether anything
    // changed; does not notify.
    bool sanitizeSelection();

    // ---- Text editing ------------------------------------------------------------------------

    // Starts editing a text frame's story with the caret at the position, else at the first
    // position the frame shows, else at the story start. Nothing for other items.
    void beginTextEdit(const std::string& frameId,
                       std::optional<model::TextPosition> position = std::nullopt);
    // Starts editing the story of a table cell; nothing for a missing or merged cell.
    void beginCellEdit(const std::string& tableId, int row, int column,
                       model::TextPosition position = {});
    // Turns the text selection back into the selection of its frame.
    void endTextEdit();
    bool isEditingText() const { return selection_.text.has_value(); }
    // Sets the text range (clamped); clears pending formatting and, unless kept, the preferred x.
    void setTextSelection(model::TextPosition anchor, std::optional<model::TextPosition> focus = {},
                          KeepPreferredX keep = KeepPreferredX::No);
    // The ordered text range, or nothing when no text is edited.
    std::optional<std::pair<model::TextPosition, model::TextPosition>> textRange() const;
    // The story being edited, or null.
    model::StoryPtr story() const;

    // Runs the edit on the edited story as one change (see apply); the caret then collapses to
    // the position the edit returned. Returns whether anything changed.
    bool textChange(const std::string& label, const std::optional<std::string>& coalesceKey,
                    const TextEdit& edit);
    // Replaces the selected text with the text, in the pending format when there is one.
    void typeText(std::u16string_view text);
    void insertParagraphBreak();
    // Types one special character (line, column or frame break, no-break space).
    void insertSpecial(char16_t character);
    void insertField(model::FieldKind kind);
    void deleteBackward(DeleteUnit unit = DeleteUnit::Char);
    void deleteForward(DeleteUnit unit = DeleteUnit::Char);
    void moveCaret(CaretMove move, Extend extend = Extend::No);
    // Moves the selection to the frame that shows the caret when that is another plain frame.
    void followCaretFrame();
    // Whether the paragraph at the position runs right to left.
    bool isRtlAt(model::TextPosition position) const;
    void selectAllText();
    void selectWordAt(model::TextPosition position);
    void selectParagraphAt(model::TextPosition position);

    // ---- Formatting --------------------------------------------------------------------------

    // While editing text, the selected range; otherwise every story of the selected text frames
    // and tables (cells not covered by a merge), whole, each once.
    std::vector<FormattingTarget> formattingTargets() const;
    // Sets character overrides (null members remove one) and optionally the character style.
    // At a collapsed caret in a non-empty paragraph they wait for the next typed text.
    void setCharProps(const model::Props& props, const model::StyleIdChange& styleId = {});
    void setParagraphProps(const model::Props& props);
    // Gives the target paragraphs the style (null: the default) and drops their overrides.
    void applyParagraphStyle(const std::optional<std::string>& styleId);
    void applyCharacterStyle(const std::optional<std::string>& styleId);
    SelectionFormat getSelectionFormat() const;

    // ---- Items -------------------------------------------------------------------------------

    // Assigns the members of `fields` (as in the publication file) to every selected item in one
    // change. Returns whether anything changed.
    bool updateSelectedItems(const model::Json& fields,
                             const std::string& label = "Change properties",
                             ApplyOptions options = {});
    // While editing text, deletes forward; otherwise deletes the unlocked selected items in one
    // "Delete" step and empties the selection.
    void deleteSelection();

private:
    enum class Notify { No, Yes };

    bool applyChange(const std::string& label, const model::ChangeFunction& change,
                     ApplyOptions options, Notify notify);
    void restorePreviewBase();
    enum class HistoryDirection { Back, Forward };
    // Undo or redo: drops a live preview, then restores the publication and selection of the
    // neighbouring step.
    void stepThroughHistory(HistoryDirection direction);
    bool followCaretFrameQuietly();
    void clearPending();
    std::string language() const;
    bool editTargets(const std::string& label,
                     const std::function<void(model::Story&, const FormattingTarget&)>& edit);

    std::shared_ptr<Services> services_;
    model::PublicationPtr doc_;
    AssetStore assets_;
    model::History history_;
    Selection selection_;
    ViewState view_;
    std::string tool_ = "select";
    std::optional<model::Props> pendingFormat_;
    std::optional<std::optional<std::string>> pendingCharStyleId_;
    std::optional<std::string> filePath_;
    std::optional<PendingLink> pendingLink_;
    std::uint64_t version_ = 0;
    model::PublicationPtr cachedLayoutFor_;
    LayoutPtr cachedLayout_;
    std::optional<double> preferredX_;
    model::PublicationPtr previewBase_;
    std::map<ListenerId, Listener> listeners_;
    ListenerId nextListenerId_ = 1;
};

} // namespace pagora::core
