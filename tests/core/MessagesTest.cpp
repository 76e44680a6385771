/*
 * Tests the shipped interface message catalogues and the Messages lookup built on them. Helpers
 * read the raw catalogue files straight from defaultMessagesFolder, so they see the file's own key
 * order and values next to what the loader keeps. The kFamilies table expands through keysOf into
 * the expected English key order, and familyOf maps each actual key back to a family for
 * per-family counts. Other tests cover exact texts, punctuation, the language table, Arabic keys
 * and placeholders, key-by-key fallback, placeholder filling, damaged files in a private temporary
 * folder, and language-change listeners.
 */
#include "core/Messages.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "model/Json.h"

namespace pagora::core {
namespace {

namespace fs = std::filesystem;

std::string readText(const fs::path& path) {
    // Binary mode keeps the bytes exactly as stored, with no newline translation, so the JSON
    // parser sees what was shipped.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Parses one shipped catalogue without going through Messages. The tests that walk items() or take
// begin() rely on this Json keeping the file's key order.
model::Json shippedCatalogue(const std::string& id) {
    return model::parseJson(readText(defaultMessagesFolder() / (id + ".json")));
}

// Collects each distinct placeholder, written as braces around one or more ASCII letters, digits
// or underscores. For example, "Page {n} of {m}" yields {m} and {n}, while "{ n }" and "{n-1}"
// yield nothing. Because the result is a set, a placeholder used twice counts once.
std::set<std::string> placeholdersOf(const std::string& text) {
    // Static, so the pattern is compiled only once for all the calls.
    static const std::regex placeholder(R"(\{[A-Za-z0-9_]+\})");
    std::set<std::string> found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), placeholder);
         it != std::sregex_iterator(); ++it) {
        found.insert(it->str());
    }
    return found;
}

// The English keys by family, in catalogue order: the family prefix, its key count and the rest
// of each key after the prefix and a full stop.
struct Family {
    // Can itself hold a full stop, as in "dlg.new". The generated keys then carry every part of
    // it.
    const char* prefix;
    // Checked against the number of entries keysOf actually produces, so a miscount in the table
    // fails on its own line.
    std::size_t count;
    // Comma-separated key tails in catalogue order. A tail may hold further full stops, such as
    // "autofit.none".
    const char* rest;
};

