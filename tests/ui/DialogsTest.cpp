// The dialog sheets and the backstage in the real window, driven by mouse and key events:
// one sheet at a time, Escape, Enter and the backdrop; find and replace; the export dialog
// against `pagora export`; the new-publication, section and guides dialogs; the question asked
// before linking to a box with text.
#include "SheetFixture.h"

#include "canvas/CanvasView.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core/DocumentSession.h"
#include "core/PublicationFile.h"
#include "model/NewRecords.h"
#include "model/PageOperations.h"
#include "model/Structure.h"
#include "model/Utf.h"
#include "ui/Backstage.h"
#include "ui/Sheet.h"
#include "ui/SheetHost.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

using namespace pagora;
using namespace pagora::core;

namespace {

class DialogsTest : public SheetFixture {};

std::string selectedText(Editor& editor) {
    const auto range = editor.textRange();
    if (!range || range->first.para != range->second.para) return {};
    const std::u16string text =
        model::paragraphText(*editor.story()->paragraphs[range->first.para]);
    return model::utf16ToUtf8(
        text.substr(range->first.offset, range->second.offset - range->first.offset));
}

} // namespace

// One sheet at a time: a second dialog replaces the first (which answers null); Escape and a
// press on the backdrop cancel; the focus comes back to where it was.
TEST_F(DialogsTest, SheetsCancelWithEscapeAndBackdropAndReturnTheFocus) {
    QWidget* canvas = window->findChild<canvas::CanvasView*>();
    canvas->setFocus();
    ui::Sheet* about = open("about");
    ASSERT_TRUE(about);
    EXPECT_TRUE(about->isVisible());
    EXPECT_TRUE(about->isAncestorOf(QApplication::focusWidget()));
    ctx().ui.showDialog("goto", model::Json::object(), {});
    EXPECT_TRUE(result.is_null()); // the About sheet was answered with null when replaced
    QApplication::processEvents();
    ui::Sheet* go = window->sheets()->sheet();
    ASSERT_TRUE(go && go != about);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_FALSE(ctx().ui.get().dialog);
    EXPECT_FALSE(window->sheets()->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), canvas);

    open("about");
    EXPECT_EQ(result, "unset");
    QTest::mouseClick(window->sheets(), Qt::LeftButton, {}, QPoint(4, 4));
    QApplication::processEvents();
    EXPECT_FALSE(ctx().ui.get().dialog);
    EXPECT_TRUE(result.is_null());

    // Tab stays inside the sheet.
    ui::Sheet* prefs = open("prefs");
    for (int i = 0; i < 12; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_TRUE(prefs->isAncestorOf(QApplication::focusWidget()));
    }
}

