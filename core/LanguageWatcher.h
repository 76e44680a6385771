#pragma once
// The language watcher: prepares the data layout needs for every language a publication uses
// (hyphenation patterns) shortly after the language first appears, then has the layout redone.

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/Editor.h"
#include "core/Scheduler.h"
#include "model/Publication.h"

namespace pagora::core {

// Changes arriving closer together than this are handled once; typing a language tag letter by
// letter therefore loads only the finished tag's patterns.
inline constexpr Milliseconds kLanguageDebounce{120};

// The publication's languages: `meta.lang`, the non-empty `lang` of every paragraph style's and
// character style's character attributes, and every run's non-empty `lang` override.
std::set<std::string> documentLanguages(const model::Publication& publication);

// Prepares the publication for the languages and calls `done` on the interface thread, with an
// error text when something failed.
using LanguagePreparer = std::function<void(
    const model::Publication& publication, const std::vector<std::string>& languages,
    std::function<void(std::optional<std::string> error)> done)>;

// Loads hyphenation patterns on worker threads and polls for the result through the scheduler,
// so `done` runs on the interface thread.
LanguagePreparer hyphenationPreparer(Scheduler& scheduler);

class LanguageWatcher {
public:
    // Starts watching: the first preparation runs kLanguageDebounce after construction. A null
    // preparer means the engine cannot prepare, and the watcher only waits.
    LanguageWatcher(Editor& editor, Scheduler& scheduler, LanguagePreparer preparer);
    ~LanguageWatcher();
    LanguageWatcher(const LanguageWatcher&) = delete;
    LanguageWatcher& operator=(const LanguageWatcher&) = delete;

    // Languages handed to the preparer so far; none is handed over twice.
    const std::set<std::string>& prepared() const { return prepared_; }

private:
    void restartTimer();
    void fire();

    Editor& editor_;
    Scheduler& scheduler_;
    LanguagePreparer preparer_;
    std::set<std::string> prepared_;
    model::PublicationPtr lastSeen_;
    std::optional<Scheduler::TimerId> timer_;
    Editor::ListenerId listener_ = 0;
    // Cleared on destruction so that a preparation finishing later does not touch the editor
    // through a watcher that is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace pagora::core
