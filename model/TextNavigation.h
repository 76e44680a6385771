#pragma once
// Caret navigation over one paragraph's text by grapheme clusters and words (Unicode text
// segmentation, UAX #29). Offsets are UTF-16 code units; out-of-range offsets are clamped.

#include <string>
#include <string_view>

namespace pagora::model {

struct TextSpan {
    int start = 0;
    int end = 0;
    friend bool operator==(const TextSpan&, const TextSpan&) = default;
};

// The first grapheme cluster boundary after the offset; at or past the end, the text length.
int nextGrapheme(std::u16string_view text, int offset);
// The last grapheme cluster boundary before the offset, or 0.
int previousGrapheme(std::u16string_view text, int offset);

// The word segment (a word, a run of spaces or a punctuation mark) that contains the offset, by
// the word rules of `language` (a BCP 47 tag; empty: the system default). At the end of the text,
// the empty span at the offset.
TextSpan wordAt(std::u16string_view text, int offset, std::string_view language = {});
// The end of the first word that ends after the offset, else the text length.
int nextWordEnd(std::u16string_view text, int offset, std::string_view language = {});
// The start of the last word that starts before the offset, else 0.
int previousWordStart(std::u16string_view text, int offset, std::string_view language = {});

} // namespace pagora::model
