// Exporting the open publication as a PDF through a test platform that writes real files: the
// PDF that is saved, the notifications shown for success, warnings, failures and a cancelled
// dialog, and the log. Text is set in the shipped monospaced face.
#include "core/PdfExportFlow.h"

#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestPlatform.h"
#include "core/EngineServices.h"
#include "core/Log.h"
#include "model/NewRecords.h"
#include "tests/text/TextTestSupport.h"

using namespace pagora;
using namespace pagora::core;
using core::test::TempDir;
using core::test::TestPlatform;
using model::Json;

namespace {

using text::test::monoRegistry;

// One page with a text frame whose story reads "Hello PDF" in Noto Sans Mono.
model::PublicationPtr publication() {
    // The paragraph style sets the Noto Sans Mono face that the tests later find embedded as
    // "+NotoSansMono-Regular".
    auto pub = std::make_shared<model::Publication>();
    pub->meta.title = "Flyer";
    model::ParagraphStyle normal;
    normal.id = "ps_normal";
    normal.name = "Normal";
    normal.para = Json{{"hyphenate", false}};
    normal.chars = Json{{"fontFamily", "Noto Sans Mono"}, {"fontSize", 10}};
    pub->paragraphStyles.put("ps_normal", std::make_shared<const model::ParagraphStyle>(normal));
    model::Story story;
    story.id = "s";
    // The story names frame "a", and the frame created below gets that id, so story and frame
    // point at each other.
    story.frameIds = {"a"};
    story.paragraphs = model::ParagraphList(
        {std::make_shared<const model::Paragraph>(model::makeParagraph(u"Hello PDF"))});
    pub->stories.put("s", std::make_shared<const model::Story>(story));
    model::Item frame = model::newTextFrame({36, 36, 200, 100}, "s");
    frame.id = "a";
    model::Page page = model::newPage("");
    // The page is detached from any master, leaving the frame as its only item.
    page.masterId.reset();
    page.id = "page_0";
    page.items.push_back(std::make_shared<const model::Item>(frame));
    pub->pages.push_back(std::make_shared<const model::Page>(page));
    return pub;
}

// Reads the whole file in binary mode so PDF bytes stay untouched. A file that was never written
// yields an empty string, which fails the "%PDF-" check.
std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Members are built in declaration order, so ui and clock exist before notifier takes them. The
// constructor installs a log sink that collects lines into logged, and the destructor restores the
// previous sink.
class PdfExportFlowTest : public ::testing::Test {
protected:
    PdfExportFlowTest()
        : temp("pdf-export"), messages(Messages::fromFolder(defaultMessagesFolder())),
          notifier(ui, clock),
          editor(publication(), std::make_shared<EngineServices>(monoRegistry())) {
        previousSink = setLogSink([this](const std::string& line) { logged.push_back(line); });
    }
    ~PdfExportFlowTest() override { setLogSink(previousSink); }

    // Each call builds a new flow. The displayName lambda reads the member when the flow runs, so
    // a test can rename the document beforehand. A null font registry reproduces the "no engine"
    // case, and the result is empty on cancel or failure.
    std::optional<SaveTarget> exportPdf(PdfExporter exporter = {},
                                        const text::HbFontRegistry* fonts = &monoRegistry()) {
        PdfExportFlow flow(PdfExportFlow::Parts{
            .editor = editor,
            .platform = platform,
            .notifier = notifier,
            .messages = messages,
            .fonts = fonts,
            .displayName = [this] { return displayName; },
            .exporter = std::move(exporter),
        });
        return flow.run();
    }

    // The real exporter, with these warnings reported after the real ones.
    static PdfExporter withWarnings(std::vector<std::string> extra) {
        // Each extra warning goes both through options.onWarning and into result.warnings. The log
        // and the toast tests check those two routes separately.
        return [extra](const model::Publication& document, const text::LayoutResult& layout,
                       const text::HbFontRegistry& registry, const output::AssetLookup& assets,
                       const output::PdfExportOptions& options) {
            output::PdfExportResult result =
                output::exportPdf(document, layout, registry, assets, options);
            for (const std::string& warning : extra) {
                options.onWarning(warning);
                result.warnings.push_back(warning);
            }
            return result;
        };
    }

    // Flattens the UI state's toasts into kind and text pairs so a whole list can be compared at
    // once.
    std::vector<std::pair<ToastKind, std::string>> toasts() const {
        std::vector<std::pair<ToastKind, std::string>> shown;
        for (const Toast& toast : ui.get().toasts)
            shown.emplace_back(toast.kind, toast.text);
        return shown;
    }

