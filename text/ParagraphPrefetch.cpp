#include "text/ParagraphPrefetch.h"

namespace pagora::text {

std::string preparedParagraphKey(const ParagraphInput& input, int registryVersion) {
    std::string key = paragraphKey(input);
    key += "\x1fv";
    key += std::to_string(registryVersion);
    key.shrink_to_fit(); // kept as long as the paragraph is shown
    return key;
}

ParagraphPrefetch::ParagraphPrefetch(const HbFontRegistry& registry,
                                     std::vector<const ParagraphInput*> inputs)
    : registry_(registry), slots_(inputs.size()) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        slots_[i].input = inputs[i];
        if (inputs[i]) {
            slots_[i].state.store(Pending, std::memory_order_relaxed);
            ++count;
        }
    }
    if (count >= kMinimumParagraphs && std::thread::hardware_concurrency() > 1) {
        thread_ = std::thread([this] { work(); });
        started_ = true;
    }
}

void ParagraphPrefetch::finish() {
    if (thread_.joinable()) thread_.join();
}

ParagraphPrefetch::~ParagraphPrefetch() {
    stop_.store(true, std::memory_order_relaxed);
    if (thread_.joinable()) thread_.join();
}

void ParagraphPrefetch::work() {
    // 1. Walk the paragraphs in flow order; claim each one flow has not claimed yet.
    // 2. Prepare it and publish the result; a failure leaves it to flow, which prepares it
    //    again (and meets the same failure where it is handled today).
    for (Slot& slot : slots_) {
        if (stop_.load(std::memory_order_relaxed)) return;
        int expected = Pending;
        if (!slot.state.compare_exchange_strong(expected, Claimed, std::memory_order_acquire))
            continue;
        int outcome = Done;
        try {
            PreparedParagraph made = prepareParagraph(registry_, *slot.input);
            made.keyed = true;
            slot.result.key = std::make_shared<const std::string>(
                preparedParagraphKey(*slot.input, registry_.version()));
            slot.result.prepared = std::make_shared<const PreparedParagraph>(std::move(made));
        } catch (...) {
            slot.result = {};
            outcome = Failed;
        }
        slot.state.store(outcome, std::memory_order_release);
        slot.state.notify_all();
    }
}

std::optional<PrefetchedParagraph> ParagraphPrefetch::take(std::size_t i) {
    if (i >= slots_.size() || !started_) return std::nullopt;
    Slot& slot = slots_[i];
    int state = Pending;
    // Claim it before the thread does; otherwise wait for the thread to finish it.
    if (slot.state.compare_exchange_strong(state, Taken, std::memory_order_acquire))
        return std::nullopt;
    while (state == Claimed) {
        slot.state.wait(Claimed, std::memory_order_acquire);
        state = slot.state.load(std::memory_order_acquire);
    }
    slot.state.store(Taken, std::memory_order_relaxed);
    if (state != Done) return std::nullopt;
    return std::move(slot.result);
}

} // namespace pagora::text
