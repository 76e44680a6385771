// Long-lived application services: settings, the interface store, notifications and the language
// watcher, all driven by a manual clock.
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/Editor.h"
#include "core/LanguageWatcher.h"
#include "core/Log.h"
#include "core/Notifications.h"
#include "core/Settings.h"
#include "core/UiState.h"
#include "model/NewPublication.h"
#include "model/NewRecords.h"

using namespace pagora;
using namespace pagora::core;
using model::Json;

namespace {

// ---- Settings ----------------------------------------------------------------------------------

TEST(Settings, StoredDarkThemeKeepsEveryOtherDefault) {
    // Only the theme is stored, so the parsed record must equal a default Settings with just the
    // theme changed; every other member stays at its default.
    const Settings read = parseSettings(R"({"theme":"dark"})");
    Settings expected;
    expected.theme = "dark";
    EXPECT_EQ(read, expected);
}

TEST(Settings, UnreadableStoredTextGivesDefaults) {
    // None of these inputs is a complete JSON object (plain text, an array, an empty string, a
    // cut-off object), and each must give all defaults rather than a partial record.
    for (const char* stored : {"not json", "[1,2]", "", "{\"theme\":"}) {
        EXPECT_EQ(parseSettings(stored), Settings{}) << stored;
    }
    // std::nullopt stands for nothing stored at all.
    EXPECT_EQ(parseSettings(std::nullopt), Settings{});
    // A text one byte longer than kMaxSettingsBytes must also give defaults.
    EXPECT_EQ(parseSettings(std::string(kMaxSettingsBytes + 1, ' ')), Settings{});
}

TEST(Settings, MembersOfTheWrongKindKeepThePreviousValue) {
    // The base differs from the defaults in units, so the checks below can tell keeping the
    // previous value apart from falling back to the default.
    Settings base;
    base.units = "pt";
    // Each member is of the wrong kind or out of range except snapTolerance, ribbonCollapsed and
    // measurementPos: an unknown theme, an unknown unit, a string for a boolean, a negative nudge
    // and an unknown anchor.
    const Settings merged =
        mergeSettings(base, Json::parse(R"({"theme":"purple","units":"furlong","embedFonts":"yes",
                            "nudgeNormal":-1,"snapTolerance":12,"anchor":"zz",
                            "ribbonCollapsed":true,"measurementPos":{"x":4,"y":5}})"));
    EXPECT_EQ(merged.theme, "system");
    // Units come from the base record ("pt"), not from the Settings default, so merging starts
    // from the record passed in.
    EXPECT_EQ(merged.units, "pt");
    EXPECT_TRUE(merged.embedFonts);
    // The -1 is refused, so nudgeNormal keeps the base value of 1.
    EXPECT_EQ(merged.nudgeNormal, 1);
    EXPECT_EQ(merged.snapTolerance, 12);
    EXPECT_EQ(merged.anchor, "tl");
    EXPECT_TRUE(merged.ribbonCollapsed);
    // measurementPos is kept as the JSON object it was given.
    EXPECT_EQ(merged.measurementPos, Json::parse(R"({"x":4,"y":5})"));
}

TEST(Settings, UpdateMergesWritesTheWholeRecordAndKeepsUnknownMembers) {
    // The loader and saver lambdas share `stored` as the persistent store, which starts with a
    // member that Settings does not know.
    std::optional<std::string> stored = R"({"units":"mm","futureOption":[1,2]})";
    int notified = 0;
    UserSettings settings([&] { return stored; }, [&](const std::string& text) { stored = text; });
    settings.onChange([&](const Settings& now) {
        ++notified;
        EXPECT_EQ(now.theme, "light");
    });
    // Update merges the partial JSON into the current record, writes it and calls the listener
    // exactly once with the new record.
    settings.update(Json::parse(R"({"theme":"light"})"));
    EXPECT_EQ(notified, 1);
    const Json written = Json::parse(*stored);
    EXPECT_EQ(written["theme"], "light");
    EXPECT_EQ(written["units"], "mm");
    // The unknown member survives the rewrite unchanged.
    EXPECT_EQ(written["futureOption"], Json::parse("[1,2]"));
    // The written record holds every Settings member plus the one unknown member, so its size is
    // one more than that of the default record's JSON.
    EXPECT_EQ(written.size(), toJson(Settings{}).size() + 1);
    // A second service reading the same store sees the update.
    UserSettings again([&] { return stored; }, nullptr);
    EXPECT_EQ(again.current().theme, "light");
}

TEST(Settings, FailingStoreStillAppliesTheUpdateForThisRun) {
    // Both the loader and the saver throw; construction must still give defaults, and an update
    // must still take effect in memory.
    UserSettings settings([]() -> std::optional<std::string> { throw std::runtime_error("gone"); },
                          [](const std::string&) { throw std::runtime_error("full"); });
    EXPECT_EQ(settings.current(), Settings{});
    settings.update(Json::parse(R"({"ribbonCollapsed":true})"));
    EXPECT_TRUE(settings.current().ribbonCollapsed);
}

TEST(Settings, SystemThemeFollowsThePlatformPreference) {
    // Only "system" depends on the platform's dark flag; an explicit theme ignores it.
    EXPECT_EQ(resolveTheme("system", true), "dark");
    EXPECT_EQ(resolveTheme("system", false), "light");
    EXPECT_EQ(resolveTheme("light", true), "light");
    EXPECT_EQ(resolveTheme("dark", false), "dark");
}

// ---- Interface store and dialogs ---------------------------------------------------------------

TEST(UiStore, ListenersRunInRegistrationOrderAndUnsubscribeStops) {
    UiStore ui;
    std::vector<std::string> calls;
    // Subscribe returns a callable that unsubscribes that listener.
    auto first = ui.subscribe([&](const UiState&) { calls.push_back("first"); });
    auto second = ui.subscribe([&](const UiState& state) { calls.push_back(state.ribbonTab); });
    ui.set([](UiState& state) { state.ribbonTab = "insert"; });
    // Calling the unsubscriber twice is harmless; after the first call the first listener is not
    // called again, so "first" appears only once below.
    first();
    first();
    ui.set([](UiState& state) { state.ribbonTab = "view"; });
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "insert", "view"}));
}

