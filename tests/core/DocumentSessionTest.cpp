// Creating, opening and saving publications through a test platform that writes real files in a
// temporary folder; the unsaved-changes dialog is answered by a listener on the interface store.
#include "core/DocumentSession.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../text/SyntheticFont.h"
#include "TestPlatform.h"
#include "core/InstalledFonts.h"
#include "core/Log.h"
#include "core/PublicationFile.h"
#include "model/NewPublication.h"
#include "model/NewRecords.h"

using namespace pagora;
using namespace pagora::core;
using core::test::TempDir;
using core::test::TestPlatform;
using model::Json;

namespace {

// Builds a synthetic face for the family and weight; padTo pads it with zeros to at least that
// many bytes, as the 40 MiB face below needs.
Bytes fontBytes(const std::string& family, int weight = 400, std::size_t padTo = 0) {
    Bytes bytes = text::fonttest::buildFace(text::fonttest::faceSpec(family, weight));
    if (bytes.size() < padTo) bytes.resize(padTo, 0);
    return bytes;
}

// A publication with one story whose runs use the families given.
model::Publication publicationUsing(const std::vector<std::pair<std::string, int>>& faces,
                                    const std::string& title = "") {
    // The story's one paragraph has its runs replaced by one run per face, each carrying
    // fontFamily and fontWeight properties.
    model::Publication p = model::newPublication();
    p.meta.title = title;
    model::Story story = model::newStory(u"x", std::nullopt, "story_fonts");
    model::Paragraph paragraph = *story.paragraphs[0];
    paragraph.runs.clear();
    for (const auto& [family, weight] : faces) {
        model::Run run;
        run.text = u"Text";
        run.props["fontFamily"] = family;
        run.props["fontWeight"] = weight;
        paragraph.runs.push_back(run);
    }
    // Paragraphs are held as const shared pointers, so the edited copy is wrapped and set as the
    // story's only paragraph.
    story.paragraphs = model::ParagraphList({std::make_shared<const model::Paragraph>(paragraph)});
    p.stories.put(story.id, std::make_shared<const model::Story>(story));
    return p;
}

class DocumentSessionTest : public ::testing::Test {
protected:
    // Members are initialised in declaration order, not the order written here. stored comes
    // before settings, and ui and clock come before notifier, which these initialisers depend on.
    DocumentSessionTest()
        : temp("session"), messages(Messages::fromFolder(defaultMessagesFolder())),
          settings([this] { return stored; }, [this](const std::string& t) { stored = t; }),
          notifier(ui, clock),
          editor(std::make_shared<const model::Publication>(model::newPublication())) {
        // Noto Sans is registered as bundled, so it is a known family that the tests below never
        // see embedded or listed as installed.
        registry.registerFont(fontBytes("Noto Sans"), text::FaceSource::Bundled);
        installed = std::make_unique<InstalledFonts>(platform, registry);
        // The confirmation dialog is answered with whatever the test put in `answer`.
        ui.subscribe([this](const UiState& state) {
            // The listener answers each unsaved-changes dialog with `answer` and keeps its props.
            // answering guards against the store change that closeDialog itself sends to
            // listeners, which would otherwise re-enter this branch.
            if (state.dialog && state.dialog->id == kConfirmUnsavedDialog && !answering) {
                dialogs.push_back(state.dialog->props);
                answering = true;
                ui.closeDialog(answer);
                answering = false;
            }
        });
    }

    DocumentSession& session() {
        // Built on first use, so a test can set up the platform, settings or imports before the
        // session is created from them.
        if (!session_) {
            session_ = std::make_unique<DocumentSession>(DocumentSession::Parts{
                .editor = editor,
                .platform = platform,
                .ui = ui,
                .notifier = notifier,
                .settings = settings,
                .messages = messages,
                .fonts = &registry,
                .installedFonts = installed.get(),
                .fontsChanged = [this] { ++fontsChanged; },
                .systemLocale = "en-GB",
                .imports = imports,
            });
        }
        return *session_;
    }

