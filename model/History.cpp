#include "model/History.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "model/Ids.h"

namespace pagora::model {

namespace {

// Whether two successive patch lists hold only replacements whose paths are equal or unrelated
// (none is a proper prefix of another). Then a later replacement fully overrides an earlier one on
// the same path and the order of replacements on different paths does not matter.
bool replacesOnlyDisjointPaths(const PatchList& earlier, const PatchList& later) {
    auto properPrefix = [](const std::vector<PathKey>& a, const std::vector<PathKey>& b) {
        return a.size() < b.size() && std::equal(a.begin(), a.end(), b.begin());
    };
    auto allReplace = [](const PatchList& list) {
        return std::all_of(list.begin(), list.end(),
                           [](const Patch& p) { return p.op == PatchOp::Replace; });
    };
    if (!allReplace(earlier) || !allReplace(later)) return false;
    for (const Patch& a : later) {
        for (const PatchList* list : {&earlier, &later}) {
            for (const Patch& b : *list) {
                if (properPrefix(a.path, b.path) || properPrefix(b.path, a.path)) return false;
            }
        }
    }
    return true;
}

} // namespace

PublicationPtr History::apply(const PublicationPtr& publication, const ChangeFunction& change,
                              HistoryStep step) {
    PatchedPublication result = updateWithPatches(publication, change);
    record(std::move(result.forward), std::move(result.inverse), std::move(step));
    return result.publication;
}

// 1. Nothing changed: no entry, and the redo stack stays.
// 2. Merge into the top entry when it has the same non-null key, was last extended less than
//    kCoalesceMs ago and is not the saved point (extending it would make the saved state
//    unreachable by undo while the history still called it clean).
// 3. Otherwise push a new entry and drop the oldest beyond kLimit. When the saved point is the
//    dropped entry or the empty stack below it, the saved state can no longer be reached by
//    undo, so the publication must stay dirty until the next save.
// 4. Clear the redo stack.
void History::record(PatchList forward, PatchList inverse, HistoryStep step) {
    if (forward.empty()) return;
    const int64_t now = nowMilliseconds();
    HistoryEntry* top = undo_.empty() ? nullptr : &undo_.back();
    if (step.coalesceKey && top && top->coalesceKey == step.coalesceKey &&
        now - top->time < kCoalesceMs && top->serial != savedTop_) {
        if (replacesOnlyDisjointPaths(top->patches, forward)) {
            // Typing replaces the same paragraph again and again: keep one patch per path, the
            // latest value forward and the earliest value backward, so a long run of coalesced
            // keystrokes holds two paragraph versions instead of one per keystroke.
            for (Patch& patch : forward) {
                auto same = std::find_if(top->patches.begin(), top->patches.end(),
                                         [&](const Patch& p) { return p.path == patch.path; });
                if (same != top->patches.end())
                    same->value = std::move(patch.value);
                else
                    top->patches.push_back(std::move(patch));
            }
            for (Patch& patch : inverse) {
                bool known = std::any_of(top->inverse.begin(), top->inverse.end(),
                                         [&](const Patch& p) { return p.path == patch.path; });
                if (!known) top->inverse.push_back(std::move(patch));
            }
        } else {
            std::move(forward.begin(), forward.end(), std::back_inserter(top->patches));
            std::move(top->inverse.begin(), top->inverse.end(), std::back_inserter(inverse));
            top->inverse = std::move(inverse);
        }
        top->time = now;
        top->after = std::move(step.after);
    } else {
        HistoryEntry entry;
        entry.label = std::move(step.label);
        entry.patches = std::move(forward);
        entry.inverse = std::move(inverse);
        entry.coalesceKey = std::move(step.coalesceKey);
        entry.time = now;
        entry.before = std::move(step.before);
        entry.after = std::move(step.after);
        entry.serial = nextSerial_++;
        undo_.push_back(std::move(entry));
        if (undo_.size() > kLimit) {
            if (savedTop_ == kEmptyStack || savedTop_ == undo_.front().serial)
                savedTop_ = kNeverSaved;
            undo_.pop_front();
        }
    }
    redo_.clear();
}

void History::setAfterState(HistoryState state) {
    if (!undo_.empty()) undo_.back().after = std::move(state);
}

std::optional<std::string> History::undoLabel() const {
    if (undo_.empty()) return std::nullopt;
    return undo_.back().label;
}

std::optional<std::string> History::redoLabel() const {
    if (redo_.empty()) return std::nullopt;
    return redo_.back().label;
}

std::optional<HistoryResult> History::undo(const PublicationPtr& publication) {
    if (undo_.empty()) return std::nullopt;
    HistoryResult result{applyPatches(publication, undo_.back().inverse), undo_.back().before};
    redo_.push_back(std::move(undo_.back()));
    undo_.pop_back();
    return result;
}

std::optional<HistoryResult> History::redo(const PublicationPtr& publication) {
    if (redo_.empty()) return std::nullopt;
    HistoryResult result{applyPatches(publication, redo_.back().patches), redo_.back().after};
    undo_.push_back(std::move(redo_.back()));
    redo_.pop_back();
    return result;
}

void History::seal() {
    if (!undo_.empty()) undo_.back().coalesceKey.reset();
}

void History::markSaved() {
    savedTop_ = topSerial();
}

void History::markUnsaved() {
    savedTop_ = kNeverSaved;
}

bool History::isDirty() const {
    return topSerial() != savedTop_;
}

void History::clear() {
    undo_.clear();
    redo_.clear();
    savedTop_ = kEmptyStack;
}

} // namespace pagora::model
