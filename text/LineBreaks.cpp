#include "text/LineBreaks.h"

#include <algorithm>
#include <memory>
#include <string>
#include <unordered_map>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/utext.h>

#include "text/Itemize.h"

namespace pagora::text {

namespace {

enum class IteratorKind { Line, Word };

// Creating an ICU break iterator loads rules and dictionaries, which costs far more than breaking
// a paragraph, so one iterator per kind and locale is kept for the thread's lifetime.
icu::BreakIterator* cachedIterator(IteratorKind kind, std::string_view language) {
    thread_local std::unordered_map<std::string, std::unique_ptr<icu::BreakIterator>> cache;
    std::string key(kind == IteratorKind::Line ? "l:" : "w:");
    key += language;
    if (const auto it = cache.find(key); it != cache.end()) return it->second.get();
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale = icu::Locale::forLanguageTag(std::string(language), status);
    if (U_FAILURE(status) || locale.isBogus()) {
        status = U_ZERO_ERROR;
        locale = icu::Locale::getRoot();
    }
    std::unique_ptr<icu::BreakIterator> iterator(
        kind == IteratorKind::Line ? icu::BreakIterator::createLineInstance(locale, status)
                                   : icu::BreakIterator::createWordInstance(locale, status));
    if (U_FAILURE(status)) iterator.reset();
    return cache.emplace(std::move(key), std::move(iterator)).first->second.get();
}

// Runs `visit` for every boundary the iterator finds in `text`.
template <typename Visit>
void forEachBoundary(icu::BreakIterator* iterator, std::u16string_view text, Visit visit) {
    if (!iterator || text.empty()) return;
    UErrorCode status = U_ZERO_ERROR;
    UText* utext =
        utext_openUChars(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    if (U_FAILURE(status)) return;
    iterator->setText(utext, status);
    if (U_SUCCESS(status)) {
        iterator->first();
        for (int32_t p = iterator->next(); p != icu::BreakIterator::DONE; p = iterator->next())
            visit(p, iterator->getRuleStatus());
    }
    // Detach the iterator from the text before the text goes away.
    iterator->setText(icu::UnicodeString());
    utext_close(utext);
}

bool isForcedBreakChar(char16_t c) {
    return c == LINE_BREAK || c == COLUMN_BREAK || c == FRAME_BREAK || c == PARA_SEP || c == 0x000A;
}

// Code units that start a stretch of dictionary-segmented text.
bool startsDictionaryStretch(char16_t c) {
    return (c >= 0x0E00 && c <= 0x0EFF) || (c >= 0x1000 && c <= 0x109F) ||
           (c >= 0x1780 && c <= 0x17FF) || (c >= 0x19E0 && c <= 0x19FF) ||
           (c >= 0xAA60 && c <= 0xAA7F);
}

// Code units that continue such a stretch: the same scripts, combining marks, and ZWSP.
bool continuesDictionaryStretch(char16_t c) {
    return startsDictionaryStretch(c) || (c >= 0x0300 && c <= 0x036F) ||
           (c >= 0x0E31 && c <= 0x0E4E) || c == 0x200B;
}

std::string_view dictionaryLanguage(char16_t first, std::string_view baseLanguage) {
    if (first >= 0x0E00 && first <= 0x0E7F) return "th";
    if (first >= 0x0E80 && first <= 0x0EFF) return "lo";
    if (first >= 0x1000 && first <= 0x109F) return "my";
    if (first >= 0x1780 && first <= 0x17FF) return "km";
    return baseLanguage;
}

} // namespace

std::vector<BreakOpportunity> breakOpportunities(std::u16string_view text,
                                                 std::string_view language,
                                                 std::span<const int> hyphenPositions) {
    // 1. UAX #14 over a copy in which column and frame breaks read as line breaks and field
    //    placeholders as letters.
    // 2. Dictionary word starts inside Thai, Lao, Myanmar and Khmer stretches.
    // 3. Hyphenation positions.
    // 4. The end of the text becomes a required break; merge, keeping the first kind found at a
    //    position (line breaker, then dictionary, then hyphenation).
    const int len = static_cast<int>(text.size());
    if (len == 0) return {BreakOpportunity{0, false, false}};

    std::u16string copy(text);
    for (char16_t& c : copy) {
        if (c == COLUMN_BREAK || c == FRAME_BREAK)
            c = LINE_BREAK;
        else if (c == FIELD)
            c = u'x';
    }
    std::vector<BreakOpportunity> found;
    found.reserve(text.size() / 4 + 2);
    forEachBoundary(cachedIterator(IteratorKind::Line, language), copy,
                    [&](int32_t p, int32_t status) {
                        if (p <= 0 || p > len) return;
                        const char16_t before = text[static_cast<std::size_t>(p - 1)];
                        BreakOpportunity o;
                        o.pos = p;
                        o.required = status >= UBRK_LINE_HARD && status < UBRK_LINE_HARD_LIMIT &&
                                     isForcedBreakChar(before);
                        o.hyphen = before == SOFT_HYPHEN;
                        found.push_back(o);
                    });

    std::vector<BreakOpportunity> extra;
    for (int i = 0; i < len;) {
        if (!startsDictionaryStretch(text[static_cast<std::size_t>(i)])) {
            ++i;
            continue;
        }
        int end = i + 1;
        while (end < len && continuesDictionaryStretch(text[static_cast<std::size_t>(end)]))
            ++end;
        const std::u16string_view stretch =
            text.substr(static_cast<std::size_t>(i), static_cast<std::size_t>(end - i));
        const std::string_view lang =
            dictionaryLanguage(text[static_cast<std::size_t>(i)], language);
        const int offset = i;
        forEachBoundary(cachedIterator(IteratorKind::Word, lang), stretch, [&](int32_t p, int32_t) {
            if (p > 0 && offset + p < end)
                extra.push_back(BreakOpportunity{offset + p, false, false});
        });
        i = end;
    }
    for (const int p : hyphenPositions)
        if (p > 0 && p < len) extra.push_back(BreakOpportunity{p, false, true});

    const auto byPos = [](const BreakOpportunity& a, const BreakOpportunity& b) {
        return a.pos < b.pos;
    };
    const auto samePos = [](const BreakOpportunity& a, const BreakOpportunity& b) {
        return a.pos == b.pos;
    };
    // ICU reports boundaries in order, so only the additions need sorting.
    std::stable_sort(extra.begin(), extra.end(), byPos);
    extra.erase(std::unique(extra.begin(), extra.end(), samePos), extra.end());
    std::vector<BreakOpportunity> merged;
    merged.reserve(found.size() + extra.size() + 1);
    std::size_t a = 0;
    std::size_t b = 0;
    while (a < found.size() || b < extra.size()) {
        if (b == extra.size() || (a < found.size() && found[a].pos <= extra[b].pos)) {
            if (b < extra.size() && extra[b].pos == found[a].pos) ++b;
            merged.push_back(found[a++]);
        } else {
            merged.push_back(extra[b++]);
        }
    }
    merged.erase(std::unique(merged.begin(), merged.end(), samePos), merged.end());
    if (!merged.empty() && merged.back().pos == len)
        merged.back() = BreakOpportunity{len, true, false};
    else
        merged.push_back(BreakOpportunity{len, true, false});
    return merged;
}

} // namespace pagora::text
