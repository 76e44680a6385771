#include "text/Hyphenator.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <unordered_set>

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>

#include "text/DataDirectory.h"
#include "text/HyphenationLanguages.h"

namespace pagora::text {

namespace {

using HyphenatorPtr = std::shared_ptr<const Hyphenator>;

// The hyphenator table and the loads in flight.
struct Registry {
    std::shared_mutex mutex;
    std::map<std::string, HyphenatorPtr, std::less<>> hyphenators;
    std::map<std::string, std::shared_future<std::string>, std::less<>> loading;

    Registry() {
        auto patterns = PatternSet::parse(detail::builtinEnUsPatterns(), "built-in en-us");
        hyphenators.emplace(std::string(BUILTIN_HYPHENATION_KEY),
                            std::make_shared<const Hyphenator>(makeLiangHyphenator(patterns)));
    }
};

Registry& registry() {
    static Registry instance;
    return instance;
}

// The word cache: "key|word" -> points inside the word.
struct WordCache {
    std::mutex mutex;
    std::unordered_map<std::u16string, std::vector<std::uint16_t>> entries;
};

WordCache& wordCache() {
    static WordCache instance;
    return instance;
}

HyphenatorPtr findHyphenator(std::string_view key) {
    Registry& r = registry();
    std::shared_lock lock(r.mutex);
    auto found = r.hyphenators.find(key);
    return found == r.hyphenators.end() ? nullptr : found->second;
}

void install(const std::string& key, Hyphenator hyphenator) {
    Registry& r = registry();
    {
        std::unique_lock lock(r.mutex);
        r.hyphenators[key] = std::make_shared<const Hyphenator>(std::move(hyphenator));
    }
    clearHyphenationCache();
}

bool isWordCharacter(UChar32 c) {
    return (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK)) != 0;
}

// True when the word equals its full upper-case form: words in capitals and words in scripts
// without case. The per-character check settles almost every word; only words that pass it are
// upper-cased in full (so that, for instance, "ß" is not taken as a capital).
bool equalsUpperCase(std::u16string_view word) {
    for (std::size_t i = 0; i < word.size();) {
        UChar32 c = 0;
        U16_NEXT(word.data(), i, word.size(), c);
        if (u_toupper(c) != c) return false;
    }
    icu::UnicodeString original(false, word.data(), static_cast<int32_t>(word.size()));
    icu::UnicodeString upper = original;
    upper.toUpper(icu::Locale::getRoot());
    return upper == original;
}

// Step 4 of hyphenationPoints: the cached or freshly computed points of one word.
std::vector<std::uint16_t> wordPoints(std::string_view key, const Hyphenator& hyphenator,
                                      std::u16string_view word) {
    std::u16string cacheKey(key.begin(), key.end());
    cacheKey.push_back(u'|');
    cacheKey.append(word);
    WordCache& cache = wordCache();
    {
        std::lock_guard lock(cache.mutex);
        auto found = cache.entries.find(cacheKey);
        if (found != cache.entries.end()) return found->second;
    }
    std::u16string marked = hyphenator(word);
    std::vector<std::uint16_t> points;
    std::size_t count = 0;
    for (char16_t unit : marked) {
        if (unit != HYPHENATION_MARK) {
            ++count;
            continue;
        }
        if (count >= HYPHENATION_LEFT_MARGIN && count + HYPHENATION_RIGHT_MARGIN <= word.size() &&
            (points.empty() || points.back() != count))
            points.push_back(static_cast<std::uint16_t>(count));
    }
    std::lock_guard lock(cache.mutex);
    if (cache.entries.size() >= HYPHENATION_CACHE_LIMIT) cache.entries.clear();
    cache.entries.emplace(std::move(cacheKey), points);
    return points;
}

} // namespace

Hyphenator makeLiangHyphenator(std::shared_ptr<const PatternSet> patterns) {
    return [patterns = std::move(patterns)](std::u16string_view word) {
        if (word.size() < MIN_HYPHENATION_WORD || word.size() > MAX_HYPHENATION_WORD)
            return std::u16string(word);
        std::vector<std::uint16_t> points = patterns->points(lowerForHyphenation(word));
        std::u16string out;
        out.reserve(word.size() + points.size());
        std::size_t last = 0;
        for (std::uint16_t p : points) {
            out.append(word.substr(last, p - last));
            out.push_back(HYPHENATION_MARK);
            last = p;
        }
        out.append(word.substr(last));
        return out;
    };
}

std::shared_ptr<const PatternSet> loadPatternFile(const std::filesystem::path& path,
                                                  const PatternLimits& limits) {
    std::error_code error;
    auto size = std::filesystem::file_size(path, error);
    if (error) throw HyphenationError("cannot read " + path.string() + ": " + error.message());
    if (size > limits.maxFileBytes)
        throw HyphenationError(path.string() + ": file larger than " +
                               std::to_string(limits.maxFileBytes) + " bytes");
    std::ifstream in(path, std::ios::binary);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    if (!in || !in.read(bytes.data(), static_cast<std::streamsize>(bytes.size())))
        throw HyphenationError("cannot read " + path.string());
    return PatternSet::parse(bytes, path.filename().string(), limits);
}

