/*
 * Holds the open publication in doc_ together with its assets, an undo history, the selection,
 * view state, formatting waiting at the caret, and a layout cache keyed by the publication
 * pointer. Every document change goes through applyChange or replaceDocument, and every observable
 * change ends in emit, which bumps version_ and calls each listener. A preview swaps doc_ for a
 * changed copy and keeps the original in previewBase_; committing, applying, undoing and redoing
 * first drop or restore that base. Text edits go through textChange, which edits the selected
 * story and places the caret at the position the edit returns. Geometry questions such as frame
 * starts, caret positions and line ends go to the Services object, which is never null.
 */
#include "core/Editor.h"

#include <algorithm>
#include <set>
#include <utility>

#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/utf16.h>

#include "core/PublicationFile.h"
#include "model/Attributes.h"
#include "model/ItemOperations.h"
#include "model/Structure.h"
#include "model/Styles.h"
#include "model/TextNavigation.h"

namespace pagora::core {

using model::Paragraph;
using model::Publication;
using model::PublicationPtr;
using model::Story;
using model::StoryPtr;
using model::TextPosition;

namespace {

// Facing publications are shown two pages at a time; all others one page at a time.
SpreadMode spreadFor(const Publication& publication) {
    return model::isFacing(publication) ? SpreadMode::TwoPage : SpreadMode::Single;
}

// Returns null unless an item with this id exists, has type "text" and yields TextFrameData, so
// callers can treat any other kind of item like a missing one.
const model::TextFrameData* textFrameData(const Publication& publication, std::string_view id) {
    model::ItemPtr item = model::itemById(publication, id);
    if (!item || item->type != "text") return nullptr;
    return item->as<model::TextFrameData>();
}

StoryPtr storyById(const Publication& publication, std::string_view id) {
    const StoryPtr* story = publication.stories.find(id);
    return story ? *story : nullptr;
}

// Does no bounds check; every caller either clamps the index or has confirmed the story has
// paragraphs.
const Paragraph& paragraphAt(const Story& story, int index) {
    return *story.paragraphs[static_cast<std::size_t>(index)];
}

int paragraphCount(const Story& story) {
    return static_cast<int>(story.paragraphs.size());
}

// Whether the text holds a pictographic emoji or a regional indicator (half of a flag), whose
// whole cluster Backspace removes at once.
bool holdsEmoji(std::u16string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        UChar32 c;
        // U16_NEXT advances i past a whole surrogate pair and yields the code point, so a flag,
        // made of two regional indicators of two units each, is tested as two code points.
        U16_NEXT(text.data(), i, text.size(), c);
        if (u_hasBinaryProperty(c, UCHAR_EXTENDED_PICTOGRAPHIC) ||
            u_hasBinaryProperty(c, UCHAR_REGIONAL_INDICATOR))
            return true;
    }
    return false;
}

// Members of `overrides` replace those of `props`; a null member removes one.
model::Props overlaid(model::Props props, const model::Props& overrides) {
    // Trace: props {"size":12,"bold":true} with overrides {"size":14,"bold":null} gives
    // {"size":14}; a non-object props starts from an empty object so the overrides can still be
    // added.
    if (!props.is_object()) props = model::Json::object();
    if (!overrides.is_object()) return props;
    for (const auto& [key, value] : overrides.items()) {
        if (value.is_null())
            props.erase(key);
        else
            props[key] = value;
    }
    return props;
}

} // namespace

// A null services pointer is replaced with PlaceholderServices, which is why every later
// services_-> call can go ahead without a check.
Editor::Editor(PublicationPtr publication, std::shared_ptr<Services> services, AssetStore assets)
    : services_(services ? std::move(services) : std::make_shared<PlaceholderServices>()),
      doc_(std::move(publication)), assets_(std::move(assets)) {
    view_.spread = spreadFor(*doc_);
}

// ---- Observation ---------------------------------------------------------------------------

Editor::ListenerId Editor::subscribe(Listener listener) {
    // Ids only increase, so an id released by unsubscribe is never handed out again.
    ListenerId id = nextListenerId_++;
    listeners_.emplace(id, std::move(listener));
    return id;
}

void Editor::unsubscribe(ListenerId id) {
    listeners_.erase(id);
}

void Editor::emit() {
    // The version is bumped before any listener runs, so every listener already sees the new
    // number.
    ++version_;
    // A copy, so that listeners may subscribe and unsubscribe while being called.
    auto listeners = listeners_;
    for (auto& [id, listener] : listeners)
        listener();
}

// ---- Layout --------------------------------------------------------------------------------

LayoutPtr Editor::layout() {
    // The cache is keyed on the doc_ pointer, so any new publication, whether from a change, an
    // undo or a preview, recomputes the layout; a null result is replaced with an empty Layout so
    // callers can always dereference it.
    if (!cachedLayout_ || cachedLayoutFor_ != doc_) {
        cachedLayout_ = services_->layout(*doc_);
        if (!cachedLayout_) cachedLayout_ = std::make_shared<const Layout>();
        cachedLayoutFor_ = doc_;
    }
    return cachedLayout_;
}

// Resetting the pointer key forces a new layout for the same doc_; this is for changes to
// something outside the publication that the layout depends on.
void Editor::invalidateLayout() {
    cachedLayout_.reset();
    cachedLayoutFor_.reset();
    emit();
}

