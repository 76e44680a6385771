/*
 * Moves through UTF-16 text by grapheme clusters and by words using ICU break iterators that are
 * cached per thread. Grapheme steps ask the iterator for the boundary after or before an offset.
 * The word functions split the whole text into segments on each call, flag the ones that hold
 * letters or numbers, and then scan them in order. Offsets are clamped to the text, and when no
 * iterator can be created each function falls back to a simple rule.
 */
#include "model/TextNavigation.h"

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <vector>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace pagora::model {

namespace {

// Keeps an offset within 0 … size so a caret past either end is treated as being at that end.
int clampOffset(std::u16string_view text, int offset) {
    return std::clamp(offset, 0, static_cast<int>(text.size()));
}

// Break iterators are costly to create, so each thread keeps one grapheme iterator and one word
// iterator per language tag. Segmentation runs on the interface thread; thread_local keeps other
// threads (import, tests) safe without locks.
icu::BreakIterator* graphemeIterator() {
    // Uses the root locale; when creation fails the iterator stays null and callers step by one
    // code unit instead.
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> created(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status)) created.reset();
        return created;
    }();
    return iterator.get();
}

icu::BreakIterator* wordIterator(std::string_view language) {
    // Failed creations are cached as null too, so a tag that does not work is not tried again on
    // this thread.
    thread_local std::unordered_map<std::string, std::unique_ptr<icu::BreakIterator>> cache;
    std::string tag(language);
    auto found = cache.find(tag);
    if (found != cache.end()) return found->second.get();
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale = icu::Locale::getDefault();
    // An empty tag, or one ICU cannot parse, falls back to the default locale; the cache key is
    // still the tag as given.
    if (!tag.empty()) {
        icu::Locale tagged = icu::Locale::forLanguageTag(tag, status);
        if (U_SUCCESS(status) && !tagged.isBogus()) locale = tagged;
        // Resets the status so a failed tag parse does not make the iterator creation below fail.
        status = U_ZERO_ERROR;
    }
    std::unique_ptr<icu::BreakIterator> created(
        icu::BreakIterator::createWordInstance(locale, status));
    if (U_FAILURE(status)) created.reset();
    return cache.emplace(std::move(tag), std::move(created)).first->second.get();
}

icu::UnicodeString unicodeText(std::u16string_view text) {
    return icu::UnicodeString(text.data(), static_cast<int32_t>(text.size()));
}

struct Segment {
    int start = 0;
    int end = 0;
    bool wordLike = false; // letters, numbers, kana or ideographs, not spaces or punctuation
};

// Every word segment of the text in order. Without a usable iterator the whole text is one word.
std::vector<Segment> wordSegments(std::u16string_view text, std::string_view language) {
    std::vector<Segment> segments;
    const int length = static_cast<int>(text.size());
    icu::BreakIterator* iterator = wordIterator(language);
    if (!iterator) {
        // Empty text gives no segments at all.
        if (length > 0) segments.push_back({0, length, true});
        return segments;
    }
    iterator->setText(unicodeText(text));
    int start = iterator->first();
    for (int end = iterator->next(); end != icu::BreakIterator::DONE; end = iterator->next()) {
        // The rule status describes the segment that ends at the current boundary.
        segments.push_back({start, end, iterator->getRuleStatus() >= UBRK_WORD_NONE_LIMIT});
        start = end;
    }
    return segments;
}

} // namespace

int nextGrapheme(std::u16string_view text, int offset) {
    const int length = static_cast<int>(text.size());
    // At or past the end the caret stays at the length; a negative offset is treated as 0.
    if (offset >= length) return length;
    offset = std::max(offset, 0);
    icu::BreakIterator* iterator = graphemeIterator();
    if (!iterator) return offset + 1;
    iterator->setText(unicodeText(text));
    // following returns the first boundary after offset, skipping the rest of any cluster made of
    // several code units.
    const int next = iterator->following(offset);
    return next == icu::BreakIterator::DONE ? length : next;
}

int previousGrapheme(std::u16string_view text, int offset) {
    offset = clampOffset(text, offset);
    if (offset == 0) return 0;
    icu::BreakIterator* iterator = graphemeIterator();
    if (!iterator) return offset - 1;
    iterator->setText(unicodeText(text));
    const int previous = iterator->preceding(offset);
    return previous == icu::BreakIterator::DONE ? 0 : previous;
}

// Returns the segment that contains the offset, whether it is a word or a run of spaces or
// punctuation. An offset equal to the length matches no segment and gives the empty span {offset,
// offset}.
TextSpan wordAt(std::u16string_view text, int offset, std::string_view language) {
    offset = clampOffset(text, offset);
    for (const Segment& segment : wordSegments(text, language)) {
        if (segment.start <= offset && offset < segment.end) return {segment.start, segment.end};
    }
    return {offset, offset};
}

// End of the first word-like segment that ends after the offset, or the text length. For "ab cd"
// at offset 2 the segments are [0,2), [2,3) and [3,5), so the result is 5.
int nextWordEnd(std::u16string_view text, int offset, std::string_view language) {
    offset = clampOffset(text, offset);
    for (const Segment& segment : wordSegments(text, language)) {
        if (segment.wordLike && segment.end > offset) return segment.end;
    }
    return static_cast<int>(text.size());
}

// Start of the last word-like segment that begins before the offset, or 0 if there is none. For
// "ab cd", offset 4 gives 3 and offset 3 gives 0.
int previousWordStart(std::u16string_view text, int offset, std::string_view language) {
    offset = clampOffset(text, offset);
    int start = 0;
    for (const Segment& segment : wordSegments(text, language)) {
        if (segment.start >= offset) break;
        if (segment.wordLike) start = segment.start;
    }
    return start;
}

} // namespace pagora::model