    void makeDirty() {
        // Appending "!" to the title is an undoable change that makes the editor dirty; the title
        // then ends in "!".
        editor.apply("Title", [](model::Publication& p) { p.meta.title += "!"; });
    }

    std::string writeFile(const std::string& name, const model::Publication& p,
                          const AssetStore& assets = {}) {
        const std::string path = temp.file(name);
        // Writes a real publication file into the temporary folder and returns its path.
        test::writeBytes(path, writePublicationFile(p, assets));
        return path;
    }

    std::vector<std::string> toasts() const {
        std::vector<std::string> texts;
        for (const Toast& toast : ui.get().toasts)
            texts.push_back(toast.text);
        return texts;
    }

    TempDir temp;
    TestPlatform platform;
    ManualScheduler clock;
    UiStore ui;
    Messages messages;
    // stored holds the settings text between writes and reads; settings goes through it in both
    // directions.
    std::optional<std::string> stored;
    UserSettings settings;
    Notifier notifier;
    text::HbFontRegistry registry;
    std::unique_ptr<InstalledFonts> installed;
    Editor editor;
    ImportHooks imports;
    Json answer = kAnswerCancel;
    bool answering = false;
    std::vector<Json> dialogs;
    int fontsChanged = 0;
    std::unique_ptr<DocumentSession> session_;
};

// ---- Names
// ---------------------------------------------------------------------------------------

TEST(SafeFileName, ReplacesRunsOfForbiddenCharactersAndTrims) {
    struct Case {
        const char* in;
        const char* out;
    };
    // Each run of forbidden characters becomes one underscore ("x<>|y" gives "x_y"), surrounding
    // spaces are trimmed, and a name left empty becomes "Untitled".
    for (const Case& c : {Case{"a/b:c", "a_b_c"}, Case{"Q3: Sales/Plan", "Q3_ Sales_Plan"},
                          Case{"x<>|y", "x_y"}, Case{"  Flyer  ", "Flyer"}, Case{"   ", "Untitled"},
                          Case{"", "Untitled"}, Case{"\\", "_"}}) {
        EXPECT_EQ(safeFileName(c.in), c.out) << c.in;
    }
}

TEST_F(DocumentSessionTest, DisplayNamePrefersSaveTargetThenUntitledNameThenTitle) {
    // The steps show the precedence: a save target's name beats untitledName, which beats the
    // title, which beats the default name.
    EXPECT_EQ(session().displayName(), "Untitled publication");
    editor.apply("Title", [](model::Publication& p) { p.meta.title = "Spring"; });
    EXPECT_EQ(session().displayName(), "Spring");
    ui.set([](UiState& s) { s.untitledName = "Imported"; });
    EXPECT_EQ(session().displayName(), "Imported");
    // The ".PDTP" extension is dropped whatever its case; "notes.pdtp.bak" does not end in it and
    // is shown whole.
    ui.set([](UiState& s) { s.saveTarget = SaveTarget{"Flyer.PDTP", "/x/Flyer.PDTP", nullptr}; });
    EXPECT_EQ(session().displayName(), "Flyer");
    ui.set([](UiState& s) { s.saveTarget = SaveTarget{"notes.pdtp.bak", std::nullopt, nullptr}; });
    EXPECT_EQ(session().displayName(), "notes.pdtp.bak");
}

// ---- Saving
// --------------------------------------------------------------------------------------

TEST_F(DocumentSessionTest, SaveAsksForAPlaceOnceThenWritesThereWithoutADialog) {
    editor.apply("Title", [](model::Publication& p) { p.meta.title = "a/b:c"; });
    const std::string path = temp.file("first.pdtp");
    // nextSavePath is what the test platform's save dialog answers; an empty value answers as a
    // cancel.
    platform.nextSavePath = path;
    ASSERT_TRUE(session().saveFlow());
    // The dialog is offered the title passed through safeFileName, with the publication extension
    // added.
    EXPECT_EQ(platform.saveDialogs, std::vector<std::string>{"a_b_c.pdtp"});
    EXPECT_FALSE(editor.dirty());
    EXPECT_EQ(ui.get().saveTarget->path, path);
    EXPECT_EQ(toasts(), std::vector<std::string>{"Saved “first.pdtp”"});
    EXPECT_EQ(ui.get().recent, std::vector<std::string>{path});
    EXPECT_EQ(readPublicationFile(platform.readFile(path)).publication.meta.title, "a/b:c");

    makeDirty();
    // Once a save target is known, a second save writes there without a dialog, since the dialog
    // count stays at 1.
    ASSERT_TRUE(session().saveFlow());
    EXPECT_EQ(platform.saveDialogs.size(), 1u);
    EXPECT_EQ(readPublicationFile(platform.readFile(path)).publication.meta.title, "a/b:c!");

    // Save-as always asks, with the current display name.
    platform.nextSavePath = temp.file("second.pdtp");
    ASSERT_TRUE(session().saveFlow(SaveMode::SaveAs));
    // Save-as opens the dialog even with a target and suggests the current display name. It then
    // moves the target and the editor's file path to the new file.
    EXPECT_EQ(platform.saveDialogs.back(), "first.pdtp");
    EXPECT_EQ(ui.get().saveTarget->name, "second.pdtp");
    EXPECT_EQ(editor.filePath(), temp.file("second.pdtp"));
}

TEST_F(DocumentSessionTest, SaveDuringAPreviewWritesTheCommittedPublication) {
    editor.apply("Title", [](model::Publication& p) { p.meta.title = "Committed"; });
    // A preview changes the shown publication without committing it; the save writes the committed
    // title and clears the dirty flag.
    editor.preview([](model::Publication& p) { p.meta.title = "Previewed"; });
    const std::string path = temp.file("preview.pdtp");
    platform.nextSavePath = path;
    ASSERT_TRUE(session().saveFlow());
    EXPECT_EQ(readPublicationFile(platform.readFile(path)).publication.meta.title, "Committed");
    EXPECT_FALSE(editor.dirty());
}

TEST_F(DocumentSessionTest, CancelledOrFailedSavesLeaveThePublicationDirty) {
    makeDirty();
    // A cancelled dialog makes saveFlow return false without any toast.
    platform.nextSavePath.reset();
    EXPECT_FALSE(session().saveFlow());
    EXPECT_TRUE(editor.dirty());
    EXPECT_TRUE(toasts().empty());

    platform.nextSavePath = temp.file("x.pdtp");
    // failWrites makes the platform's write fail with that message. The message becomes the only
    // toast, an error, and no save target is set.
    platform.failWrites = "Could not save “x.pdtp”: disk full";
    EXPECT_FALSE(session().saveFlow());
    EXPECT_TRUE(editor.dirty());
    EXPECT_FALSE(ui.get().saveTarget);
    ASSERT_EQ(ui.get().toasts.size(), 1u);
    EXPECT_EQ(ui.get().toasts[0].text, "Could not save “x.pdtp”: disk full");
    EXPECT_EQ(ui.get().toasts[0].kind, ToastKind::Error);
}

// ---- Opening
// -------------------------------------------------------------------------------------

TEST_F(DocumentSessionTest, OpeningAPathReplacesThePublicationAsSaved) {
    model::Publication p = model::newPublication();
    p.meta.title = "From disk";
    const std::string path = writeFile("Flyer.pdtp", p);
    bool result = false;
    session().openPath(path, SkipConfirm::No, [&](bool ok) { result = ok; });
    EXPECT_TRUE(result);
    EXPECT_EQ(editor.publication()->meta.title, "From disk");
    EXPECT_FALSE(editor.dirty());
    EXPECT_EQ(editor.filePath(), path);
    // Opening also sets the save target, so the display name comes from the file name.
    EXPECT_EQ(session().displayName(), "Flyer");
    EXPECT_EQ(ui.get().recent, std::vector<std::string>{path});
    EXPECT_TRUE(dialogs.empty()); // the publication was clean: nothing to confirm
}

TEST_F(DocumentSessionTest, OpenFailuresNameTheFileAndKeepThePublication) {
    // Bytes that are not a ZIP container.
    test::writeBytes(temp.file("bad.pdtp"), Bytes{'n', 'o', 't', ' ', 'z', 'i', 'p'});
    struct Case {
        std::string path;
        std::string toast;
    };
    const model::PublicationPtr before = editor.publication();
    // An invalid container and a missing file both give an error toast that names the file, and
    // the editor keeps the same publication pointer.
    for (const Case& c :
         {Case{temp.file("bad.pdtp"),
               "Could not open “bad.pdtp”: Not a Pagora DTP file (invalid ZIP container)."},
          Case{temp.file("missing.pdtp"), "Could not open “missing.pdtp”: Could not read “" +
                                              temp.file("missing.pdtp") +
                                              "”: No such file or directory"}}) {
        bool result = true;
        session().openPath(c.path, SkipConfirm::No, [&](bool ok) { result = ok; });
        EXPECT_FALSE(result);
        ASSERT_FALSE(ui.get().toasts.empty());
        EXPECT_EQ(ui.get().toasts.back().text, c.toast);
        EXPECT_EQ(ui.get().toasts.back().kind, ToastKind::Error);
        EXPECT_EQ(editor.publication(), before);
    }
}

TEST_F(DocumentSessionTest, ReaderWarningsAreCountedForTheUserAndLoggedInFull) {
    model::Publication p = model::newPublication();
    model::Asset picture;
    picture.id = "asset_pic";
    picture.mime = "image/png";
    picture.name = "logo.png";
    p.assets.put(picture.id, std::make_shared<const model::Asset>(picture));
    // The asset is written without bytes, so reading the file reports one missing-data warning.
    const std::string path = writeFile("w.pdtp", p); // the asset has no bytes, so no entry
    std::vector<std::string> log;
    auto previous = setLogSink([&](const std::string& line) { log.push_back(line); });
    session().openPath(path, SkipConfirm::No);
    setLogSink(previous);
    // The user sees only a count of warnings; the log line carries each warning's text.
    EXPECT_EQ(toasts(), std::vector<std::string>{"1 warning(s) while opening."});
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], "[pagora] open warnings\n  Missing asset data for \"logo.png\".");
}