std::filesystem::path defaultHyphenationDir() {
    return dataDirectory() / "hyphenation";
}

std::shared_future<HyphenationLoadResult> loadHyphenation(const std::vector<std::string>& tags,
                                                          const std::filesystem::path& directory) {
    // 1. Map the tags to the distinct keys that have a pattern set and no hyphenator yet.
    // 2. Under the registry lock, join a load already in flight for a key or start one: a thread
    //    that reads, parses and installs the set, then drops its entry from the in-flight table.
    // 3. A coordinating thread waits for all of them and gathers the result.
    std::vector<std::string> keys;
    for (const std::string& tag : tags) {
        auto key = hyphenationKey(tag);
        if (key && patternSetForKey(*key) &&
            std::find(keys.begin(), keys.end(), *key) == keys.end() && !findHyphenator(*key))
            keys.push_back(*key);
    }
    std::vector<std::pair<std::string, std::shared_future<std::string>>> loads;
    {
        Registry& r = registry();
        std::unique_lock lock(r.mutex);
        for (const std::string& key : keys) {
            if (r.hyphenators.count(key)) continue;
            auto inFlight = r.loading.find(key);
            if (inFlight != r.loading.end()) {
                loads.emplace_back(key, inFlight->second);
                continue;
            }
            std::filesystem::path file = directory / (std::string(*patternSetForKey(key)) + ".hyp");
            auto future = std::async(std::launch::async, [key, file]() -> std::string {
                              std::string message;
                              try {
                                  install(key, makeLiangHyphenator(loadPatternFile(file)));
                              } catch (const std::exception& e) {
                                  message = e.what();
                                  if (message.empty()) message = "unknown error";
                              }
                              Registry& reg = registry();
                              std::unique_lock done(reg.mutex);
                              reg.loading.erase(key);
                              return message;
                          }).share();
            r.loading.emplace(key, future);
            loads.emplace_back(key, std::move(future));
        }
    }
    if (loads.empty()) {
        std::promise<HyphenationLoadResult> ready;
        ready.set_value({});
        return ready.get_future().share();
    }
    return std::async(std::launch::async,
                      [loads = std::move(loads)]() {
                          HyphenationLoadResult result;
                          for (const auto& [key, future] : loads) {
                              std::string message = future.get();
                              if (message.empty())
                                  result.loaded.push_back(key);
                              else
                                  result.errors.push_back(key + ": " + message);
                          }
                          return result;
                      })
        .share();
}

void registerHyphenator(std::string_view key, Hyphenator hyphenator) {
    std::string lowered(key);
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    install(lowered, std::move(hyphenator));
}

bool hasHyphenation(std::string_view tag) {
    auto key = hyphenationKey(tag);
    return key && findHyphenator(*key) != nullptr;
}

std::vector<std::size_t> hyphenationPoints(std::u16string_view text, std::size_t from,
                                           std::size_t to, std::string_view tag) {
    // 1. No hyphenator for the tag's key: no points.
    // 2. Within text[0, to), find each maximal run of letters and combining marks from `from` on.
    // 3. Skip short words and words equal to their upper-case form.
    // 4. Take the word's points from the cache or the hyphenator, within the margins.
    // 5. Emit them as offsets into `text`.
    std::vector<std::size_t> result;
    auto key = hyphenationKey(tag);
    if (!key) return result;
    HyphenatorPtr hyphenator = findHyphenator(*key);
    if (!hyphenator) return result;
    to = std::min(to, text.size());
    std::size_t i = std::min(from, to);
    while (i < to) {
        std::size_t start = i;
        UChar32 c = 0;
        U16_NEXT(text.data(), i, to, c);
        if (!isWordCharacter(c)) continue;
        std::size_t end = i;
        while (end < to) {
            std::size_t next = end;
            U16_NEXT(text.data(), next, to, c);
            if (!isWordCharacter(c)) break;
            end = next;
        }
        i = end;
        std::u16string_view word = text.substr(start, end - start);
        if (word.size() < MIN_HYPHENATION_WORD || equalsUpperCase(word)) continue;
        for (std::uint16_t p : wordPoints(*key, *hyphenator, word))
            result.push_back(start + p);
    }
    return result;
}

std::size_t hyphenationCacheSize() {
    WordCache& cache = wordCache();
    std::lock_guard lock(cache.mutex);
    return cache.entries.size();
}

void clearHyphenationCache() {
    WordCache& cache = wordCache();
    std::lock_guard lock(cache.mutex);
    cache.entries.clear();
}

} // namespace pagora::text
