/*
 * Notifier keeps the toast list in the shared UI store and pairs every toast it shows with a
 * scheduled dismissal, so a toast leaves either by its timer or by an explicit dismiss.
 */
#include "core/Notifications.h"

#include <algorithm>
#include <utility>

namespace pagora::core {

std::uint64_t Notifier::notify(std::string text, ToastKind kind,
                               std::optional<Milliseconds> duration) {
    const std::uint64_t id = nextId_++;
    ui_.set([&](UiState& state) {
        std::vector<Toast> kept;
        for (const Toast& toast : state.toasts) {
            if (toast.text != text) kept.push_back(toast);
        }
        // After same-text toasts are dropped, only the newest three are kept; for example, five
        // earlier toasts lose the first two, and with the new one four are shown.
        if (kept.size() > kToastsKeptBeforeNew) {
            kept.erase(kept.begin(),
                       kept.end() - static_cast<std::ptrdiff_t>(kToastsKeptBeforeNew));
        }
        kept.push_back(Toast{id, kind, std::move(text)});
        state.toasts = std::move(kept);
    });
    const Milliseconds lifetime =
        duration.value_or(kind == ToastKind::Error ? kErrorToastDuration : kToastDuration);
    // The timer captures this and the id; if the toast was already closed or pushed out, dismiss
    // finds no match and does nothing.
    scheduler_.schedule(lifetime, [this, id] { dismiss(id); });
    return id;
}

void Notifier::dismiss(std::uint64_t id) {
    const auto& toasts = ui_.get().toasts;
    // The list is checked before writing, so an unknown id leaves the store unset.
    if (std::none_of(toasts.begin(), toasts.end(), [id](const Toast& t) { return t.id == id; })) {
        return;
    }
    ui_.set([id](UiState& state) {
        std::erase_if(state.toasts, [id](const Toast& toast) { return toast.id == id; });
    });
}

} // namespace pagora::core
