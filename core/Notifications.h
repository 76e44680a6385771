#pragma once
// Notifications (toasts): short messages shown over the window for a few seconds. At most four
// are shown; a text already on screen is replaced by the new toast rather than shown twice.

#include <cstdint>
#include <optional>
#include <string>

#include "core/Scheduler.h"
#include "core/UiState.h"

namespace pagora::core {

// How long a toast stays: errors stay long enough to be read twice.
inline constexpr Milliseconds kToastDuration{3500};
inline constexpr Milliseconds kErrorToastDuration{7000};
// Toasts kept from before a new one arrives; with the new one at most four are shown.
inline constexpr std::size_t kToastsKeptBeforeNew = 3;

class Notifier {
public:
    Notifier(UiStore& ui, Scheduler& scheduler) : ui_(ui), scheduler_(scheduler) {}

    // Shows the text and returns the toast's id. The toast list becomes the earlier toasts
    // without any of the same text, cut to the newest three, plus the new one; the toast goes
    // away when `duration` (by default 7 s for errors, 3.5 s otherwise) has passed.
    std::uint64_t notify(std::string text, ToastKind kind = ToastKind::Info,
                         std::optional<Milliseconds> duration = std::nullopt);
    // Removes a toast at once (its close button); unknown ids are ignored.
    void dismiss(std::uint64_t id);

private:
    UiStore& ui_;
    Scheduler& scheduler_;
    std::uint64_t nextId_ = 1;
};

} // namespace pagora::core
