// The dialogs' logic without a window: the copy of a format that a dialog changes, the parents
// a style may be based on, what a style's fields show and what confirming stores, and the
// publication's statistics.
#include <gtest/gtest.h>

#include "model/NewPublication.h"
#include "model/NewRecords.h"
#include "model/Styles.h"
#include "ui/FormatDraft.h"
#include "ui/PublicationStatistics.h"
#include "ui/StyleDraft.h"

using namespace pagora;
using model::Json;

namespace {

model::Publication publication() {
    model::NewPublicationOptions options;
    options.locale = "en-GB";
    return model::newPublication(options);
}

void rebase(model::Publication& p, const char* id, std::optional<std::string> parent) {
    model::ParagraphStyle style = **p.paragraphStyles.find(id);
    style.basedOn = std::move(parent);
    model::putParagraphStyle(p, style);
}

std::vector<std::string> ids(const std::vector<ui::StyleChoice>& choices) {
    std::vector<std::string> out;
    for (const ui::StyleChoice& choice : choices)
        out.push_back(choice.id);
    return out;
}

} // namespace

// Only members changed to another value than the base's count; a member missing from the base
// (mixed) counts whatever it is set to.
TEST(FormatDraft, ChangesAreTheMembersThatDifferFromTheBase) {
    ui::FormatDraft draft(Json{{"fontSize", 11}, {"fontWeight", 400}});
    EXPECT_EQ(draft.get("fontSize"), Json(11));
    EXPECT_FALSE(draft.get("color")); // mixed
    draft.set({{"fontSize", 14}, {"fontWeight", 400}, {"color", {{"space", "rgb"}}}});
    draft.set({{"fontSize", 11.0}}); // back to the base value
    EXPECT_EQ(draft.get("fontSize"), Json(11.0));
    EXPECT_EQ(draft.changes(), (Json{{"color", {{"space", "rgb"}}}}));
    // A new base keeps the changes over it.
    draft.setBase(Json{{"fontSize", 20}});
    EXPECT_EQ(draft.changes(),
              (Json{{"fontSize", 11.0}, {"fontWeight", 400}, {"color", {{"space", "rgb"}}}}));
}

// A style cannot be based on itself or on anything below it; styles outside its branch, and a
// parent whose own chain loops without passing through it, are allowed.
TEST(StyleDraft, BasedOnChoicesLeaveOutTheStyleAndItsDescendants) {
    model::Publication p = publication();
    rebase(p, "ps_quote", "ps_body");
    rebase(p, "ps_caption", "ps_quote");
    rebase(p, "ps_h2", "ps_h3");
    rebase(p, "ps_h3", "ps_h2"); // a loop beside ps_body
    EXPECT_EQ(ids(ui::basedOnChoices(p, ui::StyleKind::Paragraph, "ps_body")),
              (std::vector<std::string>{"ps_normal", "ps_title", "ps_subtitle", "ps_h1", "ps_h2",
                                        "ps_h3", "ps_bullet", "ps_number"}));
    EXPECT_EQ(ids(ui::basedOnChoices(p, ui::StyleKind::Paragraph, "ps_caption")).size(), 10u);
    const auto forNormal = ids(ui::basedOnChoices(p, ui::StyleKind::Paragraph, "ps_normal"));
    EXPECT_EQ(forNormal, (std::vector<std::string>{"ps_h2", "ps_h3"})); // outside Normal's tree
    EXPECT_EQ(ids(ui::basedOnChoices(p, ui::StyleKind::Character, "cs_code")),
              (std::vector<std::string>{"cs_emphasis", "cs_strong"}));
}

// A paragraph style shows the defaults, then its parent's chain, then its own values; with no
// parent the default style does not slip in.
TEST(StyleDraft, ShownValuesLayTheStyleOverItsParent) {
    model::Publication p = publication();
    const Json own{{"fontSize", 20}};
    const Json underBody = ui::shownParagraphStyleChars(p, std::string("ps_body"), own);
    EXPECT_EQ(underBody["fontFamily"], "Noto Serif");
    EXPECT_EQ(underBody["fontSize"], 20);
    model::ParagraphStyle normal = **p.paragraphStyles.find("ps_normal");
    normal.chars = Json{{"fontFamily", "Gelasio"}};
    model::putParagraphStyle(p, normal);
    EXPECT_EQ(ui::shownParagraphStyleChars(p, std::nullopt, own)["fontFamily"], "Noto Sans");
    EXPECT_EQ(ui::shownParagraphStyleChars(p, std::string("ps_normal"), own)["fontFamily"],
              "Gelasio");
    const Json para = ui::shownParagraphStylePara(p, std::string("ps_body"), Json::object());
    EXPECT_EQ(para["align"], "justify");
    EXPECT_EQ(para["spaceAfter"], 6);
}

// Confirming: an empty name keeps the old one, empty parent and next style become none, and the
// changes join the style's own values without the inherited ones.
TEST(StyleDraft, TheEditedStyleKeepsOnlyItsOwnValues) {
    const model::Publication p = publication();
    const model::ParagraphStyle& h1 = **p.paragraphStyles.find("ps_h1");
    ui::StyleEdits edits;
    edits.chars = Json{{"underline", true}, {"fontSize", 22}};
    edits.para = Json{{"list", nullptr}};
    const model::ParagraphStyle out = ui::editedStyle(h1, edits);
    EXPECT_EQ(out.name, "Heading 1");
    EXPECT_FALSE(out.basedOn);
    EXPECT_FALSE(out.nextStyleId);
    EXPECT_EQ(out.chars, (Json{{"fontSize", 22}, {"fontWeight", 700}, {"underline", true}}));
    EXPECT_EQ(out.para.size(), 5u);
    EXPECT_TRUE(out.para["list"].is_null());

    const model::CharacterStyle& code = **p.characterStyles.find("cs_code");
    ui::StyleEdits rename;
    rename.name = "Source";
    rename.basedOn = "cs_strong";
    const model::CharacterStyle renamed = ui::editedStyle(code, rename);
    EXPECT_EQ(renamed.name, "Source");
    EXPECT_EQ(renamed.basedOn, "cs_strong");
    EXPECT_EQ(renamed.chars, code.chars);
}

// Words are runs of letters and digits, with the marks inside them; characters count UTF-16
// units of every story's text joined by spaces.
TEST(PublicationStatistics, CountsWordsCharactersPagesAndAssets) {
    model::Publication p = publication();
    const auto addStory = [&](const std::u16string& text) {
        model::Story story = model::newStory(text);
        p.stories.put(story.id, std::make_shared<const model::Story>(story));
    };
    addStory(u"Hello, world 42!");
    addStory(u"नमस्ते दुनिया 😀"); // marks continue a word; the emoji is two units, no word
    const ui::PublicationStatistics stats = ui::publicationStatistics(p);
    EXPECT_EQ(stats.pages, 1u);
    EXPECT_EQ(stats.words, 5u);
    EXPECT_EQ(stats.characters, 16u + 1u + std::u16string(u"नमस्ते दुनिया 😀").size());
    EXPECT_EQ(stats.assets, 0u);
}