TEST_F(DocumentSessionTest, OpenDialogCancelDoesNothingAndFiltersListOnlyPublications) {
    // A reset nextOpen answers the open dialog as cancelled: the callback gets false and no toast
    // appears.
    platform.nextOpen.reset();
    bool result = true;
    session().openWithDialog([&](bool ok) { result = ok; });
    EXPECT_FALSE(result);
    EXPECT_EQ(platform.openDialogs, 1);
    EXPECT_TRUE(toasts().empty());
    const std::vector<FileFilter> onlyPublications{FileFilter{"Pagora DTP Publication", {"pdtp"}}};
    // With no importers, the filter list holds only the native publication type.
    EXPECT_EQ(session().openFilters(), onlyPublications);
}

TEST_F(DocumentSessionTest, ImportersWidenTheFiltersAndTakeTheirFiles) {
    // The second importer repeats "pub"; the combined filter lists each extension once, native
    // first, in the order the importers give them.
    imports.importers = {{"Publisher files", {"pub"}}, {"Pictures", {"png", "pub"}}};
    std::vector<std::string> imported;
    imports.run = [&](OpenedFile file) {
        imported.push_back(file.name);
        return true;
    };
    const auto filters = session().openFilters();
    // Four filters: the combined one, the native one, then one per importer.
    ASSERT_EQ(filters.size(), 4u);
    EXPECT_EQ(filters[0], (FileFilter{"All supported files", {"pdtp", "pub", "png"}}));
    EXPECT_EQ(filters[1].name, "Pagora DTP Publication");
    EXPECT_EQ(filters[3], (FileFilter{"Pictures", {"png", "pub"}}));
    // "Old.PUB" goes to the importer's run hook despite its upper-case extension, and openFile
    // returns that hook's result.
    EXPECT_TRUE(session().openFile(OpenedFile{"Old.PUB", std::nullopt, {}, nullptr}));
    EXPECT_EQ(imported, std::vector<std::string>{"Old.PUB"});
}

