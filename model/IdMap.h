#pragma once
// An id-keyed map that keeps insertion order, as the publication's tables of stories, styles and
// assets do in files. Copies share the values (they are immutable records behind shared_ptr).

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace pagora::model {

// Lets string_view look-ups avoid building a std::string.
struct StringHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

template <class V> class IdMap {
public:
    using Entry = std::pair<std::string, V>;

    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }

    bool contains(std::string_view id) const { return index_.find(id) != index_.end(); }

    // The value stored under `id`, or null.
    const V* find(std::string_view id) const {
        auto it = index_.find(id);
        return it == index_.end() ? nullptr : &entries_[it->second].second;
    }

    // Replaces the value in place when the id exists, else appends it.
    void put(const std::string& id, V value) {
        auto it = index_.find(id);
        if (it != index_.end()) {
            entries_[it->second].second = std::move(value);
            return;
        }
        index_.emplace(id, entries_.size());
        entries_.emplace_back(id, std::move(value));
    }

    // Removes the entry; later entries keep their order. Returns whether it existed.
    bool erase(std::string_view id) {
        auto it = index_.find(id);
        if (it == index_.end()) return false;
        size_t position = it->second;
        entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(position));
        index_.erase(it);
        for (auto& [key, value] : index_) {
            if (value > position) --value;
        }
        return true;
    }

    bool operator==(const IdMap& other) const { return entries_ == other.entries_; }

private:
    std::vector<Entry> entries_;
    std::unordered_map<std::string, size_t, StringHash, std::equal_to<>> index_;
};

} // namespace pagora::model
