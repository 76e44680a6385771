/*
 * Turns decoded text into story paragraphs, one per line. splitLines cuts the text into views at
 * line ends. plainTextToParagraphs strips a leading U+FEFF, drops a trailing empty line, filters
 * control characters from each line and wraps each line with model::makeParagraph. The byte
 * overload first decodes through decodeText.
 */
#include "import/text/PlainText.h"

#include "import/text/TextDecode.h"

namespace pagora::import::text {

namespace {

bool isDroppedControl(char16_t c) {
    // Keeps 0x09 to 0x0D and everything from 0x20 up except 0x7F; every other code unit below 0x20
    // is removed.
    return c <= 0x08 || (c >= 0x0E && c <= 0x1F) || c == 0x7F;
}

} // namespace

std::vector<std::u16string_view> splitLines(std::u16string_view text, bool unicodeBreaks) {
    std::vector<std::u16string_view> lines;
    std::size_t begin = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        const bool lineEnd =
            c == u'\n' || c == u'\r' || (unicodeBreaks && (c == 0x0085 || c == 0x2029));
        if (!lineEnd) continue;
        lines.push_back(text.substr(begin, i - begin));
        // CR LF counts as one break, so "a\r\nb" gives {"a", "b"} rather than an empty line
        // between them.
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
        begin = i + 1;
    }
    lines.push_back(text.substr(begin));
    return lines;
}

std::vector<model::Paragraph> plainTextToParagraphs(std::u16string_view text) {
    if (!text.empty() && text.front() == 0xFEFF) text.remove_prefix(1);
    std::vector<std::u16string_view> lines = splitLines(text, true);
    // splitLines always returns at least one view, so back() is valid. Empty input gives {""},
    // which is popped here and then replaced at the end by one empty paragraph.
    if (lines.back().empty()) lines.pop_back();
    std::vector<model::Paragraph> paragraphs;
    paragraphs.reserve(std::max<std::size_t>(lines.size(), 1));
    for (const std::u16string_view line : lines) {
        std::u16string clean;
        clean.reserve(line.size());
        for (const char16_t c : line)
            if (!isDroppedControl(c)) clean.push_back(c);
        paragraphs.push_back(model::makeParagraph(std::move(clean)));
    }
    if (paragraphs.empty()) paragraphs.push_back(model::makeParagraph());
    return paragraphs;
}

std::vector<model::Paragraph> plainTextToParagraphs(std::span<const std::uint8_t> bytes) {
    return plainTextToParagraphs(decodeText(bytes));
}

} // namespace pagora::import::text