// ---- Changes -------------------------------------------------------------------------------

bool Editor::apply(const std::string& label, const model::ChangeFunction& change,
                   ApplyOptions options) {
    return applyChange(label, change, std::move(options), Notify::Yes);
}

// 1. A running preview is dropped: the change applies to the publication before the preview.
// 2. The history runs and records the change with the selection before and after it.
// 3. An unchanged publication ends here (notifying only when a preview was dropped).
// 4. The new publication gets its modification time (not part of the recorded change), the
//    selection follows and is sanitised.
bool Editor::applyChange(const std::string& label, const model::ChangeFunction& change,
                         ApplyOptions options, Notify notify) {
    const bool droppedPreview = isPreviewing();
    // Starting from the preview base means the preview's effects are thrown away rather than built
    // into the recorded change.
    const PublicationPtr base = droppedPreview ? previewBase_ : doc_;
    Selection before = selection_;
    Selection after = options.selectionAfter.value_or(before);
    PublicationPtr result = history_.apply(
        base, change, model::HistoryStep{label, options.coalesceKey, before, std::move(after)});
    previewBase_.reset();
    // A result identical to the base pointer means the change did nothing; doc_ still falls back
    // to the base, which undoes any preview that was showing.
    if (result == base) {
        doc_ = base;
        if (droppedPreview && notify == Notify::Yes) emit();
        return false;
    }
    doc_ = model::update(result, model::touchModified);
    // Without an explicit selectionAfter, the selection stays as it was, and sanitizeSelection
    // drops any ids the change deleted.
    if (options.selectionAfter) selection_ = std::move(*options.selectionAfter);
    sanitizeSelection();
    if (notify == Notify::Yes) emit();
    return true;
}

void Editor::preview(const model::ChangeFunction& change) {
    // Each preview is computed from the original base, not from the previous preview, so dragging
    // through fifty positions never piles fifty changes on top of each other.
    PublicationPtr base = previewBase_ ? previewBase_ : doc_;
    doc_ = model::update(base, change);
    previewBase_ = std::move(base);
    emit();
}

void Editor::restorePreviewBase() {
    // Does not emit; every caller emits once it has finished its own work.
    if (!previewBase_) return;
    doc_ = std::move(previewBase_);
    previewBase_.reset();
}

void Editor::cancelPreview() {
    if (!isPreviewing()) return;
    restorePreviewBase();
    emit();
}

bool Editor::commitPreview(const std::string& label, const model::ChangeFunction& change,
                           ApplyOptions options) {
    // Restoring first makes the final change apply once to the unpreviewed publication; if it
    // changes nothing, the emit below still shows the restored base.
    restorePreviewBase();
    bool changed = applyChange(label, change, std::move(options), Notify::Yes);
    if (!changed) emit();
    return changed;
}

void Editor::undo() {
    stepThroughHistory(HistoryDirection::Back);
}

void Editor::redo() {
    stepThroughHistory(HistoryDirection::Forward);
}

void Editor::stepThroughHistory(HistoryDirection direction) {
    const bool droppedPreview = isPreviewing();
    // The preview is dropped before stepping, so undo and redo act on the committed publication.
    restorePreviewBase();
    std::optional<model::HistoryResult> result =
        direction == HistoryDirection::Back ? history_.undo(doc_) : history_.redo(doc_);
    if (!result) {
        if (droppedPreview) emit();
        return;
    }
    doc_ = result->publication;
    // The selection is restored only when the step stored one of type Selection; otherwise the
    // current selection stays and is sanitised.
    if (const auto* state = std::any_cast<Selection>(&result->state)) selection_ = *state;
    clearPending();
    preferredX_.reset();
    sanitizeSelection();
    emit();
}

void Editor::newDocument(const model::NewPublicationOptions& options) {
    replaceDocument(std::make_shared<const Publication>(model::newPublication(options)), {},
                    std::nullopt);
}

void Editor::replaceDocument(PublicationPtr publication, AssetStore assets,
                             std::optional<std::string> path) {
    // Everything tied to the old publication is reset, including history, selection, links,
    // pending formats, the page, master editing and the layout cache, so nothing refers to items
    // that no longer exist.
    previewBase_.reset();
    doc_ = std::move(publication);
    assets_ = std::move(assets);
    filePath_ = std::move(path);
    history_.clear();
    selection_ = {};
    pendingLink_.reset();
    clearPending();
    preferredX_.reset();
    view_.activePage = 0;
    view_.editingMasterId.reset();
    view_.spread = spreadFor(*doc_);
    cachedLayout_.reset();
    cachedLayoutFor_.reset();
    emit();
}

std::vector<std::string> Editor::open(std::span<const std::uint8_t> bytes,
                                      std::optional<std::string> path) {
    // If reading throws, the exception propagates before replaceDocument, so the editor keeps its
    // current publication.
    PublicationReadResult read = readPublicationFile(bytes);
    replaceDocument(std::make_shared<const Publication>(std::move(read.publication)),
                    std::move(read.assets), std::move(path));
    // replaceDocument has already emitted, so the saved mark is set here without a second
    // notification.
    history_.markSaved();
    return std::move(read.warnings);
}