// Rows are in catalogue order, and their counts add up to the 418 keys checked below.
const Family kFamilies[] = {
    {"app", 7, "name, loading, loadingEngine, loadingFonts, loadingPlugins, ready, untitled"},
    {"menu", 20,
     "file, edit, view, insert, format, arrange, page, tools, help, openRecent, clearRecent, "
     "export, align, order, rotate, text, paragraph, shapes, plugins, noRecent"},
    {"tab", 11,
     "file, home, insert, pageDesign, arrange, view, textBox, picture, shape, table, contextual"},
    {"group", 40,
     "clipboard, font, paragraph, styles, arrange, objects, text, illustrations, tables, pages, "
     "headerFooter, template, pageSetup, layout, masters, schemes, align, order, rotate, group, "
     "wrap, show, zoom, layoutView, columns, alignment, margins, autofit, linking, pictureFit, "
     "clip, fillStroke, arrows, rowsCols, merge, size, tools, editing, plugins, window"},
    {"ui", 26,
     "fontFamily, fontSize, fontColor, highlight, paste, cut, copy, mixed, none, ok, cancel, "
     "apply, close, create, delete, add, edit, rename, save, dontSave, search, more, reset, new, "
     "duplicate, default"},
    {"panel", 32,
     "pages, masters, format, styles, swatches, noSelection, noSelectionHint, position, fill, "
     "stroke, opacity, wrap, textFrame, character, paragraph, picture, shape, table, document, "
     "page, collapse, expand, addPage, master, noMaster, paragraphStyles, characterStyles, "
     "newFromSelection, linked, prevFrame, nextFrame, frameOf"},
    {"prop", 100,
     "x, y, width, height, rotation, opacity, columns, gutter, insets, top, bottom, left, right, "
     "inside, outside, verticalAlign, autofit, autofit.none, autofit.shrink, autofit.grow, "
     "wrapMode, wrap.none, wrap.box, wrap.contour, wrap.jump, wrapOffset, fillType, fill.none, "
     "fill.solid, fill.linear, fill.radial, angle, color, strokeWidth, dash, join, cap, "
     "arrowStart, arrowEnd, cornerRadius, sides, points, innerRatio, weight, style, size, "
     "tracking, scale, baselineShift, caps, position, lang, kerning, ligatures, align, direction, "
     "indentStart, indentEnd, firstLine, spaceBefore, spaceAfter, lineSpacing, "
     "lineSpacing.multiple, lineSpacing.exact, lineSpacing.atLeast, hyphenate, keepWithNext, "
     "keepTogether, widows, orphans, composer, composer.greedy, composer.optimal, dropCap, "
     "dropLines, dropChars, list, list.none, list.bullet, list.number, tabs, fit, fit.fill, "
     "fit.fit, fit.stretch, fit.center, fit.none, clip, name, locked, hidden, rows, cols, "
     "headerRows, basedOn, nextStyle, ignoreWrap, alignBaseline, altText, altTextHint"},
    {"status", 15,
     "page, master, zoom, fitPage, fitWidth, units, overflow, saved, unsaved, cursor, prevPage, "
     "nextPage, selection, fontsSubstituted, fontsSubstitutedTitle"},
    {"dlg.new", 16,
     "title, blank, templates, searchSizes, orientation, portrait, landscape, custom, pages, "
     "facing, margins, columns, preview, create, size, recent"},
    {"dlg.setup", 6, "title, scale, bleed, baseline, baselineStart, baselineIncrement"},
    {"dlg.paragraph", 1, "title"},
    {"dlg.font", 3, "title, sample, effects"},
    {"dlg.tabs", 8, "title, position, alignment, leader, default, set, clear, clearAll"},
    {"dlg.table", 1, "title"},
    {"dlg.find", 11,
     "title, find, replace, matchCase, wholeWord, findNext, replaceOne, replaceAll, notFound, "
     "replaced, matches"},
    {"dlg.goto", 2, "title, page"},
    {"dlg.props", 7, "title, docTitle, author, lang, created, modified, stats"},
    {"dlg.export", 9,
     "title, range, all, current, rangeCustom, rangeHint, bleed, cropMarks, export"},
    {"dlg.png", 2, "title, dpi"},
    {"dlg.prefs", 10,
     "title, theme, theme.system, theme.light, theme.dark, units, language, embedFonts, "
     "systemFonts, restart"},
    {"dlg.about", 4, "title, version, body, fonts"},
    {"dlg.confirm", 3, "unsaved.title, unsaved.body, unsaved.hint"},
    {"dlg.importReport", 11,
     "title, dropped, approx, info, pages, docWide, goToPage, times, copy, hint, empty"},
    {"dlg.error", 1, "title"},
    {"dlg.shapes", 1, "title"},
    {"dlg.styleEdit", 2, "title, newTitle"},
    {"backstage", 22,
     "new, open, save, saveAs, export, print, info, close, recent, browse, exportPdf, "
     "exportPdfHint, exportSvg, exportSvgHint, exportPng, exportPngHint, printHint, featured, "
     "blankSizes, moreSizes, back, importReport"},
    {"palette", 3, "placeholder, empty, title"},
    {"toast", 22,
     "saved, exported, openFailed, importFailed, noImporter, warnings, imported, importedOne, "
     "pubFormat, reportCopied, copyFailed, pubNotPub, pubTooOld, pubDamaged, importCancelled, "
     "importTimeout, importCrashed, busy, dropOneDocument, exportUnavailable, fontsMissing, "
     "fontsSubstituted"},
    {"busy", 3, "importing, cancel, layout"},
    {"filter", 1, "allSupported"},
    {"report", 3, "textOverflow, fontSubstituted, inlineOverset"},
    {"placeholder", 2, "canvas, canvasHint"},
    {"template", 13,
     "flyer, brochure, newsletter, businessCards, greetingCard, poster, blank, flyer.desc, "
     "brochure.desc, newsletter.desc, businessCards.desc, greetingCard.desc, poster.desc"},
};