    void makeDirty() {
        // An edit labelled "Title" that appends "!" makes the editor dirty. The suggested file
        // name comes from displayName, so it stays "Flyer.pdf".
        editor.apply("Title", [](model::Publication& p) { p.meta.title += "!"; });
    }

    TempDir temp;
    TestPlatform platform;
    ManualScheduler clock;
    UiStore ui;
    Messages messages;
    Notifier notifier;
    Editor editor;
    std::string displayName = "Flyer";
    std::vector<std::string> logged;
    LogSink previousSink;
};

using Toasts = std::vector<std::pair<ToastKind, std::string>>;

TEST_F(PdfExportFlowTest, SavesThePdfOfTheLaidOutPublicationAndKeepsTheSavedState) {
    // The clean pass runs first, and the dirty pass keeps its edit. Each pass resets the save
    // path, the dialog record and the toasts, so its checks see only its own export.
    for (const bool dirty : {false, true}) {
        SCOPED_TRACE(dirty ? "dirty" : "clean");
        if (dirty) makeDirty();
        const std::string path = temp.file(dirty ? "dirty.pdf" : "clean.pdf");
        platform.nextSavePath = path;
        platform.saveDialogs.clear();
        ui.set([](UiState& state) { state.toasts.clear(); });

        const std::optional<SaveTarget> saved = exportPdf();
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->path, path);
        EXPECT_EQ(platform.saveDialogs, std::vector<std::string>{"Flyer.pdf"});
        const std::string pdf = readText(path);
        EXPECT_TRUE(pdf.starts_with("%PDF-"));
        // The text reached the page: its face is embedded as a subset.
        EXPECT_NE(pdf.find("+NotoSansMono-Regular"), std::string::npos);
        EXPECT_EQ(toasts(),
                  (Toasts{{ToastKind::Success, "Exported \u201C" + saved->name + "\u201D"}}));
        // Exporting a PDF neither clears nor sets the dirty flag: only a save of the publication
        // would.
        EXPECT_EQ(editor.dirty(), dirty);
    }
}

TEST_F(PdfExportFlowTest, WarningsShowAsOneToastNamingTheFileAndGoToTheLog) {
    const std::vector<std::string> warnings = {
        "Font a: text may not render", "Font b: text may not render",
        "Picture img_1 could not be read", "Subsetting c failed; embedding full font"};
    platform.nextSavePath = temp.file("Flyer.pdf");
    ASSERT_TRUE(exportPdf(withWarnings(warnings)));
    // A Success toast comes first. All four warnings then follow in one Warning toast, prefixed
    // with the quoted file name and joined by " · ".
    EXPECT_EQ(toasts(), (Toasts{{ToastKind::Success, "Exported \u201CFlyer.pdf\u201D"},
                                {ToastKind::Warning,
                                 "\u201CFlyer.pdf\u201D: Font a: text may not render \u00B7 Font "
                                 "b: text may not render \u00B7 Picture img_1 could not be read "
                                 "\u00B7 Subsetting c failed; embedding full font"}}));
    // Every warning is also logged with the "[pagora] PDF export warning: " prefix.
    for (const std::string& warning : warnings) {
        EXPECT_NE(
            std::find(logged.begin(), logged.end(), "[pagora] PDF export warning: " + warning),
            logged.end())
            << warning;
    }
}

TEST(ExportWarningsText, ListsTheFirstFiveAndCountsTheRest) {
    EXPECT_EQ(exportWarningsText("a.pdf", {"w1"}), "\u201Ca.pdf\u201D: w1");
    EXPECT_EQ(exportWarningsText("a.pdf", {"w1", "w2", "w3", "w4", "w5"}),
              "\u201Ca.pdf\u201D: w1 \u00B7 w2 \u00B7 w3 \u00B7 w4 \u00B7 w5");
    // Seven warnings show w1 to w5, followed by "and 2 more" for the remaining 7 − 5.
    EXPECT_EQ(exportWarningsText("a.pdf", {"w1", "w2", "w3", "w4", "w5", "w6", "w7"}),
              "\u201Ca.pdf\u201D: w1 \u00B7 w2 \u00B7 w3 \u00B7 w4 \u00B7 w5 \u00B7 and 2 more");
}