Bytes Editor::save() {
    // Writes committedPublication rather than doc_, and then marks the history saved, which emits.
    Bytes bytes = writePublicationFile(*committedPublication(), assets_);
    markSaved();
    return bytes;
}

void Editor::markSaved(std::optional<std::string> path) {
    // Without a path, the previous file path is kept and only the saved mark moves.
    if (path) filePath_ = std::move(path);
    history_.markSaved();
    emit();
}

void Editor::markUnsaved() {
    history_.markUnsaved();
    emit();
}

// ---- Selection and view --------------------------------------------------------------------

void Editor::clearPending() {
    pendingFormat_.reset();
    pendingCharStyleId_.reset();
}

void Editor::selectChangeResult(const std::vector<std::string>& ids) {
    select(ids);
    // Writes the new selection into the latest history step's after-state, so redoing that step
    // restores it; this is skipped when there is no step to update.
    if (history_.canUndo()) history_.setAfterState(selection_);
}

void Editor::select(const std::vector<std::string>& ids, SelectMode mode) {
    std::vector<std::string>& selected = selection_.itemIds;
    switch (mode) {
    case SelectMode::Replace:
        // Toggle trace: selected [a, b] with ids [b, c] gives [a, c]; Add only appends ids not
        // already present, keeping their order.
        selected = ids;
        break;
    case SelectMode::Add:
        for (const std::string& id : ids)
            if (std::find(selected.begin(), selected.end(), id) == selected.end())
                selected.push_back(id);
        break;
    case SelectMode::Toggle:
        for (const std::string& id : ids) {
            auto it = std::find(selected.begin(), selected.end(), id);
            if (it == selected.end())
                selected.push_back(id);
            else
                selected.erase(it);
        }
        break;
    }
    // Any item selection ends text editing and discards the caret's pending format and remembered
    // column.
    selection_.text.reset();
    clearPending();
    preferredX_.reset();
    history_.seal();
    emit();
}

void Editor::clearSelection() {
    select({}, SelectMode::Replace);
}

std::vector<model::ItemPtr> Editor::selectedItems() const {
    model::IdMap<model::ItemLocation> found = model::findItems(*doc_, selection_.itemIds);
    std::vector<model::ItemPtr> items;
    // Items come back in selection order; ids the publication no longer has are skipped.
    for (const std::string& id : selection_.itemIds)
        if (const model::ItemLocation* location = found.find(id)) items.push_back(location->item);
    return items;
}

void Editor::setTool(const std::string& id) {
    tool_ = id;
    // Tools other than select and text end text editing, and the frame that was being edited stays
    // selected.
    if (id != "select" && id != "text" && selection_.text) {
        selection_ = Selection{{selection_.text->frameId}, std::nullopt};
        clearPending();
        history_.seal();
    }
    emit();
}

void Editor::setView(const std::function<void(ViewState&)>& change) {
    ViewState next = view_;
    change(next);
    next.activePage = std::clamp(next.activePage, 0, static_cast<int>(doc_->pages.size()) - 1);
    // An emit only happens when the changed view actually differs, after the active page has been
    // clamped into range.
    if (next == view_) return;
    view_ = std::move(next);
    emit();
}

void Editor::setActivePage(int index) {
    // Changing the page also leaves master editing and clears the selection, because items
    // selected on one page are not shown on the other.
    view_.activePage = std::clamp(index, 0, static_cast<int>(doc_->pages.size()) - 1);
    view_.editingMasterId.reset();
    selection_ = {};
    clearPending();
    preferredX_.reset();
    history_.seal();
    emit();
}

void Editor::setPendingLink(std::optional<PendingLink> link) {
    // A link starting from anything other than an existing text frame is ignored; setting the same
    // link again does not emit.
    if (link && !textFrameData(*doc_, link->fromFrameId)) return;
    if (link == pendingLink_) return;
    pendingLink_ = std::move(link);
    emit();
}

std::string Editor::activeContainerId() const {
    // A master being edited is the container; otherwise it is the active page, and with no pages
    // it is an empty string.
    if (view_.editingMasterId) return *view_.editingMasterId;
    if (doc_->pages.empty()) return {};
    int index = std::clamp(view_.activePage, 0, static_cast<int>(doc_->pages.size()) - 1);
    return doc_->pages[static_cast<std::size_t>(index)]->id;
}

// Reports whether anything changed but does not emit, so callers fold the result into their own
// single emit.
bool Editor::sanitizeSelection() {
    Selection next = selection_;
    model::IdMap<model::ItemLocation> found = model::findItems(*doc_, next.itemIds);
    std::erase_if(next.itemIds, [&](const std::string& id) { return !found.contains(id); });
    if (next.text) {
        StoryPtr story = storyById(*doc_, next.text->storyId);
        // A text selection whose story or frame is gone is dropped; otherwise both ends are
        // clamped into the story as it now stands.
        if (!story || !model::itemById(*doc_, next.text->frameId)) {
            next.text.reset();
        } else {
            next.text->anchor = model::clampPosition(*story, next.text->anchor);
            next.text->focus = model::clampPosition(*story, next.text->focus);
        }
    }
    bool changed = !(next == selection_);
    selection_ = std::move(next);

    int lastPage = std::max(0, static_cast<int>(doc_->pages.size()) - 1);
    if (view_.activePage > lastPage || view_.activePage < 0) {
        view_.activePage = std::clamp(view_.activePage, 0, lastPage);
        changed = true;
    }
    // A master deleted while it is being edited would leave new items without a container.
    if (view_.editingMasterId && !model::masterById(*doc_, view_.editingMasterId)) {
        view_.editingMasterId.reset();
        changed = true;
    }
    if (pendingLink_ && !textFrameData(*doc_, pendingLink_->fromFrameId)) {
        pendingLink_.reset();
        changed = true;
    }
    return changed;
}