// Splits rest at each comma and strips the leading spaces, then joins the prefix and the tail with
// a full stop. For example, {"dlg.png", 2, "title, dpi"} gives "dlg.png.title" and "dlg.png.dpi".
// Only leading spaces are removed.
std::vector<std::string> keysOf(const Family& family) {
    std::vector<std::string> keys;
    std::istringstream rest(family.rest);
    std::string item;
    while (std::getline(rest, item, ',')) {
        // For an item made only of spaces, find_first_not_of returns npos, and the erase then
        // empties the item.
        item.erase(0, item.find_first_not_of(' '));
        keys.push_back(std::string(family.prefix) + "." + item);
    }
    return keys;
}

// The family a key belongs to: its first part, or its first two parts for dialogs.
std::string familyOf(const std::string& key) {
    // With no full stop, first is npos: the compare below covers the whole key, and the final
    // substr returns the whole key.
    const std::size_t first = key.find('.');
    // For "dlg.confirm.unsaved.title", first is 3 and the prefix matches, so the second full stop
    // at 11 gives "dlg.confirm". "prop.autofit.none" gives "prop", and "dlgx.a" does not match
    // because compare takes "dlgx".
    if (key.compare(0, first, "dlg") == 0) {
        return key.substr(0, key.find('.', first + 1));
    }
    return key.substr(0, first);
}

TEST(MessagesEnglishCatalogue, HoldsExactlyTheListedKeysInOrder) {
    const model::Json english = shippedCatalogue("en");
    ASSERT_TRUE(english.is_object());

    std::vector<std::string> expected;
    std::size_t total = 0;
    // Builds the full expected key list in order, and sums the per-family counts to cross-check
    // the table itself.
    for (const Family& family : kFamilies) {
        const std::vector<std::string> keys = keysOf(family);
        EXPECT_EQ(keys.size(), family.count) << family.prefix;
        expected.insert(expected.end(), keys.begin(), keys.end());
        total += family.count;
    }
    EXPECT_EQ(total, 418u);

    std::vector<std::string> actual;
    std::map<std::string, std::size_t> perFamily;
    // Walks the file in its stored order, so the comparison below catches reordered keys as well
    // as missing or extra ones.
    for (const auto& [key, value] : english.items()) {
        actual.push_back(key);
        ++perFamily[familyOf(key)];
        EXPECT_TRUE(value.is_string()) << key;
        // The is_string guard keeps get from running on a non-string value, which is already
        // reported on the line above.
        EXPECT_FALSE(value.is_string() && value.get<std::string>().empty()) << key;
    }
    EXPECT_EQ(actual, expected);
    EXPECT_EQ(actual.size(), 418u);
    // Uses operator[], so a family with no keys reads as zero and fails here by name.
    for (const Family& family : kFamilies) {
        EXPECT_EQ(perFamily[family.prefix], family.count) << family.prefix;
    }
    // Any key whose family is not in the table adds an extra map entry and pushes the size past
    // the table's row count.
    EXPECT_EQ(perFamily.size(), std::size(kFamilies));
}