TEST_F(PdfExportFlowTest, ACancelledDialogShowsNothingAndKeepsTheSavedState) {
    // The ':' and '/' in this name each become an underscore in the suggested name, giving "Q3_
    // Sales_Plan.pdf".
    displayName = "Q3: Sales/Plan";
    for (const bool dirty : {false, true}) {
        SCOPED_TRACE(dirty ? "dirty" : "clean");
        if (dirty) makeDirty();
        logged.clear();
        // No nextSavePath is set in this test. The dialog is still recorded, yet run returns no
        // target and no toast appears.
        EXPECT_FALSE(exportPdf(withWarnings({"Font a: text may not render"})));
        EXPECT_EQ(platform.saveDialogs.back(), "Q3_ Sales_Plan.pdf");
        EXPECT_TRUE(toasts().empty());
        EXPECT_EQ(editor.dirty(), dirty);
        // The warning is still on record for whoever reads the log.
        EXPECT_EQ(logged,
                  std::vector<std::string>{"[pagora] PDF export warning: Font a: text may not "
                                           "render"});
    }
}

TEST_F(PdfExportFlowTest, FailuresShowAnErrorWithTheReason) {
    // Each case chooses a write failure, an exporter and whether fonts exist. It also sets whether
    // a save dialog should have appeared and which error toast should be shown.
    struct Case {
        const char* name;
        std::optional<std::string> failWrites;
        PdfExporter exporter;
        bool withFonts;
        bool dialogShown;
        std::string toast;
    };
    // Always throws, so its message becomes the reason in the error toast.
    const PdfExporter noPages = [](const model::Publication&, const text::LayoutResult&,
                                   const text::HbFontRegistry&, const output::AssetLookup&,
                                   const output::PdfExportOptions&) -> output::PdfExportResult {
        throw output::PdfExportError("There are no pages to export.");
    };
    // An exporter failure happens before any dialog, while a write failure happens after the
    // dialog. With no fonts, the flow stops before both and shows its own message. Both failure
    // toasts name the display name "Flyer.pdf", not the chosen "out.pdf".
    const std::vector<Case> cases = {
        {"write fails",
         "Could not write \u201Cout.pdf\u201D: disk full",
         {},
         true,
         true,
         "Could not export \u201CFlyer.pdf\u201D: Could not write \u201Cout.pdf\u201D: disk full"},
        {"export fails",
         {},
         noPages,
         true,
         false,
         "Could not export \u201CFlyer.pdf\u201D: There are no pages to export."},
        {"no engine", {}, {}, false, false, "The PDF exporter is not available yet."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Assigning failWrites on every case also clears the write failure left by an earlier
        // case.
        platform.failWrites = c.failWrites;
        platform.saveDialogs.clear();
        platform.nextSavePath = temp.file("out.pdf");
        ui.set([](UiState& state) { state.toasts.clear(); });

        EXPECT_FALSE(exportPdf(c.exporter, c.withFonts ? &monoRegistry() : nullptr));
        EXPECT_EQ(toasts(), (Toasts{{ToastKind::Error, c.toast}}));
        EXPECT_EQ(platform.saveDialogs.size(), c.dialogShown ? 1u : 0u);
        // No failure changes the editor's dirty state.
        EXPECT_FALSE(editor.dirty());
    }
}

TEST_F(PdfExportFlowTest, ExportsTheCommittedPublicationNotALivePreview) {
    editor.layout();
    // The committed publication is captured before the preview starts, so the spy can compare the
    // document it receives with it by address.
    const model::PublicationPtr committed = editor.publication();
    editor.preview([](model::Publication& p) { p.meta.title = "Preview"; });
    ASSERT_TRUE(editor.isPreviewing());
    std::string titleExported;
    const PdfExporter spy =
        [&](const model::Publication& document, const text::LayoutResult& layout,
            const text::HbFontRegistry& registry, const output::AssetLookup& assets,
            const output::PdfExportOptions& options) {
            EXPECT_EQ(&document, committed.get());
            titleExported = document.meta.title;
            return output::exportPdf(document, layout, registry, assets, options);
        };
    platform.nextSavePath = temp.file("Flyer.pdf");
    ASSERT_TRUE(exportPdf(spy));
    // The exported title is still "Flyer", not the preview's "Preview", and the preview stays
    // active after the export.
    EXPECT_EQ(titleExported, "Flyer");
    EXPECT_TRUE(readText(temp.file("Flyer.pdf")).find("+NotoSansMono-Regular") !=
                std::string::npos);
    EXPECT_TRUE(editor.isPreviewing());
}

} // namespace
