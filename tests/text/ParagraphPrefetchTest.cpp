// Paragraphs prepared on a second thread: the same preparation as on the flow's own thread, each
// paragraph claimed once, and a prefetch that stops cleanly when flow ends early.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "TextTestSupport.h"
#include "text/ParagraphPrefetch.h"

namespace pagora::text {
namespace {

using test::u;

// Paragraphs in several scripts, so that the thread resolves fallback faces and reads font files
// for the first time while flow does the same.
std::vector<std::string> sampleTexts() {
    const char* const texts[] = {
        "The quick brown fox jumps over the lazy dog; hyphenation of extraordinary words.",
        "Ελληνικά κείμενα με τόνους και διαλυτικά: ϊ ΰ.",
        "Русский текст с переносами слов и знаками препинания.",
        "النص العربي يكتب من اليمين إلى اليسار مع أرقام 123.",
        "日本語の文章と漢字、ひらがな、カタカナ。",
        "עברית עם ניקוד וסימני פיסוק.",
        "हिन्दी पाठ देवनागरी लिपि में।",
        "Emoji 😀 and symbols ✓ ★ mixed with text.",
        "ไทยไม่มีช่องว่างระหว่างคำ",
        "Ein deutscher Satz mit Silbentrennung für Donaudampfschifffahrtsgesellschaft.",
    };
    std::vector<std::string> out;
    for (int round = 0; round < 3; ++round)
        for (const char* t : texts)
            out.push_back(std::string(t) + " " + std::to_string(round));
    return out;
}

struct Inputs {
    std::vector<std::unique_ptr<model::Paragraph>> paragraphs;
    std::vector<ParagraphInput> inputs;
};

Inputs makeInputs(const std::vector<std::string>& texts) {
    Inputs out;
    out.inputs.resize(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        auto paragraph = std::make_unique<model::Paragraph>();
        model::Run run;
        run.text = u(texts[i]);
        paragraph->runs.push_back(run);
        ParagraphInput& input = out.inputs[i];
        input.paragraph = paragraph.get();
        input.baseChar.fontFamily = "Noto Serif";
        input.baseChar.fontSize = 10;
        input.baseChar.lang = i % 10 == 9 ? "de-DE" : "en-US";
        input.runChars.push_back(input.baseChar);
        input.props.hyphenate = true;
        out.paragraphs.push_back(std::move(paragraph));
    }
    return out;
}

std::vector<const ParagraphInput*> pointersTo(const Inputs& in) {
    std::vector<const ParagraphInput*> pointers;
    for (const ParagraphInput& input : in.inputs)
        pointers.push_back(&input);
    return pointers;
}

void expectSamePreparation(const PreparedParagraph& a, const PreparedParagraph& b) {
    EXPECT_EQ(a.text, b.text);
    EXPECT_EQ(a.prefix, b.prefix);
    EXPECT_EQ(a.breaks, b.breaks);
    EXPECT_EQ(a.levels, b.levels);
    ASSERT_EQ(a.segments.size(), b.segments.size());
    for (std::size_t s = 0; s < a.segments.size(); ++s) {
        EXPECT_EQ(a.segments[s].fontId, b.segments[s].fontId);
        EXPECT_EQ(a.segments[s].glyphs.size(), b.segments[s].glyphs.size());
    }
}

TEST(ParagraphPrefetch, PreparesEachParagraphOnceAsFlowWould) {
    // A registry of its own, so that faces are read and caches filled while both threads run.
    HbFontRegistry registry;
    loadShippedFaces(registry);
    Inputs in = makeInputs(sampleTexts());
    std::vector<const ParagraphInput*> pointers = pointersTo(in);
    pointers[3] = nullptr; // flow prepares this one itself
    ParagraphPrefetch prefetch(registry, pointers);
    ASSERT_TRUE(prefetch.started());
    // Flow claims paragraph 0 (on a loaded machine the thread may have prepared it first, and
    // then flow takes that); either way it is claimed once, and the thread prepares the rest.
    (void)prefetch.take(0);
    prefetch.finish();
    for (std::size_t i = 0; i < in.inputs.size(); ++i) {
        const auto made = prefetch.take(i);
        EXPECT_EQ(made.has_value(), i != 0 && i != 3) << "paragraph " << i;
        if (!made) continue;
        EXPECT_TRUE(made->prepared->keyed);
        EXPECT_EQ(*made->key, preparedParagraphKey(in.inputs[i], registry.version()));
        expectSamePreparation(*made->prepared, prepareParagraph(registry, in.inputs[i]));
        EXPECT_FALSE(prefetch.take(i)) << "taken twice: " << i;
    }
}

TEST(ParagraphPrefetch, FlowAndThreadTakeTurnsWithoutLosingParagraphs) {
    HbFontRegistry registry;
    loadShippedFaces(registry);
    Inputs in = makeInputs(sampleTexts());
    std::vector<const ParagraphInput*> pointers = pointersTo(in);
    ParagraphPrefetch prefetch(registry, pointers);
    // Taking in order while the thread runs: every paragraph comes either from the thread or,
    // when flow got there first, from flow's own preparation; both agree.
    for (std::size_t i = 0; i < in.inputs.size(); ++i) {
        const PreparedParagraph own = prepareParagraph(registry, in.inputs[i]);
        if (const auto made = prefetch.take(i)) expectSamePreparation(*made->prepared, own);
    }
}

TEST(ParagraphPrefetch, StopsWhenFlowEndsEarlyAndStaysOffForFewParagraphs) {
    Inputs in = makeInputs(sampleTexts());
    std::vector<const ParagraphInput*> pointers = pointersTo(in);
    {
        ParagraphPrefetch prefetch(test::shippedRegistry(), pointers);
        prefetch.take(0);
        prefetch.take(1);
    } // destroyed with work left: the thread stops after its current paragraph
    pointers.resize(ParagraphPrefetch::kMinimumParagraphs - 1);
    ParagraphPrefetch few(test::shippedRegistry(), pointers);
    EXPECT_FALSE(few.started());
    EXPECT_FALSE(few.take(0));
}

} // namespace
} // namespace pagora::text
