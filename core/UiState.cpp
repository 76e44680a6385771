/*
 * Applies dialog, backstage and boot changes through set, so listeners see each step; a dialog's
 * caller is answered when the dialog is closed or replaced.
 */
#include "core/UiState.h"

namespace pagora::core {

const char* toastKindName(ToastKind kind) {
    switch (kind) {
    case ToastKind::Info:
        return "info";
    case ToastKind::Success:
        return "success";
    case ToastKind::Warning:
        return "warning";
    case ToastKind::Error:
        return "error";
    }
    // Reached only for a value outside the four kinds, such as one cast from an integer.
    return "info";
}

void UiStore::showDialog(std::string id, model::Json props,
                         std::function<void(const model::Json& result)> resolve) {
    // The earlier dialog's caller is answered before the new dialog becomes visible, so a flow
    // waiting on it never hangs.
    if (get().dialog && get().dialog->resolve) {
        // The callback is copied first because resetting the dialog destroys the function stored
        // in it.
        auto previous = get().dialog->resolve;
        set([](UiState& state) { state.dialog.reset(); });
        previous(nullptr);
    }
    set([&](UiState& state) {
        state.dialog = DialogState{std::move(id), std::move(props), std::move(resolve)};
        state.palette = false;
    });
}

void UiStore::closeDialog(const model::Json& result) {
    if (!get().dialog) return;
    // The dialog is cleared before its callback runs, so the callback may open another dialog
    // without it being reset.
    auto resolve = get().dialog->resolve;
    set([](UiState& state) { state.dialog.reset(); });
    if (resolve) resolve(result);
}

void UiStore::openBackstage(std::string page) {
    set([&](UiState& state) {
        state.backstage = true;
        state.backstagePage = std::move(page);
    });
}

void UiStore::setBootStage(std::string stage, double progress) {
    set([&](UiState& state) { state.boot = BootState{std::move(stage), progress, std::nullopt}; });
}

} // namespace pagora::core