TEST(MessagesEnglishCatalogue, TellingRowsHaveTheirExactTexts) {
    // Called without parameters, message returns the stored text with its braces left unfilled, so
    // these rows compare the catalogue text exactly.
    const Messages messages = Messages::fromFolder(defaultMessagesFolder());
    const std::pair<const char*, const char*> rows[] = {
        {"app.name", "Pagora DTP"},
        {"app.loading", "Loading…"},
        {"app.loadingEngine", "Starting typesetting engine…"},
        {"app.loadingFonts", "Loading fonts ({done}/{total})…"},
        {"app.loadingPlugins", "Loading plug-ins…"},
        {"app.ready", "Ready"},
        {"app.untitled", "Untitled publication"},
        {"tab.contextual", "{name} Tools"},
        {"panel.frameOf", "Frame {n} of {m}"},
        {"status.page", "Page {n} of {m}"},
        {"status.master", "Master: {name}"},
        {"status.overflow", "{n} overflowing"},
        {"status.selection", "{n} selected"},
        {"status.saved", "Saved"},
        {"status.unsaved", "Unsaved changes"},
        {"status.fontsSubstituted", "Substituted fonts: {n}"},
        {"dlg.find.replaced", "Replaced {n} occurrence(s)."},
        {"dlg.find.matches", "{n} match(es) in {s} stor(y/ies)."},
        {"dlg.about.version", "Version {v}"},
        {"dlg.confirm.unsaved.title", "Save changes?"},
        {"dlg.confirm.unsaved.body", "Do you want to save the changes you made to “{name}”?"},
        {"dlg.confirm.unsaved.hint", "Your changes will be lost if you don't save them."},
        {"dlg.importReport.goToPage", "Go to page {n}"},
        {"dlg.importReport.times", "×{n}"},
        {"toast.saved", "Saved “{name}”"},
        {"toast.exported", "Exported “{name}”"},
        {"toast.openFailed", "Could not open “{name}”: {error}"},
        {"toast.importFailed", "Could not import “{name}”: {error}"},
        {"toast.noImporter", "No importer for “{name}”."},
        {"toast.warnings", "{n} warning(s) while opening."},
        {"toast.imported", "Imported {n} pages from “{name}”."},
        {"toast.importedOne", "Imported 1 page from “{name}”."},
        {"toast.busy", "Please wait until the current import has finished."},
        {"toast.dropOneDocument",
         "Opened “{name}”. Only one publication can be opened at a time, so the other {n} "
         "dropped file(s) were ignored."},
        {"toast.exportUnavailable", "The {what} exporter is not available yet."},
        {"toast.fontsMissing", "Some fonts failed to load: {list}"},
        {"toast.fontsSubstituted", "Fonts substituted: {list}"},
        {"busy.importing", "Importing “{name}”…"},
        {"busy.layout", "Laying out “{name}”…"},
        {"report.fontSubstituted",
         "{requested} isn't installed; {family} is used instead, so lines and pages may break "
         "differently."},
        {"filter.allSupported", "All supported files"},
        {"ui.ok", "OK"},
        {"ui.cancel", "Cancel"},
        {"ui.save", "Save"},
        {"ui.dontSave", "Don't Save"},
        // Texts that the import flow and the report dialog show word for word.
        {"toast.importCancelled", "Import of “{name}” was cancelled."},
        {"toast.pubNotPub", "“{name}” isn't a Microsoft Publisher file."},
        {"report.inlineOverset",
         "A picture that sits in overset text was put at the bottom of the last text box of its "
         "story."},
        {"dlg.importReport.empty", "Everything was imported."},
    };
    for (const auto& [key, text] : rows) {
        EXPECT_EQ(messages.message(key), text) << key;
    }
}

// Ellipses are the single character U+2026 and names are quoted with U+201C and U+201D, so no
// text may hold three full stops or a straight double quote.
TEST(MessagesEnglishCatalogue, UsesTypographicEllipsesAndQuotes) {
    const model::Json english = shippedCatalogue("en");
    for (const auto& [key, value] : english.items()) {
        const std::string text = value.get<std::string>();
        // Also bans newlines and tabs, so every message is a single line.
        EXPECT_EQ(text.find("..."), std::string::npos) << key;
        EXPECT_EQ(text.find('"'), std::string::npos) << key;
        EXPECT_EQ(text.find_first_of("\n\t"), std::string::npos) << key;
    }
}

TEST(MessagesLanguages, TableListsEnglishThenArabicPreview) {
    const Messages messages = Messages::fromFolder(defaultMessagesFolder());
    // The table order is fixed: English first, then the Arabic preview, each with its text
    // direction.
    ASSERT_EQ(messages.languages().size(), 2u);
    EXPECT_EQ(messages.languages()[0].id, "en");
    EXPECT_EQ(messages.languages()[0].name, "English");
    EXPECT_EQ(messages.languages()[0].dir, TextDirection::Ltr);
    EXPECT_EQ(messages.languages()[1].id, "ar");
    EXPECT_EQ(messages.languages()[1].name, "العربية (preview)");
    EXPECT_EQ(messages.languages()[1].dir, TextDirection::Rtl);
    EXPECT_EQ(directionName(TextDirection::Ltr), "ltr");
    EXPECT_EQ(directionName(TextDirection::Rtl), "rtl");
}

TEST(MessagesLanguages, ShippedCataloguesLoadWithoutWarnings) {
    const CatalogueLoadResult loaded = loadInterfaceLanguages(defaultMessagesFolder());
    // Google Test builds the streamed message only when the expectation fails, so front() runs
    // only when there is at least one warning.
    EXPECT_TRUE(loaded.warnings.empty()) << loaded.warnings.front();
    ASSERT_EQ(loaded.languages.size(), 2u);
    // 418 matches the English key total above. Arabic is a partial catalogue of 39 keys.
    EXPECT_EQ(loaded.languages[0].messages.size(), 418u);
    EXPECT_EQ(loaded.languages[1].messages.size(), 39u);
}

