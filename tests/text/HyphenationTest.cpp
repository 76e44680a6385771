// Hyphenation: language keys, the pattern file reader, Liang's algorithm against results of the
// TeX patterns, the word filters and margins, loading, and the bounded word cache.
//
// The tables of real words were produced by a separate reference (a direct Liang over the
// hyph-utf8 plain-text pattern and exception files of TeX Live 2022, margins 2 and 3 applied),
// not by this engine's converted data.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unicode/unistr.h>
#include <unistd.h>

#include "text/HyphenationLanguages.h"
#include "text/HyphenationPatterns.h"
#include "text/Hyphenator.h"

namespace pagora::text {
namespace {

std::u16string u16(const std::string& utf8) {
    icu::UnicodeString s = icu::UnicodeString::fromUTF8(utf8);
    return std::u16string(s.getBuffer(), s.getBuffer() + s.length());
}

std::string utf8(const std::u16string& text) {
    std::string out;
    icu::UnicodeString(text.data(), static_cast<int32_t>(text.size())).toUTF8String(out);
    return out;
}

// The text with "-" inserted at each point hyphenationPoints reports.
std::string hyphenated(const std::string& word, const std::string& tag) {
    std::u16string text = u16(word);
    std::u16string out;
    std::size_t last = 0;
    for (std::size_t p : hyphenationPoints(text, 0, text.size(), tag)) {
        out.append(text, last, p - last);
        out.push_back(u'-');
        last = p;
    }
    out.append(text, last);
    return utf8(out);
}

// Loads the pattern sets of `tags` from the set-up data and fails the test if any load fails.
void loadOrFail(const std::vector<std::string>& tags) {
    auto result = loadHyphenation(tags);
    ASSERT_EQ(result.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    for (const auto& error : result.get().errors)
        ADD_FAILURE() << error << " (run tools/setup.sh to fetch the pattern sets)";
}

TEST(HyphenationLanguages, KeysOfTags) {
    struct Case {
        const char* tag;
        const char* key; // nullptr: no hyphenation
    };
    const Case cases[] = {
        {"en", "en-us"},        {"en-US", "en-us"},
        {"en-CA", "en-us"},     {"en-AU", "en-gb"},
        {"en-GB", "en-gb"},     {"en_NZ", "en-gb"},
        {"EN-IE", "en-gb"},     {"en-ZA", "en-gb"},
        {"en-IN", "en-gb"},     {"en-Latn-GB", "en-gb"},
        {"en-GBX", "en-us"},    {"de", "de"},
        {"de-AT", "de"},        {"de-DE", "de"},
        {"de-CH", "de-ch"},     {"de_ch", "de-ch"},
        {"no", "nb"},           {"no-NO", "nb"},
        {"nb", "nb"},           {"nn", "nn"},
        {"bs", "hr"},           {"sh", "hr"},
        {"hr", "hr"},           {"sr", "sr"},
        {"fr-CA", "fr"},        {"el-GR", "el"},
        {"pt_BR", "pt"},        {"zh", nullptr},
        {"zh-Hans", nullptr},   {"ja", nullptr},
        {"", nullptr},          {"-", nullptr},
        {"ch", nullptr},        {"gb", nullptr},
        {"x-klingon", nullptr},
    };
    for (const Case& c : cases) {
        auto key = hyphenationKey(c.tag);
        if (c.key == nullptr)
            EXPECT_FALSE(key.has_value()) << c.tag << " -> " << key.value_or("");
        else
            EXPECT_EQ(key.value_or("<none>"), c.key) << c.tag;
    }
}

TEST(HyphenationLanguages, EveryKeyHasAPatternSet) {
    auto keys = hyphenationKeys();
    EXPECT_EQ(keys.size(), 54u); // 53 loadable sets plus the built-in en-us
    EXPECT_EQ(patternSetForKey("de").value_or(""), "de-1996");
    EXPECT_EQ(patternSetForKey("de-ch").value_or(""), "de-ch-1901");
    EXPECT_EQ(patternSetForKey("el").value_or(""), "el-monoton");
    EXPECT_EQ(patternSetForKey("sr").value_or(""), "sr-cyrl");
    EXPECT_FALSE(patternSetForKey("zh").has_value());
    for (std::string_view key : keys) {
        auto set = patternSetForKey(key);
        ASSERT_TRUE(set.has_value()) << key;
        // Every key is reachable from a tag spelled like the key itself.
        EXPECT_EQ(hyphenationKey(key).value_or(""), key);
        if (key != BUILTIN_HYPHENATION_KEY) {
            EXPECT_TRUE(
                std::filesystem::exists(defaultHyphenationDir() / (std::string(*set) + ".hyp")))
                << *set << ".hyp is missing: run tools/setup.sh";
        }
    }
}

TEST(Hyphenation, EnglishIsBuiltIn) {
    EXPECT_TRUE(hasHyphenation("en"));
    EXPECT_TRUE(hasHyphenation("en-US"));
    EXPECT_FALSE(hasHyphenation("zh"));
    EXPECT_EQ(hyphenated("hyphenation", "en-US"), "hy-phen-ation");
}

// Real words per language against the TeX patterns' results (see the file comment).
TEST(Hyphenation, RealWordsMatchTheTexPatterns) {
    struct Case {
        const char* tag;
        const char* expected; // the word with "-" at each expected point
    };
    const Case cases[] = {
        {"en-US", "hy-phen-ation"},
        {"en-US", "al-go-rithm"},
        {"en-US", "man-u-script"},
        {"en-US", "com-puter"}, // TeX's com-put-er, less the 3-unit right margin
        {"en-US", "con-cate-na-tion"},
        {"en-US", "su-per-cal-ifrag-ilis-tic-ex-pi-ali-do-cious"},
        {"en-US", "as-so-ciate"},     // exception list
        {"en-US", "re-cog-ni-zance"}, // exception list
        {"en-US", "present"},         // exception list: no points at all
        {"en-US", "ta-ble"},          // exception list
        {"en-US", "type-set-ting"},
        {"en-US", "pub-lish-ing"},
        {"en-US", "para-graph"},
        {"en-US", "Ty-pog-ra-phy"},
        {"en-US", "jus-ti-fi-ca-tion"},
        {"en-GB", "hy-phen-a-tion"},
        {"en-GB", "or-gan-isa-tion"},
        {"en-GB", "pro-gramme"},
        {"de", "Sil-ben-tren-nung"},
        {"de", "Do-nau-dampf-schiff-fahrt"},
        {"de", "Wör-ter-buch"},
        {"de", "Zu-sam-men-ar-beit"},
        {"de", "Ge-schwin-dig-keit"},
        {"de", "Recht-schrei-bung"},
        {"de", "Bun-des-re-pu-blik"},
        {"de", "Uni-ver-si-tät"},
        {"de", "Schmet-ter-ling"},
        {"fr", "hy-phé-na-tion"},
        {"fr", "dic-tion-naire"},
        {"fr", "ex-tra-or-di-naire"},
        {"fr", "gou-ver-ne-ment"},
        {"fr", "an-ti-cons-ti-tu-tion-nel-le-ment"},
        {"fr", "bi-blio-thèque"},
        {"fr", "dé-ve-lop-pe-ment"},
        {"fr", "ty-po-gra-phie"},
        {"nl", "woor-den-boek"},
        {"nl", "ge-meen-te-raad"},
        {"nl", "ont-wik-ke-ling"},
        {"nl", "spel-ling"},
        {"nl", "zie-ken-huis"},
        {"nl", "uni-ver-si-teit"},
        {"nl", "ko-nink-rijk"},
        {"ru", "ги-по-теза"},
        {"ru", "про-грам-ми-ро-ва-ние"},
        {"ru", "уни-вер-си-тет"},
        {"ru", "пе-ре-нос"},
        {"ru", "сло-варь"},
        {"ru", "элек-три-че-ство"},
        {"ru", "до-сто-при-ме-ча-тель-ность"},
        {"hu", "szó-ta-go-lás"},
        {"hu", "el-vá-lasz-tás"},
        {"hu", "ma-gyar-or-szág"},
        {"hu", "szá-mí-tó-gép"},
        {"hu", "egész-ség-ügyi"},
        {"hu", "könyv-tár"},
        {"hu", "le-ges-leg-ma-ga-sabb"},
    };
    loadOrFail({"en-GB", "de", "fr", "nl", "ru", "hu"});
    for (const Case& c : cases) {
        std::string word = c.expected;
        word.erase(std::remove(word.begin(), word.end(), '-'), word.end());
        EXPECT_EQ(hyphenated(word, c.tag), c.expected) << c.tag;
    }
}

// Regional variants pick their own patterns: British for en-AU, Swiss 1901 for de-CH (which
// keeps "st" together), German 1996 for de-AT, Bokmål for no, Croatian for bs.
TEST(Hyphenation, RegionalVariants) {
    loadOrFail({"en-AU", "de-CH", "de-AT", "no", "bs", "zh"});
    EXPECT_EQ(hyphenated("hyphenation", "en-AU"), "hy-phen-a-tion");
    EXPECT_EQ(hyphenated("hyphenation", "en-CA"), "hy-phen-ation");
    EXPECT_EQ(hyphenated("hyphenation", "en"), "hy-phen-ation");
    EXPECT_EQ(hyphenated("Fenster", "de-CH"), "Fen-ster");
    EXPECT_EQ(hyphenated("Meister", "de-CH"), "Mei-ster");
    EXPECT_EQ(hyphenated("Fenster", "de-AT"), "Fens-ter");
    EXPECT_EQ(hyphenated("Meister", "de"), "Meis-ter");
    EXPECT_EQ(hyphenated("datamaskin", "no"), "data-ma-skin");
    EXPECT_EQ(hyphenated("računalo", "bs"), "ra-ču-nalo");
    EXPECT_TRUE(hasHyphenation("no-NO"));
    EXPECT_TRUE(hasHyphenation("bs"));
    EXPECT_FALSE(hasHyphenation("zh"));
    EXPECT_EQ(hyphenated("hyphenation", "zh"), "hyphenation");
}

TEST(Hyphenation, CapitalsShortWordsAndCaselessScriptsAreLeftAlone) {
    loadOrFail({"hi"});
    EXPECT_EQ(hyphenated("NASA HELLO HYPHENATION", "en"), "NASA HELLO HYPHENATION");
    // Four letters never; five letters may be.
    EXPECT_EQ(hyphenated("upon into", "en"), "upon into");
    EXPECT_EQ(hyphenated("ta-ble", "en"), "ta-ble"); // the hyphen splits it into short words
    EXPECT_EQ(hyphenated("table", "en"), "ta-ble");
    // Devanagari has no case: it equals its upper-case form, so Hindi text is never hyphenated
    // even with the Hindi patterns loaded.
    EXPECT_TRUE(hasHyphenation("hi"));
    EXPECT_EQ(hyphenated("हिन्दीभाषा", "hi"), "हिन्दीभाषा");
    // A lower-case letter anywhere makes it an ordinary word; ß upper-cases to SS, so a word in
    // capitals with ß is not its own upper-case form.
    EXPECT_EQ(hyphenated("Hyphenation", "en"), "Hy-phen-ation");
    loadOrFail({"de"});
    EXPECT_EQ(hyphenated("GROßSTADT", "de"), "GROß-STADT");
}

TEST(Hyphenation, OffsetsRangeAndMargins) {
    // A hyphenator that allows a break between every two letters: the margins alone decide.
    registerHyphenator("LA", [](std::u16string_view word) {
        std::u16string out;
        for (std::size_t i = 0; i < word.size(); ++i) {
            if (i > 0) out.push_back(HYPHENATION_MARK);
            out.push_back(word[i]);
        }
        return out;
    });
    EXPECT_TRUE(hasHyphenation("la"));
    EXPECT_EQ(hyphenated("abcde", "la"), "ab-cde");
    EXPECT_EQ(hyphenated("abcdefgh", "la"), "ab-c-d-e-fgh");
    // Offsets count UTF-16 units of the whole text; words before `from` and past `to` are
    // skipped, and a word cut by `to` counts only its part inside the range.
    std::u16string text = u"xx, abcdefgh; abcdefgh abcdefgh";
    EXPECT_EQ(hyphenationPoints(text, 0, text.size(), "la"),
              (std::vector<std::size_t>{6, 7, 8, 9, 16, 17, 18, 19, 25, 26, 27, 28}));
    EXPECT_EQ(hyphenationPoints(text, 13, 28, "la"),
              (std::vector<std::size_t>{16, 17, 18, 19, 25}));
    EXPECT_EQ(hyphenationPoints(text, 0, 1000, "la").size(), 12u);
    EXPECT_TRUE(hyphenationPoints(text, 40, 50, "la").empty());
    // Combining marks belong to the word: "e" + U+0301 counts two units.
    std::u16string accented = u"cafe\u0301s";
    EXPECT_EQ(hyphenationPoints(accented, 0, accented.size(), "la"),
              (std::vector<std::size_t>{2, 3}));
    // A language without patterns gets nothing, whatever the surrounding paragraph uses.
    EXPECT_TRUE(hyphenationPoints(text, 0, text.size(), "ja").empty());
}

TEST(Hyphenation, ReplacingAHyphenatorDropsItsCachedWords) {
    registerHyphenator("eu", [](std::u16string_view word) {
        std::u16string out(word);
        out.insert(2, 1, HYPHENATION_MARK);
        return out;
    });
    EXPECT_EQ(hyphenated("abcdef", "eu"), "ab-cdef");
    registerHyphenator("eu", [](std::u16string_view word) {
        std::u16string out(word);
        out.insert(3, 1, HYPHENATION_MARK);
        return out;
    });
    EXPECT_EQ(hyphenated("abcdef", "eu"), "abc-def");
}

TEST(Hyphenation, WordCacheIsBoundedAt50000) {
    std::atomic<int> calls{0};
    registerHyphenator("et", [&calls](std::u16string_view word) {
        ++calls;
        return std::u16string(word);
    });
    clearHyphenationCache();
    // 50,001 distinct five-letter words.
    auto word = [](int n) {
        std::u16string w = u"aaaaa";
        for (int i = 4; i >= 0; --i, n /= 26)
            w[static_cast<std::size_t>(i)] = static_cast<char16_t>(u'a' + n % 26);
        return w;
    };
    std::u16string text;
    for (int n = 0; n < 50'000; ++n)
        text += word(n) + u' ';
    hyphenationPoints(text, 0, text.size(), "et");
    EXPECT_EQ(hyphenationCacheSize(), 50'000u);
    EXPECT_EQ(calls.load(), 50'000);
    hyphenationPoints(text, 0, text.size(), "et"); // all hits
    EXPECT_EQ(calls.load(), 50'000);
    std::u16string one = word(50'000);
    hyphenationPoints(one, 0, one.size(), "et");
    EXPECT_EQ(hyphenationCacheSize(), 1u);
    EXPECT_EQ(calls.load(), 50'001);
}

TEST(HyphenationPatterns, LiangWithExceptions) {
    const std::string file = "pagora-hyphenation 1\n"
                             "# a comment\n"
                             "set test\n"
                             "source hand-made test\n"
                             "patterns 4\n"
                             "1ba\n"
                             ".ab3\n"
                             "b2a\n"
                             "a1c.\n"
                             "exceptions 1\n"
                             "Ab-a-bab\n";
    auto set = PatternSet::parse(file, "test.hyp");
    EXPECT_EQ(set->name(), "test");
    EXPECT_EQ(set->patternCount(), 4u);
    EXPECT_EQ(set->exceptionCount(), 1u);
    // "abbac": .ab3 -> after "ab" 3; 1ba -> before "ba" 1 (same gap, 3 wins); b2a -> between b
    // and a 2 (even: no point); a1c. -> before the final c.
    EXPECT_EQ(set->points(u"abbac"), (std::vector<std::uint16_t>{2, 4}));
    EXPECT_EQ(set->points(u"ababab"), (std::vector<std::uint16_t>{2, 3}));
    EXPECT_EQ(set->points(u"cbab"), (std::vector<std::uint16_t>{1}));
    EXPECT_EQ(set->points(u"cab"), (std::vector<std::uint16_t>{}));
    auto hyphenator = makeLiangHyphenator(set);
    EXPECT_EQ(hyphenator(u"ABBAC"), u"AB\u00ADBA\u00ADC"); // lower-cased for matching only
    EXPECT_EQ(hyphenator(u"abac"), u"abac");               // shorter than five
}

TEST(HyphenationPatterns, DamagedFilesFailWithAClearMessage) {
    const std::string head = "pagora-hyphenation 1\nset t\nsource x y\n";
    struct Case {
        std::string bytes;
        const char* message;
    };
    PatternLimits limits;
    limits.maxPatterns = 10;
    limits.maxPatternUnits = 8;
    limits.maxLineBytes = 64;
    const Case cases[] = {
        {"", "unexpected end of file"},
        {"GIF89a\n", "not a pattern file"},
        {"pagora-hyphenation 2\n", "not a pattern file"},
        {"pagora-hyphenation 1\nsource x y\n", "expected \"set <name>\""},
        {head, "unexpected end of file, expected patterns"},
        {head + "patterns x\n", "bad patterns count"},
        {head + "patterns 11\n", "exceeds 10"},
        {head + "patterns 99999999999\n", "bad patterns count"},
        {head + "patterns 2\na1b\n", "unexpected end of file, expected a pattern"},
        {head + "patterns 1\n1\n", "pattern without letters"},
        {head + "patterns 1\nabcdefghi\n", "pattern longer than 8"},
        {head + "patterns 1\na\xff"
                "b\n",
         "malformed UTF-8"},
        {head + "patterns 1\na b\n", "control or space"},
        {head + "patterns 1\n" + std::string(65, 'a') + "\n", "longer than 64 bytes"},
        {head + "patterns 0\n", "expected exceptions"},
        {head + "patterns 0\nexceptions 1\n-ab\n", "misplaced hyphen"},
        {head + "patterns 0\nexceptions 1\nab-\n", "misplaced hyphen"},
        {head + "patterns 0\nexceptions 1\na--b\n", "misplaced hyphen"},
    };
    for (const Case& c : cases) {
        try {
            PatternSet::parse(c.bytes, "bad.hyp", limits);
            ADD_FAILURE() << "accepted: " << c.bytes;
        } catch (const HyphenationError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
                << e.what() << " lacks " << c.message;
            EXPECT_EQ(std::string(e.what()).rfind("bad.hyp", 0), 0u) << e.what();
        }
    }
    limits.maxFileBytes = 16;
    EXPECT_THROW(PatternSet::parse(head, "big.hyp", limits), HyphenationError);
}

TEST(Hyphenation, FailedLoadsAreReportedAndRetried) {
    auto dir =
        std::filesystem::temp_directory_path() / ("pagora-hyph-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "fi.hyp") << "pagora-hyphenation 1\nset fi\nsource x y\npatterns 5\na1b\n";
    // ga.hyp is missing altogether.
    auto pending = loadHyphenation({"fi-FI", "ga", "zh", "fi"}, dir);
    HyphenationLoadResult result = pending.get();
    EXPECT_FALSE(result.ok());
    ASSERT_EQ(result.errors.size(), 2u);
    EXPECT_NE(result.errors[0].find("fi: fi.hyp line 5: unexpected end of file"), std::string::npos)
        << result.errors[0];
    EXPECT_NE(result.errors[1].find("ga: cannot read"), std::string::npos) << result.errors[1];
    EXPECT_TRUE(result.loaded.empty());
    EXPECT_FALSE(hasHyphenation("fi"));
    std::filesystem::remove_all(dir);

    // The same keys load from the real data afterwards; a key already installed is not reloaded.
    auto retry = loadHyphenation({"fi", "ga"}).get();
    EXPECT_TRUE(retry.ok()) << (retry.errors.empty() ? "" : retry.errors[0]);
    EXPECT_EQ(retry.loaded, (std::vector<std::string>{"fi", "ga"}));
    EXPECT_TRUE(hasHyphenation("fi"));
    auto again = loadHyphenation({"fi", "en"}).get();
    EXPECT_TRUE(again.ok());
    EXPECT_TRUE(again.loaded.empty());
}

TEST(Hyphenation, ConcurrentLoadsOfTheSameKeyShareOneRead) {
    auto first = loadHyphenation({"sv"});
    auto second = loadHyphenation({"sv-SE"});
    auto a = first.get();
    auto b = second.get();
    EXPECT_TRUE(a.ok());
    EXPECT_TRUE(b.ok());
    // The first call starts the read; the second joins it (or finds it installed already).
    EXPECT_EQ(a.loaded, (std::vector<std::string>{"sv"}));
    EXPECT_TRUE(b.loaded.empty() || b.loaded == a.loaded);
    EXPECT_TRUE(hasHyphenation("sv"));
}

// The built-in en-us source is generated from the pinned package's data: it must not drift from
// what set-up converts.
TEST(HyphenationPatterns, BuiltInEnglishMatchesTheFetchedSet) {
    std::ifstream in(defaultHyphenationDir() / "en-us.hyp", std::ios::binary);
    ASSERT_TRUE(in) << "en-us.hyp is missing: run tools/setup.sh";
    std::string fetched((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(fetched == detail::builtinEnUsPatterns())
        << "regenerate text/generated/HyphenationEnUs.cpp with tools/hyphenation/embed.js";
}

TEST(HyphenationPatterns, EveryShippedSetParses) {
    for (std::string_view key : hyphenationKeys()) {
        auto file = defaultHyphenationDir() / (std::string(*patternSetForKey(key)) + ".hyp");
        auto set = loadPatternFile(file);
        EXPECT_EQ(set->name(), *patternSetForKey(key));
        EXPECT_GT(set->patternCount(), 0u) << key;
    }
}

} // namespace
} // namespace pagora::text
