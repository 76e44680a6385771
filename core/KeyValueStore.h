#pragma once
// A persistent per-user store of text values under string keys ("pagora.settings",
// "pagora.recent"). The application's store is backed by QSettings (host/QSettingsStore.h); tests
// and the command-line tool use the in-memory store below.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace pagora::core {

// Reads and writes text values. Implementations may throw std::runtime_error when the storage
// fails; callers that treat storage as best effort catch and ignore it.
class KeyValueStore {
public:
    virtual ~KeyValueStore() = default;

    // The value under `key`, or nothing when the key is absent.
    virtual std::optional<std::string> get(std::string_view key) const = 0;
    virtual void set(std::string_view key, std::string value) = 0;
    // Removing an absent key does nothing.
    virtual void remove(std::string_view key) = 0;
};

// A store held in memory for one run.
class MemoryKeyValueStore : public KeyValueStore {
public:
    std::optional<std::string> get(std::string_view key) const override {
        const auto found = values_.find(key);
        if (found == values_.end()) {
            return std::nullopt;
        }
        return found->second;
    }
    void set(std::string_view key, std::string value) override {
        values_.insert_or_assign(std::string(key), std::move(value));
    }
    void remove(std::string_view key) override {
        const auto found = values_.find(key);
        if (found != values_.end()) {
            values_.erase(found);
        }
    }

private:
    std::map<std::string, std::string, std::less<>> values_;
};

} // namespace pagora::core
