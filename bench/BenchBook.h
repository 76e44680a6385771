#pragma once
// The 100-page book shared by the layout and export benchmarks: about 51,000 words of justified,
// hyphenated serif prose in one story threaded through one two-column frame per letter page, set
// with the optimal composer. Built once per program, outside any timed region.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/NewPublication.h"
#include "model/NewRecords.h"
#include "model/Utf.h"

namespace pagora::bench {

constexpr int kPages = 100;
// Tuned so that the story ends on the last page without overflowing: a letter page with two
// 260 pt columns of 10.5 pt Noto Serif at the default line spacing holds about 510 words.
constexpr int kWords = 51200;
constexpr const char* kStoryId = "story_book";
constexpr const char* kStyleId = "ps_book_body";

// A deterministic source of English-looking prose: real words of mixed length (so that
// hyphenation has work to do), sentences of 6 to 24 words with an occasional comma.
class Prose {
public:
    std::string paragraph(int wordCount) {
        static const char* const vocabulary[] = {
            "the",
            "of",
            "and",
            "to",
            "in",
            "a",
            "is",
            "that",
            "for",
            "it",
            "as",
            "was",
            "with",
            "be",
            "by",
            "on",
            "not",
            "he",
            "this",
            "are",
            "or",
            "his",
            "from",
            "at",
            "which",
            "but",
            "have",
            "an",
            "had",
            "they",
            "you",
            "were",
            "their",
            "one",
            "all",
            "we",
            "can",
            "her",
            "has",
            "there",
            "been",
            "if",
            "more",
            "when",
            "will",
            "would",
            "who",
            "so",
            "no",
            "page",
            "type",
            "column",
            "letter",
            "paragraph",
            "printer",
            "composition",
            "typography",
            "arrangement",
            "justification",
            "hyphenation",
            "readability",
            "proportion",
            "manuscript",
            "publication",
            "illustration",
            "considerable",
            "particularly",
            "understanding",
            "consequently",
            "extraordinary",
            "independent",
            "development",
            "government",
            "information",
            "international",
            "experience",
            "environment",
            "relationship",
            "responsibility",
            "communication",
            "organization",
            "significant",
            "performance",
            "interesting",
            "traditional",
            "houses",
            "morning",
            "evening",
            "window",
            "garden",
            "river",
            "mountain",
            "village",
            "harbour",
            "library",
            "between",
            "through",
            "without",
            "against",
            "because",
            "however",
            "although",
            "perhaps",
            "nevertheless",
            "furthermore",
            "beautiful",
            "remarkable",
            "comfortable",
            "necessary",
            "possible",
            "quickly",
            "carefully",
            "gradually",
            "immediately",
            "apparently",
            "reader",
            "writer",
            "editor",
            "designer",
            "craftsman",
            "spacing",
            "margin",
            "gutter",
            "baseline",
            "ligature",
            "measure",
            "leading",
            "kerning",
            "serif",
            "ornament",
            "walked",
            "discovered",
            "remembered",
            "considered",
            "established",
            "little",
            "great",
            "small",
            "large",
            "ancient",
            "modern",
            "several",
            "certain",
            "different",
            "important",
            "water",
            "light",
            "paper",
            "ink",
            "press",
            "under",
            "over",
            "after",
            "before",
            "around",
        };
        constexpr std::size_t count = sizeof vocabulary / sizeof vocabulary[0];
        std::string text;
        for (int i = 0; i < wordCount; ++i) {
            std::string word = vocabulary[next() % count];
            if (sentenceLeft_ == 0) {
                sentenceLeft_ = 6 + static_cast<int>(next() % 19);
                word[0] = static_cast<char>(word[0] - 'a' + 'A');
            }
            if (!text.empty()) text += ' ';
            text += word;
            --sentenceLeft_;
            if (sentenceLeft_ == 0 || i + 1 == wordCount) {
                text += '.';
                sentenceLeft_ = 0;
            } else if (next() % 11 == 0) {
                text += ',';
            }
        }
        return text;
    }

    // Paragraph lengths: mostly 30 to 120 words, some short (5 to 20) and some long (150 to 300).
    int paragraphLength() {
        const std::uint32_t kind = next() % 10;
        if (kind < 2) return 5 + static_cast<int>(next() % 16);
        if (kind < 9) return 30 + static_cast<int>(next() % 91);
        return 150 + static_cast<int>(next() % 151);
    }

private:
    // A 32-bit linear congruential generator (Numerical Recipes constants) with a fixed seed.
    std::uint32_t next() {
        state_ = state_ * 1664525u + 1013904223u;
        return state_ >> 8;
    }
    std::uint32_t state_ = 20261213u;
    int sentenceLeft_ = 0;
};

struct Book {
    model::PublicationPtr publication;
    int words = 0;
    int paragraphs = 0;
};

// Builds the book: letter pages with 36 pt margins, one two-column frame filling the margins of
// each page, all frames threaded by one story in a justified, hyphenated 10.5 pt Noto Serif style
// with the optimal composer.
const Book& book() {
    static const Book built = [] {
        model::NewPublicationOptions options;
        options.locale = "en-US";
        options.width = 612;
        options.height = 792;
        options.pageCount = kPages;
        model::Publication pub = model::newPublication(options);

        model::ParagraphStyle style;
        style.id = kStyleId;
        style.name = "Book Body";
        style.basedOn = "ps_normal";
        style.para = model::Json{{"align", "justify"},
                                 {"spaceAfter", 4},
                                 {"firstLineIndent", 0},
                                 {"hyphenate", true},
                                 {"composer", "optimal"}};
        style.chars =
            model::Json{{"fontFamily", "Noto Serif"}, {"fontSize", 10.5}, {"lang", "en-US"}};
        pub.paragraphStyles.put(kStyleId, std::make_shared<const model::ParagraphStyle>(style));

        Prose prose;
        std::vector<model::ParagraphPtr> paragraphs;
        int words = 0;
        while (words < kWords) {
            const int length = std::min(prose.paragraphLength(), kWords - words);
            paragraphs.push_back(std::make_shared<const model::Paragraph>(
                model::makeParagraph(model::utf8ToUtf16(prose.paragraph(length)), kStyleId)));
            words += length;
        }

        model::Story story;
        story.id = kStoryId;
        story.paragraphs = model::ParagraphList(paragraphs);
        for (std::size_t i = 0; i < pub.pages.size(); ++i) {
            model::Item frame = model::newTextFrame({36, 36, 540, 720}, kStoryId);
            frame.id = "frame_" + std::to_string(i);
            auto* data = frame.as<model::TextFrameData>();
            data->columns = {2, 12, model::Json::object()};
            story.frameIds.push_back(frame.id);
            auto page = std::make_shared<model::Page>(*pub.pages[i]);
            page->items.push_back(std::make_shared<const model::Item>(frame));
            pub.pages[i] = page;
        }
        pub.stories.put(kStoryId, std::make_shared<const model::Story>(std::move(story)));

        Book b;
        b.publication = std::make_shared<const model::Publication>(std::move(pub));
        b.words = words;
        b.paragraphs = static_cast<int>(paragraphs.size());
        return b;
    }();
    return built;
}

} // namespace pagora::bench