TEST_F(DocumentSessionTest, TheFallbackPlatformOpensPathsThroughTheDialog) {
    // On the "web" platform openPath does not read the given path; it shows the open dialog and
    // opens whatever the dialog returns.
    platform.platformKind = "web";
    model::Publication p = model::newPublication();
    p.meta.title = "Picked";
    platform.nextOpen =
        OpenedFile{"picked.pdtp", std::nullopt, writePublicationFile(p, {}), nullptr};
    bool result = false;
    session().openPath("/somewhere/recent.pdtp", SkipConfirm::Yes, [&](bool ok) { result = ok; });
    EXPECT_TRUE(result);
    EXPECT_EQ(platform.openDialogs, 1);
    EXPECT_EQ(editor.publication()->meta.title, "Picked");
}

TEST_F(DocumentSessionTest, BusyImportStopsOpening) {
    // While an import is running, opening stops before any dialog appears and shows the waiting
    // toast instead.
    imports.isRunning = [] { return true; };
    bool result = true;
    session().openWithDialog([&](bool ok) { result = ok; });
    EXPECT_FALSE(result);
    EXPECT_EQ(platform.openDialogs, 0);
    const std::vector<std::string> busy{"Please wait until the current import has finished."};
    EXPECT_EQ(toasts(), busy);
}

