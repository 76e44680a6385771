#pragma once
// Automatic hyphenation: the table of hyphenators by language key, loading pattern sets on
// demand, and the hyphenation points of a stretch of text with a shared word cache.
//
// Thread safety: every function here may be called from any thread. Hyphenators are only ever
// added (or replaced), never removed.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "text/HyphenationPatterns.h"

namespace pagora::text {

// A hyphenator returns its word with U+00AD inserted at every hyphenation point.
using Hyphenator = std::function<std::u16string(std::u16string_view word)>;

// The character hyphenators insert.
inline constexpr char16_t HYPHENATION_MARK = u'\u00AD';
// Words shorter than this (in UTF-16 code units) are never hyphenated.
inline constexpr std::size_t MIN_HYPHENATION_WORD = 5;
// Points closer than these to a word's start and end are dropped, whatever the patterns allow.
inline constexpr std::size_t HYPHENATION_LEFT_MARGIN = 2;
inline constexpr std::size_t HYPHENATION_RIGHT_MARGIN = 3;
// The word cache is emptied whole before an insertion would take it past this many entries.
inline constexpr std::size_t HYPHENATION_CACHE_LIMIT = 50'000;
// Longer letter runs (no real word comes close) are left alone, which bounds the work per word.
inline constexpr std::size_t MAX_HYPHENATION_WORD = 1024;

// A hyphenator running Liang's algorithm over `patterns`: the word is lower-cased, an exception
// entry wins over the patterns, and words shorter than MIN_HYPHENATION_WORD (or longer than
// MAX_HYPHENATION_WORD) come back unchanged.
Hyphenator makeLiangHyphenator(std::shared_ptr<const PatternSet> patterns);

// Reads and parses one pattern file on the calling thread. Throws HyphenationError when the file
// cannot be read or is malformed.
std::shared_ptr<const PatternSet> loadPatternFile(const std::filesystem::path& path,
                                                  const PatternLimits& limits = {});

// Where the pattern files live in a build from the source tree.
std::filesystem::path defaultHyphenationDir();

// The outcome of loadHyphenation: the keys installed by this call and one message per key that
// failed ("de: <file> line 3: ..."). A key already installed or unknown appears in neither list.
struct HyphenationLoadResult {
    std::vector<std::string> loaded;
    std::vector<std::string> errors;
    bool ok() const { return errors.empty(); }
};

// Starts loading the pattern set of every tag whose key exists and has no hyphenator yet, and
// returns at once. Each set is read and parsed on its own thread, and all of them concurrently;
// the caller waits on or polls (wait_for(0s)) the returned future, which becomes ready when every
// load has finished and each successful one is installed. A failed load leaves that key without
// a hyphenator (a later call tries again) and makes the result not ok(). A key already being
// loaded by an earlier call is waited for, not read twice. The future never throws. Keep the
// future until it is ready: like any std::async result, destroying the last copy of an unfinished
// one waits for the loads to finish.
std::shared_future<HyphenationLoadResult>
loadHyphenation(const std::vector<std::string>& tags,
                const std::filesystem::path& directory = defaultHyphenationDir());

// Installs `hyphenator` under the lower-cased `key`, replacing any, and empties the word cache so
// no result of the replaced hyphenator survives.
void registerHyphenator(std::string_view key, Hyphenator hyphenator);

// True when the tag has a hyphenation key and a hyphenator is installed for it.
bool hasHyphenation(std::string_view tag);

// The sorted offsets into `text` where a hyphen break is allowed, for the words (maximal runs of
// letters and combining marks) that start at or after `from` inside text[0, to). Words shorter
// than MIN_HYPHENATION_WORD and words equal to their own upper-case form are skipped; points
// closer than the margins to a word's edges are dropped. Empty when the tag has no hyphenator.
std::vector<std::size_t> hyphenationPoints(std::u16string_view text, std::size_t from,
                                           std::size_t to, std::string_view tag);

// The number of words in the cache (for tests and diagnostics), and a way to empty it (for
// benchmarks that measure a cold cache).
std::size_t hyphenationCacheSize();
void clearHyphenationCache();

} // namespace pagora::text