TEST(MessagesLanguages, ArabicCatalogueHoldsOnlyEnglishKeysAndPlaceholders) {
    const model::Json english = shippedCatalogue("en");
    const model::Json arabic = shippedCatalogue("ar");
    EXPECT_EQ(arabic.size(), 39u);
    EXPECT_EQ(arabic.at("status.page"), "الصفحة {n} من {m}");
    EXPECT_EQ(arabic.at("toast.importCancelled"), "أُلغي استيراد “{name}”.");
    // Arabic's first stored key is "app.loading", which is its order in the file and not
    // alphabetical order.
    EXPECT_EQ(arabic.begin().key(), "app.loading");

    // Every catalogue other than English, as the loader reads it.
    const CatalogueLoadResult loaded = loadInterfaceLanguages(defaultMessagesFolder());
    for (const InterfaceLanguage& language : loaded.languages) {
        // The fallback catalogue is the reference, so it is not checked against itself.
        if (language.id == kFallbackLanguageId) {
            continue;
        }
        for (const auto& [key, text] : language.messages) {
            // ASSERT rather than EXPECT, so english[key] below is reached only for keys that
            // English holds.
            ASSERT_TRUE(english.contains(key)) << language.id << " " << key;
            const std::set<std::string> own = placeholdersOf(text);
            const std::set<std::string> reference = placeholdersOf(english[key].get<std::string>());
            // The check runs one way only: a translation may leave out a placeholder, but may not
            // use one that English never fills.
            for (const std::string& placeholder : own) {
                EXPECT_TRUE(reference.count(placeholder) == 1)
                    << language.id << " " << key << " " << placeholder;
            }
        }
    }
}

TEST(MessagesLookup, FallsBackKeyByKeyToEnglishThenToTheKey) {
    Messages messages = Messages::fromFolder(defaultMessagesFolder());
    EXPECT_EQ(messages.languageTag(), "en");
    EXPECT_EQ(messages.message("menu.file"), "File");

    // Switching to Arabic changes the tag and the direction. Keys that Arabic lacks, such as
    // "menu.export" and "toast.saved", fall back to the English text one key at a time.
    messages.setInterfaceLanguage("ar");
    EXPECT_EQ(messages.languageTag(), "ar");
    EXPECT_EQ(messages.direction(), TextDirection::Rtl);
    EXPECT_EQ(messages.message("menu.file"), "ملف");
    EXPECT_EQ(messages.message("menu.export"), "Export");
    // A key missing from both catalogues comes back as the key itself.
    EXPECT_EQ(messages.message("no.such.key"), "no.such.key");
    EXPECT_EQ(messages.message("status.page", {{"n", 2}, {"m", 9}}), "الصفحة 2 من 9");
    EXPECT_EQ(messages.message("toast.saved", {{"name", "Menu.pdtp"}}), "Saved “Menu.pdtp”");

    // An unknown language id falls back to English, along with its left-to-right direction.
    messages.setInterfaceLanguage("xx-unknown");
    EXPECT_EQ(messages.languageTag(), "en");
    EXPECT_EQ(messages.direction(), TextDirection::Ltr);
    EXPECT_EQ(messages.message("menu.file"), "File");
}

TEST(MessagesLookup, CommandLabelsUseTheCmdTranslationElseTheLabel) {
    // Builds Messages straight from the language table with hand-made catalogues, so no files are
    // read.
    std::vector<InterfaceLanguage> languages = interfaceLanguageTable();
    languages[0].messages = {{"menu.file", "File"}};
    languages[1].messages = {{"cmd.file.new", "جديد"}};
    Messages messages(std::move(languages));

    // The label is looked up as "cmd." plus the command id in the current language. English here
    // has no such key, so the given label is returned.
    EXPECT_EQ(messages.commandLabel("file.new", "New Publication…"), "New Publication…");
    messages.setInterfaceLanguage("ar");
    EXPECT_EQ(messages.commandLabel("file.new", "New Publication…"), "جديد");
    // Arabic holds "cmd.file.new" but not "cmd.file.open", so this one keeps the passed label.
    EXPECT_EQ(messages.commandLabel("file.open", "Open…"), "Open…");
}

