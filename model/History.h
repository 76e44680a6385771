#pragma once
// The change history: undo and redo steps that hold change lists (never copies of the
// publication), merging of rapid changes with the same coalesce key into one step, and the
// saved point that tells whether the publication differs from its saved state.

#include <any>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "model/Patch.h"
#include "model/Publication.h"

namespace pagora::model {

// Editor state to restore on undo and redo (the selection); the editor owns its type.
using HistoryState = std::any;

struct HistoryEntry {
    std::string label; // the undo label shown to the user, e.g. "Typing"
    PatchList patches; // forward list
    PatchList inverse; // applied in its own order
    std::optional<std::string> coalesceKey;
    int64_t time = 0; // milliseconds of the last change merged into the entry
    HistoryState before;
    HistoryState after;
    uint64_t serial = 0; // identity of the entry, never reused within one history
};

struct HistoryStep {
    std::string label;
    std::optional<std::string> coalesceKey;
    HistoryState before;
    HistoryState after;
};

struct HistoryResult {
    PublicationPtr publication;
    HistoryState state; // `before` of the undone entry, `after` of the redone one
};

class History {
public:
    // Undo steps kept; the oldest is dropped beyond this.
    static constexpr std::size_t kLimit = 500;
    // Changes with the same coalesce key closer together than this merge into one step.
    static constexpr int64_t kCoalesceMs = 1200;

    // Runs the change (see updateWithPatches) and records it. A change that changes nothing makes
    // no entry, keeps the redo stack and returns the same publication. A change that throws
    // leaves the history untouched and the exception propagates.
    PublicationPtr apply(const PublicationPtr& publication, const ChangeFunction& change,
                         HistoryStep step);

    // Records change lists produced elsewhere (for example a live drag committed as one step).
    // Empty lists record nothing.
    void record(PatchList forward, PatchList inverse, HistoryStep step);

    // Replaces `after` of the top undo entry.
    void setAfterState(HistoryState state);

    bool canUndo() const { return !undo_.empty(); }
    bool canRedo() const { return !redo_.empty(); }
    std::optional<std::string> undoLabel() const;
    std::optional<std::string> redoLabel() const;
    std::size_t undoCount() const { return undo_.size(); }
    std::size_t redoCount() const { return redo_.size(); }

    // Reverts the top undo entry on `publication` and moves it to the redo stack; nothing when
    // the stack is empty. When the patches do not fit, PatchError propagates and the stacks are
    // unchanged.
    std::optional<HistoryResult> undo(const PublicationPtr& publication);
    // Replays the top redo entry and moves it back to the undo stack; nothing when empty.
    std::optional<HistoryResult> redo(const PublicationPtr& publication);

    // Ends merging into the top entry, so that the next change starts a new step.
    void seal();
    // The current state is the saved one.
    void markSaved();
    // The publication counts as unsaved until the next markSaved, whatever undo and redo do.
    void markUnsaved();
    bool isDirty() const;
    // Empties both stacks; an empty history counts as saved.
    void clear();

private:
    // savedTop_ holds the serial of the entry on top when the publication was saved, kEmptyStack
    // when it was saved with nothing to undo, or kNeverSaved.
    static constexpr uint64_t kEmptyStack = 0;
    static constexpr uint64_t kNeverSaved = UINT64_MAX;

    uint64_t topSerial() const { return undo_.empty() ? kEmptyStack : undo_.back().serial; }

    std::deque<HistoryEntry> undo_;
    std::deque<HistoryEntry> redo_;
    uint64_t savedTop_ = kEmptyStack;
    uint64_t nextSerial_ = 1;
};

} // namespace pagora::model
