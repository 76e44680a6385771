/*
 * Watches the editor's publication and, after a debounce, asks a preparer to make ready the
 * languages the publication names that have not been asked for before; when the preparer reports
 * back, the editor's layout is invalidated so text is set again. The default preparer starts
 * loading hyphenation patterns and polls the future on the scheduler until it resolves. A shared
 * alive flag, seen by the callback through a weak_ptr, keeps a late report from touching a
 * destroyed watcher.
 */
#include "core/LanguageWatcher.h"

#include <chrono>
#include <future>

#include "core/Log.h"
#include "text/Hyphenator.h"

namespace pagora::core {

namespace {

// How often a running pattern load is checked; short enough that text re-hyphenates without a
// visible delay, long enough not to busy the interface thread.
constexpr Milliseconds kPreparePollInterval{15};

// A non-empty string "lang" is added; the set drops duplicates.
void addLang(std::set<std::string>& languages, const model::Json& props) {
    if (!props.is_object()) return;
    auto it = props.find("lang");
    if (it != props.end() && it->is_string() && !it->get<std::string>().empty()) {
        languages.insert(it->get<std::string>());
    }
}

void pollUntilReady(Scheduler& scheduler, std::shared_future<text::HyphenationLoadResult> future,
                    std::function<void(std::optional<std::string>)> done) {
    // wait_for with zero time does not block; when not ready the poll reschedules itself with the
    // same future and callback, holding the scheduler by reference.
    if (future.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        scheduler.schedule(kPreparePollInterval,
                           [&scheduler, future, done = std::move(done)]() mutable {
                               pollUntilReady(scheduler, std::move(future), std::move(done));
                           });
        return;
    }
    const text::HyphenationLoadResult& result = future.get();
    if (result.ok()) {
        done(std::nullopt);
        return;
    }
    std::string errors;
    // Errors are joined with "; ": {"a", "b"} becomes "a; b".
    for (const std::string& error : result.errors) {
        if (!errors.empty()) errors += "; ";
        errors += error;
    }
    done(errors);
}

} // namespace

std::set<std::string> documentLanguages(const model::Publication& publication) {
    std::set<std::string> languages;
    if (!publication.meta.lang.empty()) languages.insert(publication.meta.lang);
    for (const auto& [id, style] : publication.paragraphStyles)
        addLang(languages, style->chars);
    for (const auto& [id, style] : publication.characterStyles)
        addLang(languages, style->chars);
    // Runs contribute only a language set in their own props; one inherited through a style is
    // found through that style.
    for (const auto& [id, story] : publication.stories) {
        for (const auto& paragraph : story->paragraphs) {
            for (const model::Run& run : paragraph->runs)
                addLang(languages, run.props);
        }
    }
    return languages;
}

LanguagePreparer hyphenationPreparer(Scheduler& scheduler) {
    return [&scheduler](const model::Publication&, const std::vector<std::string>& languages,
                        std::function<void(std::optional<std::string>)> done) {
        pollUntilReady(scheduler, text::loadHyphenation(languages), std::move(done));
    };
}

LanguageWatcher::LanguageWatcher(Editor& editor, Scheduler& scheduler, LanguagePreparer preparer)
    : editor_(editor), scheduler_(scheduler), preparer_(std::move(preparer)),
      lastSeen_(editor.publication()) {
    // The publication pointer is compared, so only a new publication value restarts the debounce.
    listener_ = editor_.subscribe([this] {
        // Selection, view and layout notifications leave the publication value alone.
        if (editor_.publication() == lastSeen_) return;
        lastSeen_ = editor_.publication();
        restartTimer();
    });
    // The publication present at construction is also prepared once the debounce passes.
    restartTimer();
}

LanguageWatcher::~LanguageWatcher() {
    *alive_ = false;
    editor_.unsubscribe(listener_);
    // Cancelling the pending timer keeps its lambda, which holds `this`, from running after
    // destruction.
    if (timer_) scheduler_.cancel(*timer_);
}

void LanguageWatcher::restartTimer() {
    // Only one timer is ever pending: a burst of edits fires once, kLanguageDebounce after the
    // last.
    if (timer_) scheduler_.cancel(*timer_);
    timer_ = scheduler_.schedule(kLanguageDebounce, [this] {
        // Cleared before fire so a finished timer is not cancelled later.
        timer_.reset();
        fire();
    });
}

void LanguageWatcher::fire() {
    if (!preparer_) return;
    std::vector<std::string> fresh;
    for (const std::string& language : documentLanguages(*editor_.publication())) {
        if (!prepared_.contains(language)) fresh.push_back(language);
    }
    if (fresh.empty()) return;
    // Languages are marked before the preparer runs, so one that fails or throws is not requested
    // again.
    prepared_.insert(fresh.begin(), fresh.end());
    std::weak_ptr<bool> alive = alive_;
    try {
        preparer_(*editor_.publication(), fresh, [this, alive](std::optional<std::string> error) {
            if (alive.expired()) return;
            // Layout is invalidated even after an error, so text already waiting is set again.
            if (error) logLine("[pagora] engine.prepare failed: " + *error);
            editor_.invalidateLayout();
        });
    } catch (const std::exception& error) {
        logLine(std::string("[pagora] engine.prepare failed: ") + error.what());
    }
}

} // namespace pagora::core