// ---- Text editing --------------------------------------------------------------------------

std::string Editor::language() const {
    return doc_->meta.lang;
}

void Editor::beginTextEdit(const std::string& frameId, std::optional<TextPosition> position) {
    const model::TextFrameData* frame = textFrameData(*doc_, frameId);
    if (!frame) return;
    StoryPtr story = storyById(*doc_, frame->storyId);
    if (!story) return;
    TextPosition caret;
    // The caret comes from the given position, else from the frame's first position in the layout,
    // else from a default TextPosition; in every case it is clamped.
    if (position)
        caret = *position;
    else if (auto start = services_->frameStart(*layout(), frameId))
        caret = *start;
    caret = model::clampPosition(*story, caret);
    selection_ = Selection{{frameId}, TextSelection{frame->storyId, frameId, caret, caret}};
    clearPending();
    preferredX_.reset();
    history_.seal();
    emit();
}

void Editor::beginCellEdit(const std::string& tableId, int row, int column, TextPosition position) {
    model::ItemPtr item = model::itemById(*doc_, tableId);
    if (!item || item->type != "table") return;
    const auto* table = item->as<model::TableData>();
    // Negative indices, rows or columns out of range, and merged cells are all ignored; the text
    // selection's frame id is the table's id.
    if (!table || row < 0 || column < 0 || row >= static_cast<int>(table->cells.size())) return;
    const auto& cells = table->cells[static_cast<std::size_t>(row)];
    if (column >= static_cast<int>(cells.size())) return;
    const model::TableCell& cell = cells[static_cast<std::size_t>(column)];
    if (cell.merged) return;
    StoryPtr story = storyById(*doc_, cell.storyId);
    if (!story) return;
    TextPosition caret = model::clampPosition(*story, position);
    selection_ = Selection{{tableId}, TextSelection{cell.storyId, tableId, caret, caret}};
    clearPending();
    preferredX_.reset();
    history_.seal();
    emit();
}

void Editor::endTextEdit() {
    if (!selection_.text) return;
    selection_ = Selection{{selection_.text->frameId}, std::nullopt};
    clearPending();
    preferredX_.reset();
    history_.seal();
    emit();
}

void Editor::setTextSelection(TextPosition anchor, std::optional<TextPosition> focus,
                              KeepPreferredX keep) {
    if (!selection_.text) return;
    StoryPtr current = story();
    if (!current) return;
    selection_.text->anchor = model::clampPosition(*current, anchor);
    // Without a focus the selection collapses to a caret at the anchor.
    selection_.text->focus = model::clampPosition(*current, focus.value_or(anchor));
    clearPending();
    if (keep == KeepPreferredX::No) preferredX_.reset();
    history_.seal();
    emit();
}

std::optional<std::pair<TextPosition, TextPosition>> Editor::textRange() const {
    if (!selection_.text) return std::nullopt;
    // Returns the two ends in document order, whichever way the user dragged.
    return model::orderPositions(selection_.text->anchor, selection_.text->focus);
}

StoryPtr Editor::story() const {
    if (!selection_.text) return nullptr;
    return storyById(*doc_, selection_.text->storyId);
}

bool Editor::textChange(const std::string& label, const std::optional<std::string>& coalesceKey,
                        const TextEdit& edit) {
    if (!selection_.text) return false;
    const bool wasPreviewing = isPreviewing();
    // The story id is copied before the change, because applyChange can sanitise the selection
    // away.
    const std::string storyId = selection_.text->storyId;
    std::optional<TextPosition> caret;
    bool changed = applyChange(
        label,
        [&](Publication& working) {
            caret = model::editStory(working, storyId,
                                     [&](Story& story) -> TextPosition { return edit(story); });
        },
        ApplyOptions{coalesceKey, std::nullopt}, Notify::No);
    if (!changed) {
        if (wasPreviewing) emit();
        return false;
    }
    StoryPtr edited = story();
    // The returned caret is clamped to the edited story; a selection lost during sanitising is
    // left alone.
    if (caret && edited && selection_.text) {
        TextPosition at = model::clampPosition(*edited, *caret);
        selection_.text->anchor = at;
        selection_.text->focus = at;
    }
    // Storing the placed caret as the step's after-state lets redo put the caret where typing left
    // it.
    history_.setAfterState(selection_);
    preferredX_.reset();
    emit();
    return true;
}