// ---- Unsaved changes
// -----------------------------------------------------------------------------

TEST_F(DocumentSessionTest, ConfirmationAnswersDecideWhetherTheCallerGoesOn) {
    struct Case {
        Json answer;
        std::optional<std::string> savePath; // the save dialog's answer for "save"
        bool passes;
        bool dirtyAfter;
    };
    // Each case gives the dialog's answer, the save dialog's answer, whether the caller may go on
    // and whether the publication stays dirty. Choosing Save but cancelling the save dialog counts
    // as a cancel.
    for (const Case& c : {Case{kAnswerDontSave, std::nullopt, true, true},
                          Case{kAnswerCancel, std::nullopt, false, true},
                          Case{nullptr, std::nullopt, false, true}, // dialog closed
                          Case{kAnswerSave, std::nullopt, false, true},
                          Case{kAnswerSave, temp.file("kept.pdtp"), true, false}}) {
        model::Publication flyer = model::newPublication();
        flyer.meta.title = "Flyer";
        // Each round starts from a fresh publication titled "Flyer", made dirty and with no save
        // target, so choosing Save must ask for a path.
        editor.replaceDocument(std::make_shared<const model::Publication>(flyer), {}, std::nullopt);
        makeDirty();
        answer = c.answer;
        platform.nextSavePath = c.savePath;
        ui.set([](UiState& s) { s.saveTarget.reset(); });
        std::optional<bool> passed;
        session().confirmUnsaved([&](bool ok) { passed = ok; });
        // The listener answers synchronously, so the callback has already run when confirmUnsaved
        // returns.
        ASSERT_TRUE(passed) << c.answer;
        EXPECT_EQ(*passed, c.passes) << c.answer;
        EXPECT_EQ(editor.dirty(), c.dirtyAfter) << c.answer;
    }
    const Json& props = dialogs.back();
    EXPECT_EQ(props["title"], "Save changes?");
    // The body quotes the display name, which is the title "Flyer!" after makeDirty.
    EXPECT_EQ(props["body"], "Do you want to save the changes you made to “Flyer!”?");
    EXPECT_EQ(props["hint"], "Your changes will be lost if you don't save them.");
    EXPECT_EQ(props["buttons"][0]["label"], "Don't Save");
    EXPECT_EQ(props["buttons"][1]["label"], "Cancel");
    EXPECT_EQ(props["buttons"][2]["label"], "Save");
}