// One formatting case: the template, its named parameters and the exact output.
struct FormatCase {
    const char* text;
    MessageParams params;
    const char* expected;
};

TEST(MessagesFormat, FillsNamedPlaceholdersAndKeepsTheRestVisible) {
    // formatMessage makes a single left-to-right pass. Each well-formed {name} with a parameter is
    // replaced, and names without one stay visible. Substituted values are not scanned again.
    // Integers and doubles print as plain numbers, such as 0.25 and -7. For a duplicated parameter
    // the first one wins. In "{{n}}" only the inner {n} matches, which gives "{1}".
    const FormatCase cases[] = {
        {"Page {n} of {m}", {{"n", 3}}, "Page 3 of {m}"},
        {"Page {n} of {m}", {{"n", 3}, {"m", 12}}, "Page 3 of 12"},
        {"Page {n} of {m}", {}, "Page {n} of {m}"},
        {"Loading fonts ({done}/{total})…", {{"done", 4}, {"total", 20}}, "Loading fonts (4/20)…"},
        {"{n} match(es) in {s} stor(y/ies).",
         {{"n", 1}, {"s", 1}},
         "1 match(es) in 1 stor(y/ies)."},
        {"Saved “{name}”", {{"name", "Ünïcödé.pdtp"}}, "Saved “Ünïcödé.pdtp”"},
        // A value is not scanned again, so a name holding braces stays as typed.
        {"Opened “{name}”", {{"name", "{n}"}, {"n", 5}}, "Opened “{n}”"},
        {"{v}", {{"v", 0.25}}, "0.25"},
        {"{v}", {{"v", -7LL}}, "-7"},
        {"{n}{n}", {{"n", "ab"}}, "abab"},
        {"{{n}}", {{"n", 1}}, "{1}"},
        {"{} { n } {n-1} {n", {{"n", 1}}, "{} { n } {n-1} {n"},
        {"{n} and {n}", {{"n", "first"}, {"n", "second"}}, "first and first"},
        {"", {{"n", 1}}, ""},
    };
    for (const FormatCase& c : cases) {
        EXPECT_EQ(formatMessage(c.text, c.params), c.expected) << c.text;
    }
}

TEST(MessagesFormat, LookupWithoutParametersKeepsBraces) {
    const Messages messages = Messages::fromFolder(defaultMessagesFolder());
    EXPECT_EQ(messages.message("status.page"), "Page {n} of {m}");
    EXPECT_EQ(messages.message("status.page", {{"n", 3}}), "Page 3 of {m}");
    EXPECT_EQ(messages.message("toast.imported", {{"n", 4}, {"name", "News.pub"}}),
              "Imported 4 pages from “News.pub”.");
}

// Each test gets its own folder, named from the process id and the test name, so concurrent runs
// and separate tests never share files. English is copied in unchanged so that only the Arabic
// file varies.
class MessagesDamagedCatalogue : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("pagora-messages-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears anything left behind by an earlier run that ended before TearDown.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        fs::copy_file(defaultMessagesFolder() / "en.json", folder_ / "en.json");
    }
    void TearDown() override { fs::remove_all(folder_); }

    void write(const std::string& name, const std::string& bytes) {
        // The temporary stream writes the whole file and closes at the end of the statement,
        // before the next load reads it.
        std::ofstream(folder_ / name, std::ios::binary) << bytes;
    }

    fs::path folder_;
};

