// Hyphenation throughput over 100,000 words of English prose, in words per second: with the word
// cache emptied before every pass (cold), with it filled by an earlier pass (warm), and the bare
// Liang hyphenator on every word without the cache.
//
// The prose is generated, not read from a file: words drawn from a fixed list of common English
// words and derived forms with a Zipf-like distribution (a fixed seed, so every run sees the same
// text), separated by spaces, with a comma or full stop every few words.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "text/Hyphenator.h"

namespace {

using namespace pagora::text;

constexpr int WORDS = 100'000;

const char* const BASE_WORDS[] = {
    "the",
    "of",
    "and",
    "to",
    "in",
    "is",
    "that",
    "for",
    "it",
    "as",
    "with",
    "was",
    "on",
    "be",
    "by",
    "this",
    "are",
    "from",
    "which",
    "or",
    "have",
    "an",
    "they",
    "one",
    "had",
    "were",
    "their",
    "there",
    "been",
    "would",
    "other",
    "about",
    "people",
    "between",
    "important",
    "government",
    "information",
    "development",
    "experience",
    "understand",
    "following",
    "different",
    "education",
    "community",
    "national",
    "political",
    "american",
    "business",
    "interest",
    "possible",
    "international",
    "particular",
    "published",
    "character",
    "individual",
    "knowledge",
    "something",
    "everything",
    "beautiful",
    "afternoon",
    "remember",
    "consider",
    "paragraph",
    "hyphenation",
    "typesetting",
    "publication",
    "document",
    "newspaper",
    "printer",
    "photograph",
    "advertisement",
    "magazine",
    "newsletter",
    "brochure",
    "calendar",
    "greeting",
    "catalogue",
    "column",
    "headline",
    "caption",
    "picture",
    "border",
    "template",
    "designer",
    "language",
    "dictionary",
    "computer",
    "algorithm",
    "manuscript",
    "literature",
    "philosophy",
    "history",
    "society",
    "children",
    "question",
    "together",
    "another",
    "however",
    "because",
    "through",
    "against",
    "without",
    "perhaps",
    "several",
    "company",
    "country",
    "problem",
    "service",
    "system",
    "program",
    "number",
    "public",
    "morning",
    "evening",
    "general",
    "present",
    "project",
    "example",
    "president",
    "production",
    "relationship",
    "responsibility",
    "environment",
    "temperature",
    "opportunity",
    "organization",
    "technology",
    "university",
    "management",
    "performance",
    "particularly",
    "especially",
    "immediately",
    "independent",
    "association",
    "conversation",
    "administration",
    "investigation",
    "representative",
    "considerable",
    "significant",
    "traditional",
    "statement",
    "describe",
    "establish",
    "increase",
    "continue",
    "provide",
    "include",
    "suggest",
    "develop",
    "require",
    "produce",
    "maintain",
    "determine",
    "recognize",
    "measure",
    "separate",
    "discover",
    "encourage",
    "yesterday",
    "tomorrow",
    "whatever",
    "although",
    "certainly",
    "probably",
    "actually",
    "finally",
    "natural",
    "physical",
    "material",
    "personal",
    "medical",
    "musical",
    "capital",
    "federal",
    "original",
    "financial",
    "commercial",
    "industrial",
    "professional",
};
const char* const SUFFIXES[] = {"", "", "", "s", "ed", "ing", "ly", "ness"};

// A fixed linear congruential generator: the same text on every run and every machine.
struct Random {
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    std::uint32_t next() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::uint32_t>(state >> 33);
    }
};

const std::u16string& prose() {
    static const std::u16string text = [] {
        constexpr std::size_t baseCount = std::size(BASE_WORDS);
        constexpr std::size_t suffixCount = std::size(SUFFIXES);
        Random random;
        std::u16string out;
        for (int w = 0; w < WORDS; ++w) {
            // Zipf-like: the square of a uniform number favours the list's first words.
            double u = (random.next() % 1'000'000) / 1'000'000.0;
            std::size_t index = static_cast<std::size_t>(u * u * baseCount);
            std::string word = BASE_WORDS[index];
            if (word.size() > 4) word += SUFFIXES[random.next() % suffixCount];
            if (w % 12 == 0 && !word.empty()) word[0] = static_cast<char>(word[0] - 'a' + 'A');
            out.append(word.begin(), word.end());
            out += (w % 12 == 11) ? u". " : (w % 5 == 4 ? u", " : u" ");
        }
        return out;
    }();
    return text;
}

void hyphenateCold(benchmark::State& state) {
    const std::u16string& text = prose();
    std::size_t points = 0;
    for (auto _ : state) {
        state.PauseTiming();
        clearHyphenationCache();
        state.ResumeTiming();
        auto result = hyphenationPoints(text, 0, text.size(), "en-US");
        points = result.size();
        benchmark::DoNotOptimize(result);
    }
    state.counters["points"] = static_cast<double>(points);
    state.counters["words/s"] = benchmark::Counter(static_cast<double>(WORDS),
                                                   benchmark::Counter::kIsIterationInvariantRate);
}

void hyphenateWarm(benchmark::State& state) {
    const std::u16string& text = prose();
    clearHyphenationCache();
    (void)hyphenationPoints(text, 0, text.size(), "en-US");
    for (auto _ : state) {
        auto result = hyphenationPoints(text, 0, text.size(), "en-US");
        benchmark::DoNotOptimize(result);
    }
    state.counters["cached words"] = static_cast<double>(hyphenationCacheSize());
    state.counters["words/s"] = benchmark::Counter(static_cast<double>(WORDS),
                                                   benchmark::Counter::kIsIterationInvariantRate);
}

// The hyphenator alone, on every word of five or more letters, with no cache.
void liangUncached(benchmark::State& state) {
    const std::u16string& text = prose();
    std::vector<std::u16string> words;
    std::u16string current;
    for (char16_t c : text) {
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) {
            current.push_back(c);
        } else if (!current.empty()) {
            words.push_back(current);
            current.clear();
        }
    }
    auto patterns = PatternSet::parse(detail::builtinEnUsPatterns(), "en-us");
    Hyphenator hyphenator = makeLiangHyphenator(patterns);
    for (auto _ : state) {
        for (const auto& word : words)
            benchmark::DoNotOptimize(hyphenator(word));
    }
    state.counters["words/s"] = benchmark::Counter(static_cast<double>(words.size()),
                                                   benchmark::Counter::kIsIterationInvariantRate);
}

// Loading the built-in US English patterns (about 4,900 patterns and their exceptions) into the
// trie, which every process that hyphenates pays once at start.
void parsePatterns(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(PatternSet::parse(detail::builtinEnUsPatterns(), "en-us"));
}

} // namespace

BENCHMARK(parsePatterns)->Unit(benchmark::kMillisecond);
BENCHMARK(hyphenateCold)->Unit(benchmark::kMillisecond);
BENCHMARK(hyphenateWarm)->Unit(benchmark::kMillisecond);
BENCHMARK(liangUncached)->Unit(benchmark::kMillisecond);
