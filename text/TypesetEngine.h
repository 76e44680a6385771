#pragma once
// The typesetting engine: lays out a whole publication in one pass. Every story flows through its
// chain of threaded text frames on pages; master stories are laid out once as the master and once
// per page that shows the master; autofit shrink searches the largest scale that fits. Caches of
// prepared paragraphs, composer plans, line contents and assembled lines survive between passes.

#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "model/Publication.h"
#include "text/FlowStory.h"
#include "text/HbFontRegistry.h"
#include "text/Hyphenator.h"
#include "text/LayoutResult.h"

namespace pagora::text {

struct TypesetOptions {
    // The clock of the date field; the system clock when empty.
    std::function<std::chrono::system_clock::time_point()> now;
};

// What the last pass did: its time and how the caches served it.
struct LayoutStats {
    double ms = 0;
    std::size_t paragraphsShaped = 0; // prepared paragraph cache misses
    std::size_t paragraphCacheHits = 0;
    std::size_t lineCacheHits = 0;
    std::size_t lineCacheMisses = 0;
};

// The field values of the page at `pageIndex`, or of a master (pageNumber "#") for -1.
FieldValues pageFieldValues(const model::Publication& publication, int pageIndex,
                            std::chrono::system_clock::time_point now);

// The date in a language's short numeric form (the locale's default short date).
std::string shortDate(std::chrono::system_clock::time_point when, const std::string& language);

// Every language tag the publication's text may use: its own, each style's and each run's.
std::vector<std::string> publicationLanguages(const model::Publication& publication);

class TypesetEngine {
public:
    // The registry must outlive the engine.
    explicit TypesetEngine(const HbFontRegistry& registry, TypesetOptions options = {});

    // Starts loading hyphenation for every language of the publication. The caches are emptied
    // by the first layout after the loads have finished, so no line keeps the old breaks.
    std::shared_future<HyphenationLoadResult> prepare(const model::Publication& publication);

    // Empties every cache (after fonts changed).
    void clearCache();

    // Lays out every story, every frame and every master frame per page. An empty result when
    // the registry has no faces. Never throws on user text.
    LayoutResult layout(const model::Publication& publication);

    const LayoutStats& lastStats() const { return stats_; }
    const FlowCaches& caches() const { return caches_; }

private:
    struct Collected;
    struct ChainFrame;
    void layoutChain(const model::Publication& publication, const std::string& storyId,
                     const std::vector<ChainFrame>& chain, bool registerStory,
                     LayoutResult& result);

    const HbFontRegistry& registry_;
    TypesetOptions options_;
    FlowCaches caches_;
    LayoutStats stats_;
    std::optional<std::shared_future<HyphenationLoadResult>> pending_;
};

// A new engine's layout of the publication.
LayoutResult layoutDocument(const model::Publication& publication, const HbFontRegistry& registry);

} // namespace pagora::text