void Editor::typeText(std::u16string_view text) {
    auto range = textRange();
    if (!range || text.empty()) return;
    const TextPosition start = range->first;
    const TextPosition end = range->second;
    std::optional<model::RunFormat> pending;
    const bool hasPending = pendingFormat_ || pendingCharStyleId_;
    const model::Props overrides = pendingFormat_.value_or(model::Json::object());
    const auto pendingStyle = pendingCharStyleId_;
    // The "typing" key is shared with insertParagraphBreak, so typing and line breaks use the same
    // coalesce key.
    textChange("Typing", "typing", [&](Story& story) {
        TextPosition at = model::deleteRange(story, start, end);
        // Without a pending format, the inserted text takes whatever format insertText gives it.
        if (!hasPending || story.paragraphs.empty()) return model::insertText(story, at, text);
        // The pending format builds on the run the text would otherwise take its format from.
        const model::Run& run = model::runForFormatting(paragraphAt(story, at.para), at.offset);
        model::RunFormat format;
        // The pending character style wins over the run's style; pending props are laid over the
        // run's props, so run {"size":12} with pending {"bold":true} gives
        // {"size":12,"bold":true}, and a pending null removes a prop.
        format.styleId = pendingStyle ? *pendingStyle : run.styleId;
        format.props = overlaid(run.props, overrides);
        return model::insertText(story, at, text, format);
    });
}

void Editor::insertParagraphBreak() {
    auto range = textRange();
    StoryPtr current = story();
    if (!range || !current || current->paragraphs.empty()) return;
    const TextPosition start = range->first;
    const TextPosition end = range->second;
    // The joined paragraph keeps the first paragraph's style, so its style decides what follows.
    std::optional<std::string> nextStyleId;
    const Paragraph& paragraph = paragraphAt(*current, start.para);
    // A paragraph without a style, or whose style is missing, passes no next style to
    // splitParagraph.
    if (paragraph.styleId) {
        if (const model::ParagraphStylePtr* style = doc_->paragraphStyles.find(*paragraph.styleId))
            if (*style) nextStyleId = (*style)->nextStyleId;
    }
    textChange("New paragraph", "typing", [&](Story& story) {
        TextPosition at = model::deleteRange(story, start, end);
        return model::splitParagraph(story, at, nextStyleId);
    });
}

void Editor::insertSpecial(char16_t character) {
    // Only a single UTF-16 unit passes through here, so a character outside the Basic Multilingual
    // Plane has to come through typeText.
    typeText(std::u16string_view(&character, 1));
}

void Editor::insertField(model::FieldKind kind) {
    auto range = textRange();
    if (!range) return;
    const TextPosition start = range->first;
    const TextPosition end = range->second;
    // No coalesce key is passed, so each inserted field is recorded on its own.
    textChange("Insert field", std::nullopt, [&](Story& story) {
        TextPosition at = model::deleteRange(story, start, end);
        return model::insertFieldRun(story, at, kind);
    });
}

void Editor::deleteBackward(DeleteUnit unit) {
    auto range = textRange();
    StoryPtr current = story();
    if (!range || !current || current->paragraphs.empty()) return;
    const auto [start, end] = *range;
    TextPosition from = start;
    // A non-empty range is simply deleted; only a collapsed caret chooses what to remove.
    if (start == end) {
        if (start.offset == 0) {
            if (start.para == 0) return;
            // At the start of a paragraph, deleting from the end of the previous paragraph joins
            // the two; at the start of the story nothing happens.
            from = {start.para - 1, model::paragraphLength(paragraphAt(*current, start.para - 1))};
        } else {
            const std::u16string text = model::paragraphText(paragraphAt(*current, start.para));
            if (unit == DeleteUnit::Word) {
                from.offset = model::previousWordStart(text, start.offset, language());
            } else {
                // Emoji clusters (flags, sequences joined by ZWJ) go at once; otherwise one code
                // point goes, so that a combining accent is removed without its base letter.
                int boundary = model::previousGrapheme(text, start.offset);
                std::u16string_view cluster(text.data() + boundary,
                                            static_cast<std::size_t>(start.offset - boundary));
                if (holdsEmoji(cluster)) {
                    from.offset = boundary;
                } else {
                    int offset = start.offset;
                    // A non-emoji character stored as a surrogate pair at offsets 1 and 2, with
                    // the caret at 3, goes as a pair from offset 1, so a lone surrogate is never
                    // left behind.
                    bool pair = offset >= 2 && U16_IS_TRAIL(text[offset - 1]) &&
                                U16_IS_LEAD(text[offset - 2]);
                    from.offset = offset - (pair ? 2 : 1);
                }
            }
        }
    }
    const TextPosition to = end;
    textChange("Delete", "delete",
               [&](Story& story) { return model::deleteRange(story, from, to); });
}

void Editor::deleteForward(DeleteUnit unit) {
    auto range = textRange();
    StoryPtr current = story();
    if (!range || !current || current->paragraphs.empty()) return;
    const auto [start, end] = *range;
    TextPosition to = end;
    if (start == end) {
        const std::u16string text = model::paragraphText(paragraphAt(*current, start.para));
        // At the end of a paragraph, the range reaches to the start of the next one so the two
        // join; at the end of the story nothing happens.
        if (start.offset >= static_cast<int>(text.size())) {
            if (start.para + 1 >= paragraphCount(*current)) return;
            to = {start.para + 1, 0};
        } else if (unit == DeleteUnit::Word) {
            to.offset = model::nextWordEnd(text, start.offset, language());
        } else {
            // Unlike Backspace, forward deletion always removes a whole grapheme, including any
            // combining marks.
            to.offset = model::nextGrapheme(text, start.offset);
        }
    }
    const TextPosition from = start;
    textChange("Delete", "delete",
               [&](Story& story) { return model::deleteRange(story, from, to); });
}