TEST_F(DocumentSessionTest, CancellingTheConfirmationKeepsTheDirtyPublication) {
    const std::string path = writeFile("other.pdtp", model::newPublication());
    makeDirty();
    const model::PublicationPtr before = editor.publication();
    answer = kAnswerCancel;
    // Cancelling the dialog leaves the same publication pointer in place.
    session().openPath(path, SkipConfirm::No);
    EXPECT_EQ(editor.publication(), before);
    // Files handed over at start do not ask.
    session().openPath(path, SkipConfirm::Yes);
    EXPECT_NE(editor.publication(), before);
    EXPECT_EQ(dialogs.size(), 1u);
}

TEST_F(DocumentSessionTest, NewPublicationUsesTheUnitsSettingAndForgetsTheFile) {
    // The units setting is read when a new publication is made.
    settings.update(Json{{"units", "pt"}});
    ui.set([](UiState& s) {
        s.saveTarget = SaveTarget{"a.pdtp", "/a.pdtp", nullptr};
        s.untitledName = "x";
        s.backstage = true;
    });
    bool result = false;
    model::NewPublicationOptions options;
    options.title = "Fresh";
    // A new publication also clears the save target, the untitled name and the backstage view, and
    // starts clean.
    session().newPublicationFlow(options, SkipConfirm::No, [&](bool ok) { result = ok; });
    EXPECT_TRUE(result);
    EXPECT_EQ(editor.publication()->units, "pt");
    EXPECT_EQ(editor.publication()->meta.title, "Fresh");
    EXPECT_FALSE(editor.dirty());
    EXPECT_FALSE(ui.get().saveTarget || ui.get().untitledName || ui.get().backstage);

    model::Publication templated = model::newPublication();
    templated.meta.title = "Template";
    // The overload taking a whole publication uses it as given, here as a template.
    session().newPublicationFlow(templated, SkipConfirm::Yes);
    EXPECT_EQ(editor.publication()->meta.title, "Template");
}

// ---- Fonts
// ---------------------------------------------------------------------------------------

std::vector<model::AssetPtr> fontAssets(const model::Publication& p) {
    // Collects the font assets of a publication in the order its asset map yields them.
    std::vector<model::AssetPtr> fonts;
    for (const auto& [id, asset] : p.assets) {
        if (asset->kind == model::AssetKind::Font) fonts.push_back(asset);
    }
    return fonts;
}

TEST_F(DocumentSessionTest, EmbeddingAddsOneAssetPerInstalledFaceOnlyOnce) {
    registry.registerFont(fontBytes("Installed Serif", 400), text::FaceSource::System);
    registry.registerFont(fontBytes("Installed Serif", 700), text::FaceSource::System);
    // This face is padded to 40 MiB; it is in use but does not get embedded.
    registry.registerFont(fontBytes("Huge Script", 400, 40 * 1024 * 1024),
                          text::FaceSource::System);
    const auto publication =
        std::make_shared<const model::Publication>(publicationUsing({{"Installed Serif", 400},
                                                                     {"Installed Serif", 700},
                                                                     {"Installed Serif", 400},
                                                                     {"Noto Sans", 400},
                                                                     {"Huge Script", 400}}));

    // Of the five runs, only the two installed Serif faces are embedded: the repeated 400 adds
    // nothing, Noto Sans is bundled and Huge Script is left out. Each asset is named after its
    // family without spaces plus its weight, gets a "font_" id and records its byte length.
    const EmbeddedPublication first = embedInstalledFonts(publication, {}, registry);
    const auto fonts = fontAssets(*first.publication);
    ASSERT_EQ(fonts.size(), 2u);
    EXPECT_EQ(fonts[0]->name, "InstalledSerif-400");
    EXPECT_EQ(fonts[1]->name, "InstalledSerif-700");
    EXPECT_EQ(fonts[0]->mime, "font/ttf");
    EXPECT_EQ(fonts[0]->id.rfind("font_", 0), 0u);
    ASSERT_TRUE(first.assets.contains(fonts[0]->id));
    EXPECT_EQ(fonts[0]->byteLength, double(first.assets.at(fonts[0]->id)->size()));
    EXPECT_TRUE(fontAssets(*publication).empty()); // the input is not changed

    // Embedding again with the result's own assets finds nothing new and returns the same
    // publication pointer.
    const EmbeddedPublication again =
        embedInstalledFonts(first.publication, first.assets, registry);
    EXPECT_EQ(again.publication, first.publication);

    // Without installed faces in use nothing is copied.
    const auto plain =
        std::make_shared<const model::Publication>(publicationUsing({{"Noto Sans", 400}}));
    // The same pointer comes back when nothing is to be embedded.
    EXPECT_EQ(embedInstalledFonts(plain, {}, registry).publication, plain);
}

