// The Edit Style, Font, Paragraph and Publication Properties dialogs in the real window, driven
// by mouse and key events: what the fields show, that OK (or Enter) is one undo step applying
// what was changed, and that Escape changes nothing.
#include "SheetFixture.h"

#include "core/Commands.h"
#include "core/Editor.h"
#include "model/Styles.h"
#include "ui/FontPicker.h"
#include "ui/NumberField.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

using namespace pagora;
using namespace pagora::core;

namespace {

// Members compared without regard to their order.
nlohmann::json unordered(const model::Json& value) {
    return nlohmann::json::parse(value.dump());
}

class FormatDialogsTest : public SheetFixture {
protected:
    // A field of the open sheet by its accessible name.
    template <class T> T* field(const QString& name) {
        for (T* widget : window->sheets()->sheet()->findChildren<T*>())
            if (widget->accessibleName() == name) return widget;
        return nullptr;
    }

    std::vector<std::string> comboData(QComboBox* box) {
        std::vector<std::string> out;
        for (int i = 0; i < box->count(); ++i)
            out.push_back(box->itemData(i).toString().toStdString());
        return out;
    }

    const model::ParagraphStyle& paragraphStyle(const char* id) {
        return **ctx().editor->publication()->paragraphStyles.find(id);
    }

    std::size_t steps() { return ctx().editor->history().undoCount(); }
    std::string undoLabel() { return ctx().editor->history().undoLabel().value_or(""); }

    // Edits the first frame's text with the range selected.
    void selectText(model::TextPosition from, model::TextPosition to) {
        const std::string frame = ctx().editor->publication()->pages[0]->items[0]->id;
        ctx().editor->beginTextEdit(frame);
        ctx().editor->setTextSelection(from, to);
    }
};

} // namespace

// "Based on" offers None and every other paragraph style except those descending from the
// style; the default style, which every built-in style descends from, can be based on none.
TEST_F(FormatDialogsTest, EditStyleOffersOnlyParentsThatMakeNoCycle) {
    ctx().editor->apply("Rebase", [](model::Publication& p) {
        model::ParagraphStyle quote = **p.paragraphStyles.find("ps_quote");
        quote.basedOn = "ps_body";
        model::putParagraphStyle(p, quote);
    });
    ASSERT_TRUE(open("styleEdit", {{"kind", "paragraph"}, {"id", "ps_body"}}));
    EXPECT_EQ(window->sheets()->sheet()->accessibleName(), "Edit Style");
    EXPECT_EQ(comboData(child<QComboBox>("styleBasedOn")),
              (std::vector<std::string>{"", "ps_normal", "ps_title", "ps_subtitle", "ps_h1",
                                        "ps_h2", "ps_h3", "ps_caption", "ps_bullet", "ps_number"}));
    EXPECT_EQ(child<QComboBox>("styleBasedOn")->currentData().toString(), "ps_normal");
    // Next style: "(same style)" and every paragraph style, the style itself included.
    QComboBox* next = child<QComboBox>("styleNext");
    EXPECT_EQ(next->itemText(0), "(same style)");
    EXPECT_EQ(next->count(), 12);
    EXPECT_EQ(next->currentData().toString(), "ps_body");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QApplication::processEvents();

    open("styleEdit", {{"kind", "paragraph"}, {"id", "ps_normal"}});
    EXPECT_EQ(comboData(child<QComboBox>("styleBasedOn")), std::vector<std::string>{""});
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QApplication::processEvents();

    // A character style is offered the other character styles.
    open("styleEdit", {{"kind", "character"}, {"id", "cs_strong"}});
    EXPECT_EQ(comboData(child<QComboBox>("styleBasedOn")),
              (std::vector<std::string>{"", "cs_emphasis", "cs_code"}));
    EXPECT_FALSE(child<QComboBox>("styleNext"));
    // A style that does not exist opens nothing and answers null.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_FALSE(open("styleEdit", {{"kind", "paragraph"}, {"id", "ps_missing"}}));
    EXPECT_TRUE(result.is_null());
}