// Every damaged Arabic file gives exactly one warning that names ar.json. The language stays
// listed with its right-to-left direction, while every lookup falls back to English.
TEST_F(MessagesDamagedCatalogue, DamagedArabicFallsBackToEnglish) {
    // 300 nested empty arrays, the "too deep" case.
    const std::string deep = std::string(300, '[') + std::string(300, ']');
    const std::string cases[] = {
        "",
        "{\"menu.file\": \"ملف\"",                    // truncated
        "[\"menu.file\", \"ملف\"]",                   // not an object
        "{\"menu\": {\"file\": \"ملف\"}}",            // nested
        deep,                                         // too deep
        std::string("{\"menu.file\": \"\xff\xfe\"}"), // invalid UTF-8
        std::string(kMaxCatalogueBytes + 1, ' '),     // oversized
    };
    for (const std::string& bytes : cases) {
        write("ar.json", bytes);
        std::vector<std::string> warnings;
        // A fresh load for each case, after the file is overwritten, so no case sees an earlier
        // one's state.
        Messages messages = Messages::fromFolder(folder_, &warnings);
        ASSERT_EQ(warnings.size(), 1u) << bytes.substr(0, 40);
        // rfind with a start position of 0 returning 0 is a starts-with test on the warning text.
        EXPECT_EQ(warnings[0].rfind("[pagora] message catalogue ar.json: ", 0), 0u) << warnings[0];
        messages.setInterfaceLanguage("ar");
        // The direction comes from the language table, not from the file, so a damaged file does
        // not change it.
        EXPECT_EQ(messages.direction(), TextDirection::Rtl);
        EXPECT_EQ(messages.message("menu.file"), "File");
        EXPECT_EQ(messages.message("app.ready"), "Ready");
    }
}

// Entries whose values are not strings are dropped one by one, with a single warning for the file.
// The string entry still loads, and the dropped keys fall back to English.
TEST_F(MessagesDamagedCatalogue, NonTextValuesAreSkippedOthersKept) {
    write("ar.json", "{\"menu.file\": \"ملف\", \"menu.edit\": 7, \"menu.view\": null}");
    std::vector<std::string> warnings;
    Messages messages = Messages::fromFolder(folder_, &warnings);
    ASSERT_EQ(warnings.size(), 1u);
    messages.setInterfaceLanguage("ar");
    EXPECT_EQ(messages.message("menu.file"), "ملف");
    EXPECT_EQ(messages.message("menu.edit"), "Edit");
    EXPECT_EQ(messages.message("menu.view"), "View");
}

// With en.json removed and no ar.json written, each missing catalogue gives one warning, so two in
// all. Both languages stay in the table.
TEST_F(MessagesDamagedCatalogue, MissingCataloguesShowKeys) {
    fs::remove(folder_ / "en.json");
    std::vector<std::string> warnings;
    Messages messages = Messages::fromFolder(folder_, &warnings);
    EXPECT_EQ(warnings.size(), 2u);
    EXPECT_EQ(messages.languages().size(), 2u);
    EXPECT_EQ(messages.message("menu.file"), "menu.file");
    // The key is returned as it stands. Having no braces, it is unchanged by the parameters.
    EXPECT_EQ(messages.message("status.page", {{"n", 1}}), "status.page");
    messages.setInterfaceLanguage("ar");
    EXPECT_EQ(messages.message("menu.file"), "menu.file");
}

// The listener fires on every setInterfaceLanguage call, including a repeat of the same language
// and an unknown id that falls back to English. It already reads the new language's text when it
// runs.
TEST(MessagesListeners, CalledOnEverySelectionUntilUnsubscribed) {
    Messages messages = Messages::fromFolder(defaultMessagesFolder());
    std::vector<std::string> seen;
    const auto unsubscribe =
        messages.onLanguageChange([&] { seen.push_back(messages.message("menu.file")); });
    messages.setInterfaceLanguage("ar");
    messages.setInterfaceLanguage("ar");
    messages.setInterfaceLanguage("nope");
    EXPECT_EQ(seen, (std::vector<std::string>{"ملف", "ملف", "File"}));

    // Calling unsubscribe a second time is accepted, and later switches no longer reach the
    // listener.
    unsubscribe();
    unsubscribe();
    messages.setInterfaceLanguage("ar");
    EXPECT_EQ(seen.size(), 3u);
}

TEST(MessagesListeners, ListenerMayRemoveAnotherDuringTheCall) {
    Messages messages = Messages::fromFolder(defaultMessagesFolder());
    int secondCalls = 0;
    // Declared before either subscription because the first listener captures it by reference. It
    // holds the second subscription's unsubscribe by the time setInterfaceLanguage runs.
    Messages::Unsubscribe removeSecond;
    const auto removeFirst = messages.onLanguageChange([&] { removeSecond(); });
    removeSecond = messages.onLanguageChange([&] { ++secondCalls; });
    messages.setInterfaceLanguage("ar");
    // The second listener, removed by the first during that same notification, is not called
    // afterwards in it.
    EXPECT_EQ(secondCalls, 0);
    removeFirst();
}

} // namespace
} // namespace pagora::core