// 1. Work out the new focus from the current focus (left/right and word moves follow the
//    paragraph's direction; up/down and line ends ask the text geometry, falling back to
//    paragraph boundaries).
// 2. Keep the anchor when extending, else collapse onto the new focus.
// 3. Keep the preferred x only across vertical moves.
// 4. Follow the caret into the frame that shows it.
void Editor::moveCaret(CaretMove move, Extend extend) {
    if (!selection_.text) return;
    StoryPtr current = story();
    if (!current || current->paragraphs.empty()) return;
    const Story& s = *current;
    const TextSelection text = *selection_.text;
    // The focus is clamped in case the story shrank since the selection was set.
    const TextPosition focus = model::clampPosition(s, text.focus);
    const auto [first, last] = model::orderPositions(text.anchor, text.focus);
    const int lastPara = paragraphCount(s) - 1;
    auto lengthOf = [&](int para) { return model::paragraphLength(paragraphAt(s, para)); };
    auto textOf = [&](int para) { return model::paragraphText(paragraphAt(s, para)); };

    TextPosition target = focus;
    KeepPreferredX keep = KeepPreferredX::No;
    switch (move) {
    case CaretMove::Left:
    case CaretMove::Right: {
        // "Forward" means in storage order: Right in left-to-right text, Left in right-to-left
        // text.
        const bool forward = (move == CaretMove::Right) != isRtlAt(focus);
        if (extend == Extend::No && first != last) {
            // A non-extending move over a range collapses it to the range's edge on the side of
            // the move, instead of stepping from the focus.
            target = forward ? last : first;
        } else if (forward) {
            if (focus.offset < lengthOf(focus.para))
                target.offset = model::nextGrapheme(textOf(focus.para), focus.offset);
            else if (focus.para < lastPara)
                target = {focus.para + 1, 0};
        } else {
            if (focus.offset > 0)
                target.offset = model::previousGrapheme(textOf(focus.para), focus.offset);
            else if (focus.para > 0)
                target = {focus.para - 1, lengthOf(focus.para - 1)};
        }
        break;
    }
    case CaretMove::WordLeft:
    case CaretMove::WordRight: {
        const bool rtl = isRtlAt(focus);
        // Word moves go backward for WordLeft in left-to-right text and for WordRight in
        // right-to-left text.
        const bool backward =
            (move == CaretMove::WordRight && rtl) || (move == CaretMove::WordLeft && !rtl);
        if (backward) {
            if (focus.offset == 0) {
                if (focus.para > 0) target = {focus.para - 1, lengthOf(focus.para - 1)};
            } else {
                target.offset =
                    model::previousWordStart(textOf(focus.para), focus.offset, language());
            }
        } else {
            if (focus.offset >= lengthOf(focus.para)) {
                if (focus.para < lastPara) target = {focus.para + 1, 0};
            } else {
                target.offset = model::nextWordEnd(textOf(focus.para), focus.offset, language());
            }
        }
        break;
    }
    case CaretMove::Up:
    case CaretMove::Down: {
        keep = KeepPreferredX::Yes;
        const int direction = move == CaretMove::Up ? -1 : 1;
        LayoutPtr current = layout();
        // The x is taken only on the first of a series of vertical moves, so the caret returns to
        // its column after passing through a shorter line.
        if (!preferredX_) {
            if (auto caret = services_->caretInfo(*current, *doc_, text.storyId, focus))
                preferredX_ = caret->x;
        }
        if (auto moved = services_->moveVertical(*current, *doc_, text.storyId, focus, direction,
                                                 preferredX_)) {
            target = *moved;
        } else {
            // Without geometry, the caret moves to the start of the adjacent paragraph, and it
            // stays put at either end of the story.
            int para = focus.para + direction;
            if (para >= 0 && para <= lastPara) target = {para, 0};
        }
        break;
    }
    case CaretMove::LineStart:
    case CaretMove::LineEnd: {
        const LineSide side = move == CaretMove::LineStart ? LineSide::Start : LineSide::End;
        if (auto bound = services_->lineBoundary(*layout(), *doc_, text.storyId, focus, side))
            target = *bound;
        else
            target.offset = side == LineSide::Start ? 0 : lengthOf(focus.para);
        break;
    }
    case CaretMove::StoryStart:
        target = {0, 0};
        break;
    case CaretMove::StoryEnd:
        target = model::storyEnd(s);
        break;
    }

    target = model::clampPosition(s, target);
    selection_.text->anchor = extend == Extend::Yes ? text.anchor : target;
    selection_.text->focus = target;
    clearPending();
    if (keep == KeepPreferredX::No) preferredX_.reset();
    history_.seal();
    // The quiet variant is used because the emit below announces the frame switch as well.
    followCaretFrameQuietly();
    emit();
}