TEST_F(DocumentSessionTest, SaveEmbedsInstalledFontsIntoTheFileOnlyAndOpenRegistersThem) {
    registry.registerFont(fontBytes("Installed Serif"), text::FaceSource::System);
    editor.replaceDocument(
        std::make_shared<const model::Publication>(publicationUsing({{"Installed Serif", 400}})),
        {}, std::nullopt);
    const std::string path = temp.file("fonts.pdtp");
    platform.nextSavePath = path;
    // The saved file carries the embedded font, while the publication in the editor has no font
    // asset.
    ASSERT_TRUE(session().saveFlow());
    EXPECT_TRUE(fontAssets(*editor.publication()).empty());
    const auto written = readPublicationFile(platform.readFile(path));
    ASSERT_EQ(fontAssets(written.publication).size(), 1u);

    // With embedFonts off, save-as writes no font assets.
    settings.update(Json{{"embedFonts", false}});
    platform.nextSavePath = temp.file("plain.pdtp");
    ASSERT_TRUE(session().saveFlow(SaveMode::SaveAs));
    EXPECT_TRUE(
        fontAssets(readPublicationFile(platform.readFile(temp.file("plain.pdtp"))).publication)
            .empty());

    // Another run without the installed font: opening registers the embedded copy.
    text::HbFontRegistry fresh;
    fresh.registerFont(fontBytes("Noto Sans"), text::FaceSource::Bundled);
    // A registry that has never seen the installed font picks it up from the file's assets, and
    // matching the family finds it with source Document.
    registerEmbeddedFonts(written.publication, written.assets, fresh);
    EXPECT_TRUE(fresh.hasFamily("Installed Serif"));
    EXPECT_EQ(fresh.match("Installed Serif", 400, model::FontStyle::Normal).source,
              text::FaceSource::Document);
}

TEST_F(DocumentSessionTest, EmbeddedFontsThatFailToRegisterAreLoggedAndSkipped) {
    model::Publication p = model::newPublication();
    model::Asset font;
    font.id = "font_broken";
    font.kind = model::AssetKind::Font;
    font.mime = "font/ttf";
    font.name = "Broken-Regular";
    p.assets.put(font.id, std::make_shared<const model::Asset>(font));
    // Three bytes that are not a font: registering them fails, the failure is logged under the
    // asset's name, and openFile still returns true.
    AssetStore assets{{font.id, std::make_shared<const Bytes>(Bytes{1, 2, 3})}};
    std::vector<std::string> log;
    auto previous = setLogSink([&](const std::string& line) { log.push_back(line); });
    EXPECT_TRUE(session().openFile(
        OpenedFile{"b.pdtp", std::nullopt, writePublicationFile(p, assets), nullptr}));
    setLogSink(previous);
    EXPECT_EQ(log,
              std::vector<std::string>{"[pagora] embedded font Broken-Regular failed to register"});
}

// Only the path and family are set, which is all the listing and lookups here use.
InstalledFont installedFace(const std::string& path, const std::string& family) {
    InstalledFont font;
    font.path = path;
    font.family = family;
    return font;
}