TEST(UiStore, InitialValues) {
    UiStore ui;
    const UiState& s = ui.get();
    EXPECT_EQ(s.ribbonTab, "home");
    EXPECT_EQ(s.backstagePage, "new");
    // None of these flags or optionals is set on a fresh store.
    EXPECT_FALSE(s.backstage || s.palette || s.dialog || s.busy || s.saveTarget);
    ASSERT_TRUE(s.boot);
    // The boot state starts out equal to BootState{"Loading…", 0, std::nullopt}.
    EXPECT_EQ(*s.boot, (BootState{"Loading…", 0, std::nullopt}));
}

TEST(UiStore, ANewDialogAnswersTheOpenOneWithNullAndClosesThePalette) {
    UiStore ui;
    std::vector<Json> results;
    ui.set([](UiState& state) { state.palette = true; });
    // Opening a dialog also closes the palette.
    ui.showDialog("first", Json::object(), [&](const Json& r) { results.push_back(r); });
    EXPECT_FALSE(ui.get().palette);
    // The second dialog replaces the first, whose callback is answered with JSON null.
    ui.showDialog("second", Json::object(), [&](const Json& r) { results.push_back(r); });
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].is_null());
    EXPECT_EQ(ui.get().dialog->id, "second");
    // closeDialog hands its value to the open dialog's callback and clears the dialog.
    ui.closeDialog("ok");
    EXPECT_FALSE(ui.get().dialog);
    EXPECT_EQ(results.back(), "ok");
    ui.closeDialog("again"); // no dialog: nothing happens
    EXPECT_EQ(results.size(), 2u);
}

// ---- Notifications ------------------------------------------------------------------------------

std::vector<std::string> toastTexts(const UiStore& ui) {
    // Texts in the store's order, oldest first.
    std::vector<std::string> texts;
    for (const Toast& toast : ui.get().toasts)
        texts.push_back(toast.text);
    return texts;
}

TEST(Notifications, AFifthToastDropsTheOldestAndARepeatedTextKeepsOnlyTheNewer) {
    UiStore ui;
    ManualScheduler clock;
    Notifier notifier(ui, clock);
    // With a limit of four toasts, the fifth notify drops "a".
    for (const char* text : {"a", "b", "c", "d", "e"})
        notifier.notify(text);
    EXPECT_EQ(toastTexts(ui), (std::vector<std::string>{"b", "c", "d", "e"}));
    // Repeating "c" removes the older "c" and appends a new toast at the end, with a new id and
    // the given kind.
    const auto id = notifier.notify("c", ToastKind::Warning);
    EXPECT_EQ(toastTexts(ui), (std::vector<std::string>{"b", "d", "e", "c"}));
    EXPECT_EQ(ui.get().toasts.back().id, id);
    EXPECT_EQ(ui.get().toasts.back().kind, ToastKind::Warning);
}