// When the caret has moved into another frame showing the same story, that frame becomes the
// edited and selected item, and the view goes to its page; the return value tells whether this
// happened.
bool Editor::followCaretFrameQuietly() {
    if (!selection_.text) return false;
    const TextSelection& text = *selection_.text;
    std::optional<CaretInfo> caret =
        services_->caretInfo(*layout(), *doc_, text.storyId, text.focus);
    if (!caret || caret->frameKey == text.frameId) return false;
    // Keys of master frames shown on pages and of table cells are not items of their own.
    if (caret->frameKey.find_first_of("/#") != std::string::npos) return false;
    const model::TextFrameData* frame = textFrameData(*doc_, caret->frameKey);
    // A frame showing a different story, or an item that is not a text frame, keeps the selection
    // where it is.
    if (!frame || frame->storyId != text.storyId) return false;
    selection_.text->frameId = caret->frameKey;
    selection_.itemIds = {caret->frameKey};
    int page = model::pageIndexOfItem(*doc_, caret->frameKey);
    // A negative index leaves the active page unchanged.
    if (page >= 0 && page != view_.activePage) view_.activePage = page;
    return true;
}

void Editor::followCaretFrame() {
    if (followCaretFrameQuietly()) emit();
}

bool Editor::isRtlAt(TextPosition position) const {
    StoryPtr current = story();
    if (!current || current->paragraphs.empty()) return false;
    TextPosition at = model::clampPosition(*current, position);
    const Paragraph& paragraph = paragraphAt(*current, at.para);
    switch (model::resolveParagraph(*doc_, paragraph).direction) {
    case model::TextDirection::Rtl:
        return true;
    case model::TextDirection::Ltr:
        return false;
    case model::TextDirection::Auto:
        break;
    }
    // With automatic direction, the first alphabetic character decides: in "123 שלום" the digits
    // are skipped and the Hebrew letter makes it right-to-left, whatever scripts follow.
    const std::u16string text = model::paragraphText(paragraph);
    std::size_t i = 0;
    while (i < text.size()) {
        UChar32 c;
        U16_NEXT(text.data(), i, text.size(), c);
        if (!u_isalpha(c)) continue;
        UErrorCode status = U_ZERO_ERROR;
        UScriptCode script = uscript_getScript(c, &status);
        if (U_FAILURE(status)) return false;
        return script == USCRIPT_ARABIC || script == USCRIPT_HEBREW || script == USCRIPT_SYRIAC ||
               script == USCRIPT_THAANA || script == USCRIPT_NKO;
    }
    return false;
}

void Editor::selectAllText() {
    StoryPtr current = story();
    if (!current) return;
    // Selects the whole story that is being edited, not all of the publication's text.
    setTextSelection({0, 0}, model::storyEnd(*current));
}

void Editor::selectWordAt(TextPosition position) {
    StoryPtr current = story();
    if (!current || current->paragraphs.empty()) return;
    TextPosition at = model::clampPosition(*current, position);
    model::TextSpan word =
        model::wordAt(model::paragraphText(paragraphAt(*current, at.para)), at.offset, language());
    setTextSelection({at.para, word.start}, TextPosition{at.para, word.end});
}

void Editor::selectParagraphAt(TextPosition position) {
    StoryPtr current = story();
    if (!current || current->paragraphs.empty()) return;
    TextPosition at = model::clampPosition(*current, position);
    setTextSelection({at.para, 0},
                     TextPosition{at.para, model::paragraphLength(paragraphAt(*current, at.para))});
}

// ---- Formatting ----------------------------------------------------------------------------

std::vector<FormattingTarget> Editor::formattingTargets() const {
    std::vector<FormattingTarget> targets;
    // While text is being edited, only the selected range of that story is a target; otherwise
    // whole stories of selected text frames and of unmerged table cells are, each story once even
    // when threaded frames share it.
    if (selection_.text) {
        if (story()) {
            auto [start, end] = *textRange();
            targets.push_back({selection_.text->storyId, start, end});
        }
        return targets;
    }
    std::set<std::string, std::less<>> seen;
    auto addStory = [&](const std::string& id) {
        StoryPtr found = storyById(*doc_, id);
        if (!found || !seen.insert(id).second) return;
        targets.push_back({id, {0, 0}, model::storyEnd(*found)});
    };
    for (const model::ItemPtr& item : selectedItems()) {
        if (item->type == "text") {
            if (const auto* frame = item->as<model::TextFrameData>()) addStory(frame->storyId);
        } else if (item->type == "table") {
            if (const auto* table = item->as<model::TableData>())
                for (const auto& row : table->cells)
                    for (const model::TableCell& cell : row)
                        if (!cell.merged) addStory(cell.storyId);
        }
    }
    return targets;
}

bool Editor::editTargets(const std::string& label,
                         const std::function<void(Story&, const FormattingTarget&)>& edit) {
    std::vector<FormattingTarget> targets = formattingTargets();
    if (targets.empty()) return false;
    // All targets change inside one apply, so formatting several frames takes a single undo step.
    return apply(label, [&](Publication& working) {
        for (const FormattingTarget& target : targets)
            model::editStory(working, target.storyId, [&](Story& story) { edit(story, target); });
    });
}