TEST_F(DocumentSessionTest, StartupFilesWaitForTheInstalledFontListing) {
    // The test platform holds back the installed-font listing until finishFontListing is called.
    platform.holdFontListing = true;
    platform.installed = {installedFace("/fonts/Corp.ttf", "Corp Sans")};
    platform.installedBytes["/fonts/Corp.ttf"] = fontBytes("Corp Sans");
    installed->listInstalledFonts();
    const std::string path = writeFile("corp.pdtp", publicationUsing({{"Corp Sans", 400}}));
    bool handedOver = false;
    // Startup files wait for the listing: the file is not opened and the callback does not run
    // until it finishes. Then the installed family is registered, fontsChanged fires once and no
    // substitution toast appears.
    session().openStartupFiles({path}, [&] { handedOver = true; });
    EXPECT_FALSE(ui.get().saveTarget); // still waiting for the listing
    EXPECT_FALSE(handedOver);
    platform.finishFontListing();
    EXPECT_TRUE(handedOver);
    ASSERT_TRUE(ui.get().saveTarget);
    EXPECT_EQ(ui.get().saveTarget->path, path);
    EXPECT_TRUE(registry.hasFamily("Corp Sans"));
    EXPECT_EQ(fontsChanged, 1);
    EXPECT_TRUE(toasts().empty()) << toasts()[0];
}

TEST_F(DocumentSessionTest, NoStartupFilesAreHandedOverAtOnce) {
    platform.holdFontListing = true;
    installed->listInstalledFonts();
    bool handedOver = false;
    // With no files, the callback runs at once even while the listing is held back.
    session().openStartupFiles({}, [&] { handedOver = true; });
    EXPECT_TRUE(handedOver);
}

TEST_F(DocumentSessionTest, WithoutAListingAnInstalledFamilyIsReportedAsSubstituted) {
    // No listing was started, so "Corp Sans" is unknown and opening shows a substitution toast
    // with the replacement family after the arrow. The substitution record is tied to the opened
    // publication's id.
    const std::string path = writeFile("corp.pdtp", publicationUsing({{"Corp Sans", 400}}));
    session().openStartupFiles({path});
    EXPECT_EQ(fontsChanged, 0);
    ASSERT_EQ(ui.get().toasts.size(), 1u);
    EXPECT_EQ(ui.get().toasts[0].text.rfind("Fonts substituted: Corp Sans → ", 0), 0u)
        << ui.get().toasts[0].text;
    EXPECT_EQ(installed->substitutions().get().docId, editor.publication()->id);
}

TEST_F(DocumentSessionTest, InstalledFamiliesAreListedOnceSortedWithoutKnownOnes) {
    // A family with two files appears once, names sort without regard to case, and the bundled
    // Noto Sans is left out.
    platform.installed = {installedFace("/f/z.ttf", "zeta"), installedFace("/f/a.ttf", "Alpha"),
                          installedFace("/f/a2.ttf", "Alpha"),
                          installedFace("/f/n.ttf", "Noto Sans"),
                          installedFace("/f/b.ttf", "beta")};
    installed->listInstalledFonts("en");
    EXPECT_EQ(installed->families().get().system,
              (std::vector<std::string>{"Alpha", "beta", "zeta"}));
}

TEST_F(DocumentSessionTest, BrokenInstalledFilesAreLoggedAndNotRetried) {
    platform.installed = {installedFace("/f/bad.ttf", "Bad Face")};
    // Bytes that are not a font file.
    platform.installedBytes["/f/bad.ttf"] = Bytes{0, 1, 0, 0};
    installed->listInstalledFonts();
    std::vector<std::string> log;
    auto previous = setLogSink([&](const std::string& line) { log.push_back(line); });
    // The first attempt fails and logs the path; the second fails without loading the file again,
    // so there is only one log line.
    EXPECT_FALSE(installed->ensureInstalledFamily("Bad Face"));
    EXPECT_FALSE(installed->ensureInstalledFamily("Bad Face"));
    setLogSink(previous);
    EXPECT_EQ(log, std::vector<std::string>{"[pagora] failed to load system font /f/bad.ttf"});
}

} // namespace
