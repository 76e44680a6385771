#pragma once
// A cache whose entries live while they are used: each entry remembers the generation in which it
// was last read or written, and a sweep after every layout pass drops the entries that no pass
// used for `maxIdleGenerations` generations.

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>

namespace pagora::text {

template <class Value> class GenerationCache {
public:
    // Every engine cache keeps an entry for two idle generations: what the previous pass used
    // survives one pass that did not need it (an edit elsewhere, a scrolled-away page).
    static constexpr std::uint64_t maxIdleGenerations = 2;

    // The value under `key`, computed by `compute` and stored on a miss. Stamps the entry.
    template <class Compute> const Value& getOrCompute(const std::string& key, Compute&& compute) {
        auto found = entries_.find(key);
        if (found != entries_.end()) {
            ++hits_;
            found->second.generation = generation_;
            return found->second.value;
        }
        ++misses_;
        auto [it, inserted] = entries_.emplace(key, Entry{compute(), generation_});
        return it->second.value;
    }

    // The value under `key` or null; stamps a found entry. Counts neither a hit nor a miss.
    const Value* peek(const std::string& key) {
        auto found = entries_.find(key);
        if (found == entries_.end()) return nullptr;
        found->second.generation = generation_;
        return &found->second.value;
    }

    // Stores `value` under `key`, stamped with the current generation.
    void set(const std::string& key, Value value) {
        entries_.insert_or_assign(key, Entry{std::move(value), generation_});
    }

    // Drops entries last used maxIdleGenerations or more generations ago, then starts the next
    // generation and resets the counters.
    void sweep() {
        for (auto it = entries_.begin(); it != entries_.end();) {
            if (generation_ - it->second.generation >= maxIdleGenerations)
                it = entries_.erase(it);
            else
                ++it;
        }
        ++generation_;
        hits_ = 0;
        misses_ = 0;
    }

    void clear() {
        entries_.clear();
        hits_ = 0;
        misses_ = 0;
    }
    std::size_t size() const { return entries_.size(); }
    std::size_t hits() const { return hits_; }
    std::size_t misses() const { return misses_; }
    std::uint64_t generation() const { return generation_; }

    // Calls visit(key, value) for every entry, in no particular order (for memory accounting).
    template <class Visit> void forEach(Visit&& visit) const {
        for (const auto& [key, entry] : entries_)
            visit(key, entry.value);
    }

private:
    struct Entry {
        Value value;
        std::uint64_t generation = 0;
    };
    std::unordered_map<std::string, Entry> entries_;
    std::uint64_t generation_ = 0;
    std::size_t hits_ = 0;
    std::size_t misses_ = 0;
};

} // namespace pagora::text
