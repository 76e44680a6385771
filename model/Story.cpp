/*
 * Makes single-run paragraphs and reads text, lengths and positions out of stories. Paragraph text
 * is the runs' text joined in order, and story text joins the paragraph texts. The position
 * helpers order positions first by paragraph and then by offset. clampPosition and storyEnd use
 * paragraphLength to limit offsets.
 */
#include "model/Story.h"

#include <algorithm>

namespace pagora::model {

Paragraph makeParagraph(std::u16string text, std::optional<std::string> styleId) {
    Paragraph paragraph;
    paragraph.styleId = std::move(styleId);
    Run run;
    run.text = std::move(text);
    paragraph.runs.push_back(std::move(run));
    return paragraph;
}

std::u16string paragraphText(const Paragraph& paragraph) {
    std::u16string text;
    for (const auto& run : paragraph.runs)
        text += run.text;
    return text;
}

int paragraphLength(const Paragraph& paragraph) {
    size_t length = 0;
    for (const auto& run : paragraph.runs)
        length += run.text.size();
    // The total is added up in size_t and narrowed to int at the end.
    return static_cast<int>(length);
}

std::u16string storyText(const Story& story) {
    std::u16string text;
    bool first = true;
    for (const auto& paragraph : story.paragraphs) {
        // The separator goes only between paragraphs: n paragraphs give n − 1 line feeds, and an
        // empty story gives an empty string.
        if (!first) text += u'\n';
        first = false;
        text += paragraphText(*paragraph);
    }
    return text;
}

int comparePositions(TextPosition a, TextPosition b) {
    // Example: {1, 0} comes after {0, 50}, because the paragraph is compared first.
    if (a.para != b.para) return a.para < b.para ? -1 : 1;
    if (a.offset != b.offset) return a.offset < b.offset ? -1 : 1;
    return 0;
}

std::pair<TextPosition, TextPosition> orderPositions(TextPosition a, TextPosition b) {
    // Equal positions keep the order they were given in.
    return comparePositions(a, b) <= 0 ? std::pair{a, b} : std::pair{b, a};
}

TextPosition storyEnd(const Story& story) {
    if (story.paragraphs.empty()) return {};
    int last = static_cast<int>(story.paragraphs.size()) - 1;
    return {last, paragraphLength(*story.paragraphs[static_cast<size_t>(last)])};
}

TextPosition clampPosition(const Story& story, TextPosition position) {
    if (story.paragraphs.empty()) return {};
    // Example: {5, 40} in a two-paragraph story whose last paragraph has 10 units becomes {1, 10}.
    // An empty story gives {0, 0}.
    int para = std::clamp(position.para, 0, static_cast<int>(story.paragraphs.size()) - 1);
    int length = paragraphLength(*story.paragraphs[static_cast<size_t>(para)]);
    return {para, std::clamp(position.offset, 0, length)};
}

} // namespace pagora::model
