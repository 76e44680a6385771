#pragma once
// A cache whose entries live while they are used: each entry remembers the generation in which it
// was last read or written, and a sweep after every layout pass drops the entries that no pass
// used for `maxIdleGenerations` generations.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <unordered_map>
#include <utility>

namespace pagora::text {

// Mixes 64-bit words into a hash for the fixed-size keys of the line and plan caches (the
// finaliser of splitmix64, so that neighbouring offsets spread over the buckets).
inline std::size_t hashWords(std::initializer_list<std::uint64_t> words) {
    std::uint64_t h = 0x9e3779b97f4a7c15ULL;
    for (std::uint64_t w : words) {
        h ^= w + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
        h = (h ^ (h >> 30)) * 0xbf58476d1ce4e5b9ULL;
        h = (h ^ (h >> 27)) * 0x94d049bb133111ebULL;
        h ^= h >> 31;
    }
    return static_cast<std::size_t>(h);
}

// Key is std::string, a fixed-size record with a hash (the line and plan caches, so that their
// keys are small and allocate nothing), or a shared string compared by content (the prepared
// paragraphs, whose long keys the resolved paragraphs share instead of copying).
template <class Value, class Key = std::string, class Hash = std::hash<Key>,
          class Equal = std::equal_to<Key>>
class GenerationCache {
public:
    // Every engine cache keeps an entry for two idle generations: what the previous pass used
    // survives one pass that did not need it (an edit elsewhere, a scrolled-away page).
    static constexpr std::uint64_t maxIdleGenerations = 2;

    // The value under `key`, computed by `compute` and stored on a miss. Stamps the entry.
    template <class Compute> const Value& getOrCompute(const Key& key, Compute&& compute) {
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
    const Value* peek(const Key& key) {
        auto found = entries_.find(key);
        if (found == entries_.end()) return nullptr;
        found->second.generation = generation_;
        return &found->second.value;
    }

    // Stores `value` under `key`, stamped with the current generation.
    void set(const Key& key, Value value) {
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
    std::unordered_map<Key, Entry, Hash, Equal> entries_;
    std::uint64_t generation_ = 0;
    std::size_t hits_ = 0;
    std::size_t misses_ = 0;
};

} // namespace pagora::text
