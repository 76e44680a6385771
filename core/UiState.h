#pragma once
// The interface state store: which dialog, tab and overlays are shown, the notifications, the
// busy text, recent files and the boot progress. Widgets read it and re-read it when it changes;
// nothing here draws.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/Platform.h"
#include "model/Json.h"

namespace pagora::core {

// A value with listeners. `set` copies the value, lets the change edit the copy and publishes it,
// then calls every listener in registration order (listeners added or removed during a
// notification take effect from the next one). Lives on the interface thread.
template <class T> class Store {
public:
    using Listener = std::function<void(const T&)>;
    using Unsubscribe = std::function<void()>;

    explicit Store(T initial = {}) : value_(std::move(initial)) {}
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    const T& get() const { return value_; }

    void set(const std::function<void(T&)>& change) {
        T next = value_;
        change(next);
        value_ = std::move(next);
        const auto listeners = listeners_->entries;
        for (const auto& [id, listener] : listeners)
            listener(value_);
    }

    // The returned function removes the listener; calling it twice, or after the store is gone,
    // does nothing.
    Unsubscribe subscribe(Listener listener) {
        const std::uint64_t id = listeners_->nextId++;
        listeners_->entries.emplace_back(id, std::move(listener));
        std::weak_ptr<Table> weak = listeners_;
        return [weak, id] {
            if (auto table = weak.lock()) {
                std::erase_if(table->entries,
                              [id](const auto& entry) { return entry.first == id; });
            }
        };
    }

private:
    struct Table {
        std::uint64_t nextId = 1;
        std::vector<std::pair<std::uint64_t, Listener>> entries;
    };
    T value_;
    std::shared_ptr<Table> listeners_ = std::make_shared<Table>();
};

enum class ToastKind { Info, Success, Warning, Error };

// "info", "success", "warning" or "error".
const char* toastKindName(ToastKind kind);

struct Toast {
    std::uint64_t id = 0;
    ToastKind kind = ToastKind::Info;
    std::string text;
    friend bool operator==(const Toast&, const Toast&) = default;
};

// The dialog on screen: its id, its properties and where its result goes (null when the dialog
// was closed without one).
struct DialogState {
    std::string id;
    model::Json props = model::Json::object();
    std::function<void(const model::Json& result)> resolve;
};

// Boot progress: a stage text and progress 0…1; a failed start has an empty stage, progress 1 and
// the error text.
struct BootState {
    std::string stage;
    double progress = 0;
    std::optional<std::string> error;
    friend bool operator==(const BootState&, const BootState&) = default;
};

inline constexpr const char* kIntegrationOk = "ok";
inline constexpr const char* kIntegrationPlaceholder = "placeholder";

struct UiState {
    std::optional<DialogState> dialog;
    std::string ribbonTab = "home";
    bool backstage = false;
    std::string backstagePage = "new";
    bool palette = false;
    std::vector<Toast> toasts;
    std::optional<SaveTarget> saveTarget; // where the publication was opened from or saved
    std::optional<std::string> untitledName;
    model::Json importReport = nullptr;
    std::optional<std::string> busy;
    std::vector<std::string> recent;
    std::optional<BootState> boot = BootState{"Loading…", 0, std::nullopt};
    // Subsystem name → kIntegrationOk or kIntegrationPlaceholder.
    std::map<std::string, std::string> integrations;
    std::optional<std::string> cursor;
};

class UiStore : public Store<UiState> {
public:
    UiStore() : Store<UiState>(UiState{}) {}

    // Resolves the pending result of a dialog already open with null, then opens this one and
    // closes the command palette. `resolve` receives the value given to closeDialog.
    void showDialog(std::string id, model::Json props,
                    std::function<void(const model::Json& result)> resolve);
    // Closes the open dialog and hands `result` to whoever opened it; nothing without a dialog.
    void closeDialog(const model::Json& result = nullptr);
    void openBackstage(std::string page = "new");
    void setBootStage(std::string stage, double progress);
};

} // namespace pagora::core