void Editor::setCharProps(const model::Props& props, const model::StyleIdChange& styleId) {
    auto range = textRange();
    if (range && range->first == range->second) {
        StoryPtr current = story();
        if (!current || current->paragraphs.empty()) return;
        const TextPosition caret = range->first;
        // In an empty paragraph the format goes straight into the story as a recorded change,
        // because there is no later typed run for it to wait for.
        if (model::paragraphLength(paragraphAt(*current, caret.para)) == 0) {
            textChange("Format", std::nullopt, [&](Story& story) {
                model::setRunProps(story, caret, caret, props, styleId);
                return caret;
            });
            return;
        }
        // Nothing to format at a caret inside text: the format waits for the next typed text.
        model::Props merged = pendingFormat_.value_or(model::Json::object());
        if (props.is_object())
            for (const auto& [key, value] : props.items())
                merged[key] = value;
        pendingFormat_ = std::move(merged);
        if (styleId) pendingCharStyleId_ = *styleId;
        emit();
        return;
    }
    editTargets("Format text", [&](Story& story, const FormattingTarget& target) {
        model::setRunProps(story, target.start, target.end, props, styleId);
    });
}

void Editor::setParagraphProps(const model::Props& props) {
    editTargets("Format paragraph", [&](Story& story, const FormattingTarget& target) {
        model::setParagraphPropsRange(story, target.start.para, target.end.para, props);
    });
}

void Editor::applyParagraphStyle(const std::optional<std::string>& styleId) {
    editTargets("Apply style", [&](Story& story, const FormattingTarget& target) {
        model::setParagraphStyleRange(story, target.start.para, target.end.para, styleId);
    });
}

void Editor::applyCharacterStyle(const std::optional<std::string>& styleId) {
    // Empty props with a style change alter only the character style, at the caret or across the
    // targets.
    setCharProps(model::Json::object(), model::StyleIdChange{styleId});
}

// Collects the resolved paragraph and character attributes that each target range touches and
// reduces each list to what is common; a collapsed range uses the run that would format typing at
// that offset.
SelectionFormat Editor::getSelectionFormat() const {
    std::vector<model::Json> chars;
    std::vector<model::Json> paras;
    std::vector<std::optional<std::string>> styleIds;
    for (const FormattingTarget& target : formattingTargets()) {
        StoryPtr current = storyById(*doc_, target.storyId);
        if (!current || current->paragraphs.empty()) continue;
        const int lastPara = std::min(target.end.para, paragraphCount(*current) - 1);
        for (int p = std::max(0, target.start.para); p <= lastPara; ++p) {
            const Paragraph& paragraph = paragraphAt(*current, p);
            paras.push_back(model::toJson(model::resolveParagraph(*doc_, paragraph)));
            styleIds.push_back(paragraph.styleId);
            const int from = p == target.start.para ? target.start.offset : 0;
            const int to =
                p == target.end.para ? target.end.offset : model::paragraphLength(paragraph);
            if (from >= to) {
                const model::Run& run = model::runForFormatting(paragraph, from);
                chars.push_back(model::toJson(model::resolveRun(*doc_, paragraph, run)));
                continue;
            }
            int runStart = 0;
            for (const model::Run& run : paragraph.runs) {
                const int runEnd = runStart + static_cast<int>(run.text.size());
                // A run counts when it is non-empty and overlaps [from, to): with runs "ab" over 0
                // to 2 and "cd" over 2 to 4, the range 1 to 2 reports only the first run.
                if (runEnd > runStart && runStart < to && runEnd > from)
                    chars.push_back(model::toJson(model::resolveRun(*doc_, paragraph, run)));
                runStart = runEnd;
            }
        }
    }
    SelectionFormat format;
    format.chars = model::commonAttributes(chars);
    if (pendingFormat_) {
        // Pending caret formatting is shown as if already applied, except for nulls, which mark
        // removals rather than values.
        for (const auto& [key, value] : pendingFormat_->items())
            if (!value.is_null()) format.chars[key] = value;
    }
    format.para = model::commonAttributes(paras);
    // A paragraph style is reported only when every paragraph visited has the same one, which can
    // also be none.
    if (!styleIds.empty() && std::all_of(styleIds.begin(), styleIds.end(),
                                         [&](const auto& id) { return id == styleIds.front(); }))
        format.paragraphStyleId = styleIds.front();
    return format;
}

// ---- Items ---------------------------------------------------------------------------------

bool Editor::updateSelectedItems(const model::Json& fields, const std::string& label,
                                 ApplyOptions options) {
    std::vector<model::ItemPtr> items = selectedItems();
    if (items.empty()) return false;
    return apply(
        label,
        [&](Publication& working) {
            // Items are captured before the change and updated by id inside it, so one undo step
            // covers all of them.
            for (const model::ItemPtr& item : items)
                model::updateItem(working, item->id, fields);
        },
        std::move(options));
}

void Editor::deleteSelection() {
    // During text editing this acts as the Delete key rather than removing the frame.
    if (selection_.text) {
        deleteForward();
        return;
    }
    std::vector<std::string> ids;
    for (const model::ItemPtr& item : selectedItems())
        if (!item->locked) ids.push_back(item->id);
    if (ids.empty()) return;
    apply(
        "Delete", [&](Publication& working) { model::deleteItems(working, ids); },
        ApplyOptions{std::nullopt, Selection{}});
}

} // namespace pagora::core