TEST(Notifications, ToastsExpireAfterTheirKindsDuration) {
    struct Case {
        ToastKind kind;
        std::optional<Milliseconds> duration;
        int expectedMs;
    };
    // Info and Success default to 3500 ms and Error to 7000 ms; Warning is given an explicit
    // duration, which takes the place of its kind's default.
    for (const Case& c :
         {Case{ToastKind::Info, std::nullopt, 3500}, Case{ToastKind::Success, std::nullopt, 3500},
          Case{ToastKind::Error, std::nullopt, 7000},
          Case{ToastKind::Warning, Milliseconds(7000), 7000}}) {
        // Each case gets its own store, clock and notifier, so no timer from an earlier case can
        // fire here.
        UiStore ui;
        ManualScheduler clock;
        Notifier notifier(ui, clock);
        notifier.notify("text", c.kind, c.duration);
        // One millisecond before the duration the toast is still shown; exactly at the duration it
        // is gone.
        clock.advance(Milliseconds(c.expectedMs - 1));
        EXPECT_EQ(ui.get().toasts.size(), 1u) << toastKindName(c.kind);
        clock.advance(Milliseconds(1));
        EXPECT_TRUE(ui.get().toasts.empty()) << toastKindName(c.kind);
    }
}

TEST(Notifications, AReplacedToastsTimerDoesNotRemoveItsSuccessor) {
    UiStore ui;
    ManualScheduler clock;
    Notifier notifier(ui, clock);
    notifier.notify("same");
    clock.advance(Milliseconds(3000));
    // The repeat at 3000 ms replaces the first toast and starts a new 3500 ms timer, due at 6500
    // ms; the first timer is still due at 3500 ms.
    notifier.notify("same");
    clock.advance(Milliseconds(1000)); // the first toast's time is up, the second's is not
    EXPECT_EQ(toastTexts(ui), std::vector<std::string>{"same"});
    // At 6500 ms in total the second toast's own duration has passed.
    clock.advance(Milliseconds(2500));
    EXPECT_TRUE(ui.get().toasts.empty());
}

// ---- Language watcher ---------------------------------------------------------------------------

model::NewPublicationOptions withLocale(const std::string& locale) {
    // Only the locale is set; the other options keep their defaults.
    model::NewPublicationOptions options;
    options.locale = locale;
    return options;
}

void setRunLanguage(Editor& editor, const std::string& lang) {
    // Each call is one editor step that puts story_lang anew, with one paragraph whose first run
    // carries the given lang, so even a repeated language counts as a change.
    editor.apply("Language", [&](model::Publication& p) {
        model::Story story = model::newStory(u"shalom", std::nullopt, "story_lang");
        model::Paragraph paragraph = *story.paragraphs[0];
        paragraph.runs[0].props["lang"] = lang;
        story.paragraphs =
            model::ParagraphList({std::make_shared<const model::Paragraph>(paragraph)});
        p.stories.put(story.id, std::make_shared<const model::Story>(story));
    });
}

TEST(LanguageWatcher, DocumentLanguagesCollectMetaStylesAndRuns) {
    model::Publication p = model::newPublication(withLocale("en-US"));
    model::CharacterStyle style;
    style.id = "cs_fr";
    style.chars["lang"] = "fr";
    p.characterStyles.put(style.id, std::make_shared<const model::CharacterStyle>(style));
    model::Story story = model::newStory(u"x", std::nullopt, "story_x");
    model::Paragraph paragraph = *story.paragraphs[0];
    paragraph.runs[0].props["lang"] = "he";
    // The second run is a copy of the first and then gets an empty lang.
    paragraph.runs.push_back(paragraph.runs[0]);
    paragraph.runs.back().props["lang"] = ""; // empty overrides do not count
    story.paragraphs = model::ParagraphList({std::make_shared<const model::Paragraph>(paragraph)});
    p.stories.put(story.id, std::make_shared<const model::Story>(story));
    // The languages are collected from meta.lang, character styles' lang and run props, as the
    // checks below require.
    const auto languages = documentLanguages(p);
    EXPECT_TRUE(languages.contains("fr"));
    EXPECT_TRUE(languages.contains("he"));
    EXPECT_TRUE(languages.contains(p.meta.lang));
    EXPECT_FALSE(languages.contains(""));
}