// Save changes?: Save has the focus; Don't Save passes; Escape cancels.
TEST_F(DialogsTest, UnsavedChangesAsksWithoutANestedLoop) {
    ctx().editor->apply("Add page", [](model::Publication& p) { model::insertPage(p); });
    std::optional<bool> passed;
    ctx().session->confirmUnsaved([&](bool ok) { passed = ok; });
    QApplication::processEvents();
    ui::Sheet* sheet = window->sheets()->sheet();
    ASSERT_TRUE(sheet);
    EXPECT_FALSE(passed); // the call returned before an answer
    auto* focused = qobject_cast<QPushButton*>(QApplication::focusWidget());
    ASSERT_TRUE(focused);
    EXPECT_EQ(focused->text(), "Save");
    QTest::keyClick(focused, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_EQ(passed, false);

    passed.reset();
    ctx().session->confirmUnsaved([&](bool ok) { passed = ok; });
    QApplication::processEvents();
    QTest::mouseClick(button("Don't Save"), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(passed, true);
}

// The search text is literal and folds case; whole words need a non-word character on both
// sides; Replace All with nothing is one undo step.
TEST_F(DialogsTest, FindAndReplaceThroughTheSheet) {
    publicationWith({u"A.B and axb", u"the cat. cats cat_1"});
    open("find", {{"mode", "replace"}});
    auto* search = child<QLineEdit>("findText");
    auto* status = child<QLabel>("findStatus");
    ASSERT_TRUE(search && status);
    EXPECT_EQ(QApplication::focusWidget(), search);

    QTest::keyClicks(search, "a.b");
    EXPECT_EQ(status->text(), "1 match");
    QTest::keyClick(search, Qt::Key_Return); // Find Next
    EXPECT_EQ(status->text(), "1 / 1");
    EXPECT_EQ(selectedText(*ctx().editor), "A.B");

    typeInto(search, "cat");
    EXPECT_EQ(status->text(), "3 matches");
    QCheckBox* whole = nullptr;
    for (QCheckBox* box : window->sheets()->sheet()->findChildren<QCheckBox*>())
        if (box->text() == "Find whole words only") whole = box;
    ASSERT_TRUE(whole);
    clickButton(whole);
    EXPECT_EQ(status->text(), "1 match");
    QTest::mouseClick(button("Find Next"), Qt::LeftButton);
    EXPECT_EQ(selectedText(*ctx().editor), "cat");
    EXPECT_EQ(ctx().editor->textRange()->first.offset, 4);

    // Replace types over the selected match as one "Typing" step.
    auto* replacement = child<QLineEdit>("replaceText");
    typeInto(replacement, "dog");
    QTest::mouseClick(button("Replace"), Qt::LeftButton);
    EXPECT_EQ(ctx().editor->history().undoLabel().value_or(""), "Typing");
    EXPECT_EQ(status->text(), "No matches found.");

    // Replace All with an empty replacement: every "cat" goes, in one step.
    clickButton(whole);
    replacement->clear();
    const std::size_t steps = ctx().editor->history().undoCount();
    QTest::mouseClick(button("Replace All"), Qt::LeftButton);
    EXPECT_EQ(status->text(), "Replaced 2 occurrence(s).");
    EXPECT_EQ(ctx().editor->history().undoCount(), steps + 1);
    EXPECT_EQ(ctx().editor->history().undoLabel().value_or(""), "Replace All");
    std::string all;
    for (const auto& [id, story] : ctx().editor->publication()->stories)
        all += model::utf16ToUtf8(model::storyText(*story)) + "|";
    EXPECT_NE(all.find("the dog. s _1|"), std::string::npos) << all;
}

namespace {

// The page count and each page's boxes as pdfinfo reports them.
std::string pageBoxes(const std::string& pdf) {
    const std::string command = "pdfinfo -box -f 1 -l 999 '" + pdf +
                                "' | grep -E '^(Pages:|Page +[0-9]+ +(size|MediaBox|CropBox|"
                                "BleedBox|TrimBox|ArtBox))'";
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (fgets(buffer, sizeof buffer, pipe))
            out += buffer;
        pclose(pipe);
    }
    return out;
}

} // namespace

// The export dialog's PDF has the pages and page boxes of `pagora export` with the same flags;
// the page range is checked as it is typed.
TEST_F(DialogsTest, ExportDialogMatchesTheCommandLine) {
    ctx().editor->replaceDocument(blankPublication("en-GB", 6), {}, std::nullopt);
    open("exportPdf");
    auto* range = child<QLineEdit>("rangeText");
    ASSERT_TRUE(range);
    QPushButton* exportButton = button("Export");
    ASSERT_TRUE(exportButton);
    typeInto(range, "x");
    EXPECT_FALSE(exportButton->isEnabled());
    typeInto(range, "9-12");
    EXPECT_FALSE(exportButton->isEnabled()); // a range that selects no page is not "all"
    typeInto(range, "5-3, 9");
    EXPECT_TRUE(exportButton->isEnabled());

    QRadioButton* printer = nullptr;
    for (QRadioButton* b : window->sheets()->sheet()->findChildren<QRadioButton*>())
        if (b->text() == "Booklet – printer spreads") printer = b;
    ASSERT_TRUE(printer);
    clickButton(printer);
    EXPECT_EQ(window->sheets()->sheet()->width(), 760);
    EXPECT_EQ(child<QLabel>("previewTitle")->text(), "4 sheet sides in the PDF");
    EXPECT_EQ(child<QListWidget>("exportPreview")->item(0)->text(),
              "Sheet 1 · front    [ blank | 1 ]");
    for (QCheckBox* box : window->sheets()->sheet()->findChildren<QCheckBox*>())
        if (box->text() == "Crop marks") clickButton(box);

    const std::string dir = ::testing::TempDir();
    const std::string fromDialog = dir + "dialog-export.pdf";
    const std::string fromCli = dir + "cli-export.pdf";
    const std::string source = dir + "dialog-export.pdtp";
    std::remove(fromDialog.c_str());
    platform->nextSavePath = fromDialog;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QApplication::processEvents();
    ASSERT_EQ(platform->saveDialogs.size(), 1u);

    const Bytes file = writePublicationFile(*ctx().editor->publication(), {});
    std::ofstream(source, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    const std::string command = std::string("'") + PAGORA_CLI +
                                "' export --spreads printer --crop-marks --fold-marks "
                                "--sheet iso-a4 '" +
                                source + "' '" + fromCli + "' 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string expected = pageBoxes(fromCli);
    EXPECT_NE(expected.find("Pages:"), std::string::npos) << expected;
    EXPECT_NE(expected.find("Page    4 MediaBox"), std::string::npos) << expected;
    EXPECT_EQ(pageBoxes(fromDialog), expected);
}

// Typing a width over the height makes a custom landscape size; a 10-page saddle booklet
// rounds up to 12 pages on 3 sheets.
TEST_F(DialogsTest, NewPublicationSizesAndBooklets) {
    open("new");
    auto* width = child<QLineEdit>("widthField");
    ASSERT_TRUE(width);
    typeInto(width, "400mm");
    EXPECT_EQ(child<QLabel>("paperName")->text(), "Custom size");
    QRadioButton* landscape = nullptr;
    for (QRadioButton* b : window->sheets()->sheet()->findChildren<QRadioButton*>())
        if (b->text() == "Landscape") landscape = b;
    ASSERT_TRUE(landscape);
    EXPECT_TRUE(landscape->isChecked());
    // Gutters that leave the columns no room disable Create.
    auto* columns = child<QSpinBox>("columnsField");
    typeInto(child<QLineEdit>("gutterField"), "200mm");
    columns->setValue(3);
    QPushButton* create = button("Create");
    EXPECT_FALSE(create->isEnabled());
    typeInto(child<QLineEdit>("gutterField"), "5mm");
    EXPECT_TRUE(create->isEnabled());
    QTest::mouseClick(create, Qt::LeftButton);
    QApplication::processEvents();
    const model::PageSetup& setup = ctx().editor->publication()->setup;
    EXPECT_EQ(setup.paperId, "custom");
    EXPECT_NEAR(setup.width, 400 * 72 / 25.4, 1e-9);
    EXPECT_GT(setup.width, setup.height);
    EXPECT_EQ(setup.columns.count, 3);

    open("new", {{"tab", "booklet"}});
    auto* pages = child<QSpinBox>("bookletPages");
    ASSERT_TRUE(pages);
    pages->setFocus();
    QTest::keyClick(pages, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(pages, "10");
    EXPECT_NE(child<QLabel>("bookletSummary")->text().indexOf("3 sheets"), -1)
        << child<QLabel>("bookletSummary")->text().toStdString();
    EXPECT_NE(child<QLabel>("bookletSummary")->text().indexOf("Pages: 12"), -1);
    EXPECT_EQ(child<QLabel>("roundedNote")->text(),
              "Rounded up to 12 pages: a saddle-stitched booklet is made of folded sheets of 4 "
              "pages each.");
    QTest::keyClick(pages, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(ctx().editor->publication()->pages.size(), 12u);
    EXPECT_EQ(ctx().editor->publication()->setup.binding, model::Binding::Saddle);
}

// A section cannot start at 0 with roman numbers; a valid one is stored in one step.
TEST_F(DialogsTest, SectionRefusesRomanZero) {
    ctx().editor->replaceDocument(blankPublication("en-GB", 4), {}, std::nullopt);
    open("section", {{"pageIndex", 1}});
    EXPECT_EQ(window->sheets()->sheet()->accessibleName(), "Start Section");
    auto* format = child<QComboBox>("sectionFormat");
    format->setCurrentIndex(1); // i, ii, iii
    typeInto(child<QLineEdit>("sectionStart"), "0");
    QPushButton* ok = button("OK");
    EXPECT_FALSE(ok->isEnabled());
    auto* alert = window->sheets()->sheet()->findChild<QLabel*>("alert");
    EXPECT_EQ(alert->text(), "Roman and letter numbering start at 1.");
    EXPECT_EQ(child<QLabel>("sectionPreview")->text(), "Pages will be numbered —");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(ctx().editor->publication()->sections.empty());

    typeInto(child<QLineEdit>("sectionStart"), "3");
    EXPECT_EQ(child<QLabel>("sectionPreview")->text(), "Pages will be numbered iii, iv, v, vi…");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QApplication::processEvents();
    ASSERT_EQ(ctx().editor->publication()->sections.size(), 1u);
    EXPECT_EQ(ctx().editor->history().undoLabel().value_or(""), "Start section");
}

// A 3 × 2 grid within margins of 36 on US Letter with gutters of 18.
TEST_F(DialogsTest, GridGuidesOnTheMaster) {
    ctx().editor->replaceDocument(blankPublication("en-US"), {}, std::nullopt);
    open("guides", {{"tab", "grid"}});
    EXPECT_EQ(window->sheets()->sheet()->accessibleName(), "Grid Guides");
    auto* target = child<QComboBox>("guideTarget");
    ASSERT_EQ(target->count(), 2);
    EXPECT_EQ(target->itemText(0), "This page (1)");
    EXPECT_EQ(target->itemText(1), "Master A-Master");
    target->setCurrentIndex(1);
    EXPECT_EQ(child<QLabel>("guideCount")->text(), "10 guides");
    EXPECT_EQ(child<QLabel>("cellSize")->text(), "2.33 × 4.88 in");
    typeInto(child<QLineEdit>("gridColumnGutter"), "5in");
    EXPECT_FALSE(button("OK")->isEnabled());
    typeInto(child<QLineEdit>("gridColumnGutter"), "18pt");
    QTest::mouseClick(button("OK"), Qt::LeftButton);
    QApplication::processEvents();
    const auto& guides = ctx().editor->publication()->masters[0]->guides;
    std::vector<double> xs, ys;
    for (const model::Guide& g : guides)
        (g.axis == model::GuideAxis::X ? xs : ys).push_back(g.position);
    EXPECT_EQ(xs, (std::vector<double>{36, 204, 222, 390, 408, 576}));
    EXPECT_EQ(ys, (std::vector<double>{36, 387, 405, 756}));
    EXPECT_EQ(ctx().editor->history().undoLabel().value_or(""), "Grid guides");
}

// The File button opens the backstage on New with the template cards and the blank sizes in
// the locale's order; Escape closes it; a template card makes that publication.
TEST_F(DialogsTest, BackstageTemplatesAndBlankSizes) {
    QTest::mouseClick(window->findChild<QToolButton*>("fileButton"), Qt::LeftButton);
    QApplication::processEvents();
    ui::Backstage* backstage = window->backstage();
    ASSERT_TRUE(backstage && backstage->isVisible());
    EXPECT_TRUE(backstage->findChild<QPushButton*>("template_poster"));
    EXPECT_EQ(ui::Backstage::blankSizeIds("en-US").front(), "us-letter");
    EXPECT_EQ(ui::Backstage::blankSizeIds("en-GB").front(), "iso-a4");
    QTest::keyClick(backstage, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_FALSE(backstage->isVisible());

    ctx().ui.openBackstage("new");
    QApplication::processEvents();
    QTest::mouseClick(backstage->findChild<QPushButton*>("template_brochure"), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_FALSE(backstage->isVisible());
    EXPECT_EQ(ctx().editor->publication()->pages.size(), 2u);
    EXPECT_EQ(ctx().editor->publication()->meta.title, "Tri-fold brochure");
}

// Linking to a box that holds text asks with a sheet, without a nested event loop: Cancel makes
// no link and keeps link mode; "Move Text and Link" links as one step.
TEST_F(DialogsTest, LinkingToABoxWithTextAsksInASheet) {
    publicationWith({u"", u"Second"});
    const model::Page& page = *ctx().editor->publication()->pages[0];
    const std::string from = page.items[0]->id, to = page.items[1]->id;
    auto* canvas = window->findChild<canvas::CanvasView*>();
    ASSERT_TRUE(canvas);
    canvas->repaint();
    const auto onPage = [canvas](double x, double y) {
        const canvas::PagePlacement& p = canvas->viewport().placements().at(0);
        const model::Point v = canvas->viewport().pageToView({x, y}, p);
        return QPoint(int(std::lround(v.x)), int(std::lround(v.y)));
    };
    const std::size_t steps = ctx().editor->history().undoCount();
    canvas->startLinking(from);
    QTest::mouseClick(canvas, Qt::LeftButton, {}, onPage(150, 150)); // the second frame
    QApplication::processEvents();
    ui::Sheet* sheet = window->sheets()->sheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->accessibleName(), "Link to a box that has text");
    EXPECT_EQ(child<QLabel>("questionBody")->text(),
              "Move this box's text to the end of the story?");
    EXPECT_EQ(child<QLabel>("questionDetail")->text(),
              "The box you clicked already contains text. Linking adds that text after the end "
              "of the current story, and the box joins the chain.");
    EXPECT_EQ(qobject_cast<QPushButton*>(QApplication::focusWidget()),
              button("Move Text and Link"));
    EXPECT_TRUE(canvas->linkQuestionOpen());
    QTest::mouseClick(button("Cancel"), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_FALSE(window->sheets()->sheet());
    EXPECT_FALSE(canvas->linkQuestionOpen());
    EXPECT_TRUE(canvas->isLinking());
    EXPECT_EQ(ctx().editor->history().undoCount(), steps);

    QTest::qWait(460); // not a double click
    QTest::mouseClick(canvas, Qt::LeftButton, {}, onPage(150, 150));
    QApplication::processEvents();
    ASSERT_TRUE(button("Move Text and Link"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_FALSE(canvas->isLinking());
    EXPECT_EQ(ctx().editor->history().undoCount(), steps + 1);
    EXPECT_EQ(ctx().editor->history().undoLabel().value_or(""), "Link text boxes");
    const model::ItemPtr head = model::itemById(*ctx().editor->publication(), from);
    const auto* frame = head->as<model::TextFrameData>();
    ASSERT_TRUE(frame);
    const model::StoryPtr story = *ctx().editor->publication()->stories.find(frame->storyId);
    EXPECT_EQ(story->frameIds, (std::vector<std::string>{from, to}));
    EXPECT_EQ(model::storyText(*story), u"\nSecond");
}

// The template cards wrap their descriptions inside the card instead of cutting them off, and
// the Open page reads the recent list again on every visit.
TEST_F(DialogsTest, BackstageCardsWrapAndRecentFilesFollowEachVisit) {
    ctx().ui.openBackstage("new");
    QApplication::processEvents();
    ui::Backstage* backstage = window->backstage();
    ASSERT_TRUE(backstage && backstage->isVisible());
    const QList<QLabel*> texts = backstage->findChildren<QLabel*>("templateText");
    ASSERT_EQ(texts.size(), 6);
    for (QLabel* label : texts) {
        EXPECT_TRUE(label->wordWrap());
        EXPECT_LE(label->heightForWidth(label->width()), label->height())
            << label->text().toStdString();
        EXPECT_TRUE(label->parentWidget()->rect().contains(label->geometry()));
    }

    platform->recent = {"/tmp/first.pdtp"};
    ctx().ui.openBackstage("open");
    QApplication::processEvents();
    auto* recent = backstage->findChild<QListWidget*>("recentList");
    ASSERT_TRUE(recent);
    ASSERT_EQ(recent->count(), 1);
    QTest::keyClick(backstage, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_FALSE(backstage->isVisible());
    platform->recent = {"/tmp/second.pdtp", "/tmp/first.pdtp"};
    ctx().ui.openBackstage("open");
    QApplication::processEvents();
    ASSERT_EQ(recent->count(), 2);
    EXPECT_EQ(recent->item(0)->data(Qt::UserRole).toString(), "/tmp/second.pdtp");
}