// The fields show the parent's values under the style's own; a changed field and Enter store the
// style in one "Edit style" step with only its own values; Escape changes nothing.
TEST_F(FormatDialogsTest, EditStyleStoresOwnValuesInOneStep) {
    open("styleEdit", {{"kind", "paragraph"}, {"id", "ps_h1"}});
    auto* font = field<ui::FontPicker>("Font");
    auto* size = window->sheets()->sheet()->findChild<ui::FontSizeBox*>();
    ASSERT_TRUE(font && size);
    EXPECT_EQ(font->text(), "Noto Sans"); // inherited from Normal
    EXPECT_EQ(size->currentText(), "20"); // its own
    EXPECT_EQ(field<ui::NumberField>("Space before")->text(), "12 pt");
    // Based on Body Text, it shows Body Text's family but keeps its own size.
    auto* basedOn = child<QComboBox>("styleBasedOn");
    basedOn->setCurrentIndex(basedOn->findData(QStringLiteral("ps_body")));
    EXPECT_EQ(font->text(), "Noto Serif");
    EXPECT_EQ(size->currentText(), "20");

    // Escape forgets all of it.
    typeInto(child<QLineEdit>("styleName"), "Changed");
    const model::PublicationPtr before = ctx().editor->publication();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_FALSE(window->sheets()->sheet());
    EXPECT_EQ(ctx().editor->publication(), before);
    EXPECT_TRUE(result.is_null());

    open("styleEdit", {{"kind", "paragraph"}, {"id", "ps_h1"}});
    const std::size_t start = steps();
    typeInto(field<ui::NumberField>("Space after"), "9");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_FALSE(window->sheets()->sheet());
    EXPECT_EQ(result, "ok");
    EXPECT_EQ(steps(), start + 1);
    EXPECT_EQ(undoLabel(), "Edit style");
    const model::ParagraphStyle& h1 = paragraphStyle("ps_h1");
    EXPECT_EQ(h1.name, "Heading 1");
    EXPECT_EQ(h1.basedOn, "ps_normal");
    EXPECT_EQ(h1.nextStyleId, "ps_normal");
    EXPECT_EQ(unordered(h1.para), unordered({{"spaceBefore", 12},
                                             {"spaceAfter", 9},
                                             {"keepWithNext", true},
                                             {"hyphenate", false}}));
    EXPECT_EQ(unordered(h1.chars), unordered({{"fontSize", 20}, {"fontWeight", 700}}));

    // An empty name keeps the old one; None as the parent and "(same style)" store none.
    open("styleEdit", {{"kind", "paragraph"}, {"id", "ps_h1"}});
    typeInto(child<QLineEdit>("styleName"), "");
    child<QComboBox>("styleBasedOn")->setCurrentIndex(0);
    child<QComboBox>("styleNext")->setCurrentIndex(0);
    QTest::mouseClick(button("OK"), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(paragraphStyle("ps_h1").name, "Heading 1");
    EXPECT_FALSE(paragraphStyle("ps_h1").basedOn);
    EXPECT_FALSE(paragraphStyle("ps_h1").nextStyleId);
    EXPECT_EQ(steps(), start + 2);
}

// A character style shows its own values only: the rest are empty, as mixed values are.
TEST_F(FormatDialogsTest, EditCharacterStyleShowsItsOwnValues) {
    open("styleEdit", {{"kind", "character"}, {"id", "cs_strong"}});
    EXPECT_EQ(field<QComboBox>("Weight")->currentText(), "700 Bold");
    EXPECT_EQ(field<QComboBox>("Style")->currentText(), "(mixed)");
    EXPECT_EQ(field<ui::NumberField>("Tracking")->text(), "");
    EXPECT_EQ(field<QCheckBox>("Underline")->checkState(), Qt::PartiallyChecked);
    clickButton(field<QCheckBox>("Underline"));
    QTest::mouseClick(button("OK"), Qt::LeftButton);
    QApplication::processEvents();
    const model::CharacterStyle& strong =
        **ctx().editor->publication()->characterStyles.find("cs_strong");
    EXPECT_EQ(unordered(strong.chars), unordered({{"fontWeight", 700}, {"underline", true}}));
}

// The Font dialog shows a size the selected runs disagree on as empty; typing a size and Enter
// sets it on both runs in one step. Other values are left as they were.
TEST_F(FormatDialogsTest, FontDialogSetsAMixedSizeOnEveryRun) {
    publicationWith({u"Hello world"});
    selectText({0, 0}, {0, 5});
    ctx().editor->setCharProps({{"fontSize", 20}, {"fontWeight", 700}});
    selectText({0, 0}, {0, 11});
    ASSERT_TRUE(ctx().commands->execute("format.fontDialog"));
    QApplication::processEvents();
    ui::Sheet* sheet = window->sheets()->sheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->accessibleName(), "Font");
    auto* size = sheet->findChild<ui::FontSizeBox*>();
    ASSERT_TRUE(size);
    EXPECT_EQ(size->currentText(), "");
    EXPECT_EQ(size->lineEdit()->placeholderText(), "—");
    EXPECT_EQ(field<QComboBox>("Weight")->currentText(), "(mixed)");
    EXPECT_EQ(child<QLabel>("fontPreview")->text(), "The quick brown fox jumps over the lazy dog");

    const std::size_t start = steps();
    typeInto(size->lineEdit(), "14");
    QTest::keyClick(size->lineEdit(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_FALSE(window->sheets()->sheet());
    EXPECT_EQ(steps(), start + 1);
    const SelectionFormat format = ctx().editor->getSelectionFormat();
    EXPECT_EQ(format.chars.value("fontSize", 0.0), 14);
    EXPECT_FALSE(format.chars.contains("fontWeight")); // still mixed, so not applied
    // The preview follows the fields.
    ctx().commands->execute("format.fontDialog");
    QApplication::processEvents();
    QLineEdit* sizeText = window->sheets()->sheet()->findChild<ui::FontSizeBox*>()->lineEdit();
    typeInto(sizeText, "72");
    QTest::keyClick(sizeText, Qt::Key_Tab); // leaving the field commits it
    EXPECT_EQ(child<QLabel>("fontPreview")->font().pixelSize(), 36);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_EQ(steps(), start + 1);
}

// The Paragraph dialog applies what was changed to every selected paragraph, as one step.
TEST_F(FormatDialogsTest, ParagraphDialogAppliesChangedValues) {
    publicationWith({u"One"});
    selectText({0, 0}, {0, 3});
    ctx().editor->typeText(u"One");
    ctx().editor->insertParagraphBreak();
    ctx().editor->typeText(u"Two");
    ctx().editor->setTextSelection({1, 0});
    ctx().editor->setParagraphProps({{"align", "center"}});
    ctx().editor->setTextSelection({0, 0}, model::TextPosition{1, 3});
    ctx().commands->execute("format.paragraphDialog");
    QApplication::processEvents();
    ASSERT_TRUE(window->sheets()->sheet());
    EXPECT_EQ(window->sheets()->sheet()->accessibleName(), "Paragraph");
    // Mixed alignment: no button pressed.
    for (QToolButton* b : window->sheets()->sheet()->findChildren<QToolButton*>())
        if (b->accessibleName().startsWith("Alignment: ")) {
            EXPECT_FALSE(b->isChecked());
        }
    const std::size_t start = steps();
    typeInto(field<ui::NumberField>("Space before"), "4,5 pt"); // its own suffix may stay
    QTest::mouseClick(button("OK"), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(steps(), start + 1);
    const model::StoryPtr story = ctx().editor->story();
    for (const auto& paragraph : story->paragraphs)
        EXPECT_EQ(paragraph->props.value("spaceBefore", 0.0), 4.5);
    EXPECT_EQ(story->paragraphs[0]->props.value("align", ""), "");
    EXPECT_EQ(story->paragraphs[1]->props.value("align", ""), "center");

    // The line spacing value is a factor for Multiple and points for Exactly, each in its own
    // field.
    ctx().commands->execute("format.paragraphDialog");
    QApplication::processEvents();
    const auto spacingShown = [this] {
        std::vector<QString> shown;
        ui::Sheet* sheet = window->sheets()->sheet();
        for (auto* value : sheet->findChildren<ui::NumberField*>())
            if (value->accessibleName() == "Line spacing value" && value->isVisibleTo(sheet))
                shown.push_back(value->text());
        return shown;
    };
    EXPECT_EQ(spacingShown(), std::vector<QString>{"1.15×"});
    QComboBox* spacing = field<QComboBox>("Line spacing");
    spacing->setFocus();
    QTest::keyClick(spacing, Qt::Key_Down);
    EXPECT_EQ(spacingShown(), std::vector<QString>{"12 pt"});
    QTest::keyClick(spacing, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_EQ(steps(), start + 1);

    // Tabs… applies what was changed so far and goes on to the tab stops.
    ctx().commands->execute("format.paragraphDialog");
    QApplication::processEvents();
    typeInto(field<ui::NumberField>("Space after"), "3");
    QTest::mouseClick(button("Tabs…"), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(steps(), start + 2);
    EXPECT_EQ(ctx().editor->story()->paragraphs[1]->props.value("spaceAfter", 0.0), 3);
    ASSERT_TRUE(window->sheets()->sheet());
    EXPECT_EQ(window->sheets()->sheet()->accessibleName(), "Tabs");
}

// Title, author and language are applied together as one step; the statistics count pages,
// words, characters and assets.
TEST_F(FormatDialogsTest, PublicationPropertiesInOneStep) {
    publicationWith({u"Hello world", u"one two3 — déjà"});
    ctx().editor->apply("Language", [](model::Publication& p) { p.meta.lang = "de-AT"; });
    ctx().commands->execute("file.properties");
    QApplication::processEvents();
    ASSERT_TRUE(window->sheets()->sheet());
    EXPECT_EQ(child<QLabel>("statPages")->text(), "1");
    EXPECT_EQ(child<QLabel>("statWords")->text(), "5");
    EXPECT_EQ(child<QLabel>("statCharacters")->text(), "27");
    EXPECT_EQ(child<QLabel>("statAssets")->text(), "0");
    auto* language = child<QComboBox>("propsLanguage");
    EXPECT_EQ(language->itemData(0).toString(), "de-AT"); // not in the list, so first
    EXPECT_EQ(language->currentIndex(), 0);
    EXPECT_EQ(language->count(), 29);
    EXPECT_EQ(QApplication::focusWidget(), child<QLineEdit>("propsTitle"));

    const std::size_t start = steps();
    typeInto(child<QLineEdit>("propsTitle"), "Spring news");
    typeInto(child<QLineEdit>("propsAuthor"), "Ada");
    language->setCurrentIndex(language->findData(QStringLiteral("fr")));
    QTest::keyClick(child<QLineEdit>("propsAuthor"), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(steps(), start + 1);
    EXPECT_EQ(undoLabel(), "Publication properties");
    const model::PublicationMeta& meta = ctx().editor->publication()->meta;
    EXPECT_EQ(meta.title, "Spring news");
    EXPECT_EQ(meta.author, "Ada");
    EXPECT_EQ(meta.lang, "fr");
}
