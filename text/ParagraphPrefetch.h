#pragma once
// Paragraphs prepared ahead of frame flow on a second thread. Preparing a paragraph (itemizing,
// shaping, hyphenating) depends on nothing but the paragraph, so while flow composes and
// assembles the lines of one paragraph, the next ones can be prepared beside it. Each paragraph
// is claimed once, by the thread or by flow, whichever comes first; flow waits only for a
// paragraph the thread is preparing at that moment.

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "text/HbFontRegistry.h"
#include "text/PreparedParagraph.h"

namespace pagora::text {

// The prepared paragraph cache's key of an input: everything preparation reads, and the
// registry's version.
std::string preparedParagraphKey(const ParagraphInput& input, int registryVersion);

// A paragraph prepared for the cache: keyed, under its key.
struct PrefetchedParagraph {
    std::shared_ptr<const std::string> key;
    std::shared_ptr<const PreparedParagraph> prepared;
};

class ParagraphPrefetch {
public:
    // Fewer paragraphs to prepare than this are not worth a thread.
    static constexpr std::size_t kMinimumParagraphs = 8;

    // `inputs[i]` is the input of paragraph i, or null when flow prepares it itself (it is
    // cached already, or depends on the page it lands on). The inputs must stay unchanged and
    // alive until take() returned them or the prefetch is destroyed. Starts the thread only when
    // there are enough paragraphs and a second core.
    ParagraphPrefetch(const HbFontRegistry& registry, std::vector<const ParagraphInput*> inputs);
    ~ParagraphPrefetch();
    ParagraphPrefetch(const ParagraphPrefetch&) = delete;
    ParagraphPrefetch& operator=(const ParagraphPrefetch&) = delete;

    // Paragraph i as the thread prepared it, waiting while the thread is at it; none when the
    // caller must prepare it (no thread, not an input, not reached yet, or it failed there).
    // From this call on the thread never touches paragraph i.
    std::optional<PrefetchedParagraph> take(std::size_t i);

    // Whether a thread was started.
    bool started() const { return started_; }

    // Waits until the thread has prepared every paragraph nobody claimed, and ends it.
    void finish();

private:
    enum State : int { Pending, Claimed, Done, Failed, Taken };
    struct Slot {
        const ParagraphInput* input = nullptr;
        std::atomic<int> state{Taken};
        PrefetchedParagraph result;
    };
    void work();

    const HbFontRegistry& registry_;
    std::vector<Slot> slots_;
    std::atomic<bool> stop_{false};
    bool started_ = false;
    std::thread thread_;
};

} // namespace pagora::text