TEST(LanguageWatcher, ANewLanguageIsPreparedOnce120msAfterTheChange) {
    ManualScheduler clock;
    Editor editor(
        std::make_shared<const model::Publication>(model::newPublication(withLocale("en-GB"))));
    std::vector<std::vector<std::string>> prepared;
    LanguageWatcher watcher(editor, clock,
                            [&](const model::Publication&, const std::vector<std::string>& langs,
                                std::function<void(std::optional<std::string>)> done) {
                                prepared.push_back(langs);
                                // done with no error reports success.
                                done(std::nullopt);
                            });
    // Once constructed, the watcher prepares the document's languages after 120 ms; here that is
    // meta.lang alone.
    clock.advance(Milliseconds(120));
    ASSERT_EQ(prepared.size(), 1u);
    EXPECT_EQ(prepared[0], std::vector<std::string>{editor.publication()->meta.lang});

    int invalidations = 0;
    const auto layoutBefore = editor.layout();
    // Counts every editor notification from here on.
    editor.subscribe([&] { ++invalidations; });
    setRunLanguage(editor, "he");
    // This is 60 ms into the 120 ms wait.
    clock.advance(Milliseconds(60));
    setRunLanguage(editor, "he"); // a second change within the window restarts the wait
    const int afterEdits = invalidations;
    // 119 ms after the last edit nothing has run; at 120 ms only "he" is handed over, because
    // meta.lang was already prepared.
    clock.advance(Milliseconds(119));
    EXPECT_EQ(prepared.size(), 1u);
    clock.advance(Milliseconds(1));
    ASSERT_EQ(prepared.size(), 2u);
    EXPECT_EQ(prepared[1], std::vector<std::string>{"he"});
    // A successful preparation triggers exactly one further editor notification and gives a layout
    // different from the one before the edits.
    EXPECT_EQ(invalidations - afterEdits, 1);
    EXPECT_NE(editor.layout(), layoutBefore);

    // Already prepared: later edits hand nothing over again.
    setRunLanguage(editor, "he");
    clock.advance(Milliseconds(500));
    EXPECT_EQ(prepared.size(), 2u);
}

TEST(LanguageWatcher, PreparationFailuresAreLoggedAndNotRetried) {
    ManualScheduler clock;
    Editor editor(std::make_shared<const model::Publication>(model::newPublication()));
    std::vector<std::string> log;
    // setLogSink returns the sink it replaces, which is restored below.
    auto previous = setLogSink([&](const std::string& line) { log.push_back(line); });
    int calls = 0;
    {
        // The block destroys the watcher before the previous log sink is restored.
        LanguageWatcher watcher(editor, clock,
                                [&](const model::Publication&, const std::vector<std::string>&,
                                    std::function<void(std::optional<std::string>)> done) {
                                    ++calls;
                                    // An error string passed to done marks the preparation as
                                    // failed.
                                    done("xx: broken");
                                });
        clock.advance(Milliseconds(120));
        // The edit brings back the language whose preparation failed, and it is not tried again:
        // calls stays at 1.
        setRunLanguage(editor, editor.publication()->meta.lang);
        clock.advance(Milliseconds(120));
    }
    setLogSink(previous);
    EXPECT_EQ(calls, 1);
    ASSERT_EQ(log.size(), 1u);
    // The failure is logged once, as "[pagora] engine.prepare failed: " followed by the preparer's
    // error text.
    EXPECT_EQ(log[0], "[pagora] engine.prepare failed: xx: broken");
}

TEST(LanguageWatcher, HyphenationPreparerLoadsPatternsAndAnswersThroughTheScheduler) {
    ManualScheduler clock;
    LanguagePreparer prepare = hyphenationPreparer(clock);
    std::optional<std::optional<std::string>> outcome;
    prepare(model::newPublication(), {"de"},
            [&](std::optional<std::string> error) { outcome = std::move(error); });
    // The patterns load on a worker thread; the answer comes from a scheduled poll.
    for (int i = 0; i < 2000 && !outcome; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        clock.advance(Milliseconds(15));
    }
    ASSERT_TRUE(outcome);
    // An empty inner optional means success; otherwise its message is printed.
    EXPECT_FALSE(*outcome) << **outcome;
}

} // namespace
