/*
 * Builds new publications from options. newPageSetup settles the page size from a catalogue paper
 * id, from explicit width and height, or from the locale's default paper, then fills margins,
 * columns and binding. newPublication adds metadata, one master, the requested pages, the built-in
 * styles and the swatches. bookletPlan turns a sheet size and wanted page count into page geometry
 * and a rounded page count. newBookletPublication feeds that plan into newPublication and then
 * overwrites the setup fields that describe the booklet.
 */
#include "model/NewPublication.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "model/Ids.h"
#include "model/NewRecords.h"

namespace pagora::model {

namespace {

// The unsigned char cast keeps bytes above 0x7f valid arguments for tolower.
std::string lower(std::string_view text) {
    std::string out(text);
    for (auto& ch : out)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return out;
}

bool startsWith(std::string_view text, std::string_view prefix) {
    // substr clamps to the text's length, so a text shorter than the prefix simply compares
    // unequal.
    return text.substr(0, prefix.size()) == prefix;
}

bool endsWith(std::string_view text, std::string_view suffix) {
    // The size check is needed because substr throws when its start position lies past the end.
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// en-US and en-CA (any case, "-" or "_") use inches and Letter.
bool isNorthAmericanEnglish(std::string_view locale) {
    // This is a prefix match, so "en_US.UTF-8" and "en-CA-x" count while a bare "en" does not.
    std::string tag = lower(locale);
    return startsWith(tag, "en-us") || startsWith(tag, "en-ca") || startsWith(tag, "en_us") ||
           startsWith(tag, "en_ca");
}

ParagraphStyle paragraphStyle(const char* id, const char* name, const char* next, Json para,
                              Json chars) {
    ParagraphStyle style;
    style.id = id;
    style.name = name;
    // Every style except ps_normal is based on ps_normal. A null next argument leaves nextStyleId
    // unset.
    if (std::string_view(id) != "ps_normal") style.basedOn = "ps_normal";
    if (next) style.nextStyleId = next;
    style.para = std::move(para);
    style.chars = std::move(chars);
    return style;
}

Json rgbJson(double r, double g, double b) {
    return {{"space", "rgb"}, {"r", r}, {"g", g}, {"b", b}};
}

} // namespace

std::vector<ParagraphStyle> defaultParagraphStyles() {
    const Json none = Json::object();
    // ps_normal comes first with empty attribute objects. Body text and both list styles name
    // themselves as their next style, and the rest name ps_normal.
    return {
        paragraphStyle("ps_normal", "Normal", nullptr, none, none),
        paragraphStyle("ps_body", "Body Text", "ps_body",
                       {{"align", "justify"}, {"spaceAfter", 6}, {"firstLineIndent", 0}},
                       {{"fontFamily", "Noto Serif"}, {"fontSize", 10.5}}),
        paragraphStyle("ps_title", "Title", "ps_normal",
                       {{"spaceAfter", 12},
                        {"hyphenate", false},
                        {"lineSpacing", {{"mode", "multiple"}, {"value", 1}}}},
                       {{"fontSize", 32}, {"fontWeight", 700}}),
        paragraphStyle("ps_subtitle", "Subtitle", "ps_normal",
                       {{"spaceAfter", 12}, {"hyphenate", false}},
                       {{"fontSize", 16}, {"color", rgbJson(0.35, 0.35, 0.35)}}),
        paragraphStyle(
            "ps_h1", "Heading 1", "ps_normal",
            {{"spaceBefore", 12}, {"spaceAfter", 6}, {"keepWithNext", true}, {"hyphenate", false}},
            {{"fontSize", 20}, {"fontWeight", 700}}),
        paragraphStyle(
            "ps_h2", "Heading 2", "ps_normal",
            {{"spaceBefore", 10}, {"spaceAfter", 4}, {"keepWithNext", true}, {"hyphenate", false}},
            {{"fontSize", 15}, {"fontWeight", 700}}),
        paragraphStyle(
            "ps_h3", "Heading 3", "ps_normal",
            {{"spaceBefore", 8}, {"spaceAfter", 3}, {"keepWithNext", true}, {"hyphenate", false}},
            {{"fontSize", 12.5}, {"fontWeight", 700}}),
        paragraphStyle("ps_quote", "Quote", "ps_normal", {{"indentStart", 18}, {"indentEnd", 18}},
                       {{"fontStyle", "italic"}, {"fontFamily", "Noto Serif"}}),
        paragraphStyle("ps_caption", "Caption", "ps_normal", {{"spaceAfter", 4}},
                       {{"fontSize", 8.5}, {"fontStyle", "italic"}}),
        paragraphStyle(
            "ps_bullet", "List Bullet", "ps_bullet",
            {{"list", {{"type", "bullet"}, {"char", "\u2022"}, {"indent", 14}}}, {"spaceAfter", 3}},
            none),
        paragraphStyle("ps_number", "List Number", "ps_number",
                       {{"list",
                         {{"type", "number"},
                          {"format", "decimal"},
                          {"prefix", ""},
                          {"suffix", "."},
                          {"start", 1},
                          {"indent", 18}}},
                        {"spaceAfter", 3}},
                       none),
    };
}

std::vector<CharacterStyle> defaultCharacterStyles() {
    auto style = [](const char* id, const char* name, Json chars) {
        CharacterStyle s;
        s.id = id;
        s.name = name;
        s.chars = std::move(chars);
        return s;
    };
    return {style("cs_emphasis", "Emphasis", {{"fontStyle", "italic"}}),
            style("cs_strong", "Strong", {{"fontWeight", 700}}),
            style("cs_code", "Code", {{"fontFamily", "Noto Sans Mono"}})};
}

std::vector<Swatch> defaultSwatches() {
    // Each swatch's trailing field is an empty object. Black is pure CMYK black, while the others
    // are RGB.
    auto swatch = [](const char* id, const char* name, Color color) {
        return Swatch{id, name, std::move(color), Json::object()};
    };
    return {swatch("sw_black", "Black", cmyk(0, 0, 0, 1)),
            swatch("sw_white", "Paper", rgb(1, 1, 1)),
            swatch("sw_red", "Red", rgb(0.85, 0.12, 0.15)),
            swatch("sw_blue", "Blue", rgb(0.1, 0.3, 0.75)),
            swatch("sw_green", "Green", rgb(0.1, 0.55, 0.25))};
}

PageSetup newPageSetup(const NewPublicationOptions& options) {
    const std::string locale = options.locale.value_or("en-GB");
    const PaperSize* paper = options.paperId ? paperSize(*options.paperId) : nullptr;
    // A known paper id wins. Otherwise width and height are used only when both are given, and in
    // every other case, including an unknown paper id, the locale's default paper applies.
    if (!paper && !(options.width && options.height)) paper = &defaultPaperForLocale(locale);

    PageSetup setup;
    // The explicit dimensions are read only when paper is null, which the previous line allows
    // only when both are present.
    Size size = paper ? Size{paper->width, paper->height} : Size{*options.width, *options.height};
    if (options.orientation) {
        // An unrecognised orientation word is ignored. A recognised one applies to catalogue and
        // custom sizes alike.
        if (auto orientation = orientationFromId(*options.orientation))
            size = orient(size, *orientation);
    }
    setup.paperId = paper ? paper->id : "custom";
    setup.width = size.width;
    setup.height = size.height;
    // Each margin defaults to 36 on its own, so giving only the top leaves the other three at 36.
    setup.margins.top = options.margins.top.value_or(36);
    setup.margins.bottom = options.margins.bottom.value_or(36);
    setup.margins.inside = options.margins.inside.value_or(36);
    setup.margins.outside = options.margins.outside.value_or(36);
    if (options.columns) {
        setup.columns.count = options.columns->count;
        setup.columns.gutter = options.columns->gutter;
    } else {
        setup.columns.count = 1;
        setup.columns.gutter = 18;
    }
    setup.bleed = 9;
    setup.binding = options.binding.value_or(Binding::None);
    // Facing pages default to on exactly when there is a binding.
    setup.facingPages = options.facingPages.value_or(setup.binding != Binding::None);
    setup.baselineGrid = BaselineGrid{};
    setup.bindingEdge = options.bindingEdge.value_or(BindingEdge::Left);
    // A plain setup is never a booklet. newBookletPublication adds the booklet part afterwards.
    setup.booklet.reset();
    return setup;
}

Publication newPublication(const NewPublicationOptions& options) {
    const std::string locale = options.locale.value_or("en-GB");
    // The time is read once so that created and modified start equal.
    const std::string now = nowTimestamp();

    Publication publication;
    publication.format = kPublicationFormat;
    publication.version = kPublicationVersion;
    publication.id = makeId("doc");
    publication.meta.title = options.title.value_or("Untitled publication");
    publication.meta.author = "";
    publication.meta.lang = locale;
    publication.meta.created = now;
    publication.meta.modified = now;
    publication.setup = newPageSetup(options);
    publication.units = isNorthAmericanEnglish(locale) ? "in" : "mm";
    // Every page made below refers to this master by its fixed id master_a.
    publication.masters.push_back(
        std::make_shared<const MasterPage>(newMaster("A-Master", "master_a")));
    // Zero or negative counts still give one page.
    const int pageCount = std::max(1, options.pageCount.value_or(1));
    for (int i = 0; i < pageCount; ++i) {
        publication.pages.push_back(std::make_shared<const Page>(newPage("master_a")));
    }
    for (auto& style : defaultParagraphStyles()) {
        // The id is copied first because the same call moves the style, and the order in which the
        // arguments are evaluated is unspecified.
        std::string id = style.id;
        publication.paragraphStyles.put(id,
                                        std::make_shared<const ParagraphStyle>(std::move(style)));
    }
    for (auto& style : defaultCharacterStyles()) {
        std::string id = style.id;
        publication.characterStyles.put(id,
                                        std::make_shared<const CharacterStyle>(std::move(style)));
    }
    publication.defaultParagraphStyleId = "ps_normal";
    publication.swatches = defaultSwatches();
    return publication;
}

BookletOptions defaultBookletOptions(const std::string& systemLocale) {
    BookletOptions options;
    std::string tag = lower(systemLocale);
    // For example, "fr-CA" and "es-MX" give Letter. "es_MX" gives A4, since the suffix checks only
    // match a hyphen, while "en_us" is caught by the prefix test.
    bool letter = isNorthAmericanEnglish(tag) || endsWith(tag, "-us") || endsWith(tag, "-ca") ||
                  endsWith(tag, "-mx");
    options.sheetPaperId = letter ? "us-letter" : "iso-a4";
    return options;
}

std::optional<BookletPlan> bookletPlan(const std::string& sheetPaperId, Binding binding,
                                       double wantedPages) {
    const PaperSize* sheet = paperSize(sheetPaperId);
    if (!sheet) return std::nullopt;
    BookletPlan plan;
    const double longer = std::max(sheet->width, sheet->height);
    const double shorter = std::min(sheet->width, sheet->height);
    // The sheet is always stored landscape, longer side first.
    plan.sheet = {longer, shorter};
    // Half the landscape sheet, turned portrait: an A4 sheet gives A5 pages.
    const double half = longer / 2;
    // For example, an 800 by 600 sheet gives a half of 400, so the page is 400 by 600.
    plan.page = {std::min(half, shorter), std::max(half, shorter)};

    // A non-numeric or zero request counts as one page; absurd requests are capped.
    double rounded = std::isfinite(wantedPages) ? std::floor(wantedPages + 0.5) : 1;
    // Rounding is to the nearest whole number, so 2.4 asks for 2 and NaN asks for 1. Values are
    // clamped to the range 1 to 100000.
    int n = static_cast<int>(std::clamp(rounded, 1.0, 100000.0));
    if (binding == Binding::Side) {
        // Side binding rounds up to an even count of at least 2, so 7 gives 8. Other bindings
        // round up to a multiple of 4 of at least 4, so 10 gives 12.
        plan.pageCount = std::max(2, (n + 1) / 2 * 2);
    } else {
        plan.pageCount = std::max(4, (n + 3) / 4 * 4);
    }
    plan.rounded = plan.pageCount != n;
    // Sheets count four pages each. For example, 12 pages need 3 sheets and 8 pages need 2.
    plan.sheets = (plan.pageCount + 3) / 4;
    // When no catalogue size matches the page, pagePaperId stays empty.
    if (const PaperSize* match = matchPaperSize(plan.page.width, plan.page.height, 2)) {
        plan.pagePaperId = match->id;
    }
    return plan;
}

std::optional<Publication> newBookletPublication(const BookletOptions& options,
                                                 const std::string& locale,
                                                 const std::optional<std::string>& units) {
    auto plan = bookletPlan(options.sheetPaperId, options.binding, options.pages);
    // Nothing is returned when the sheet id is not in the catalogue.
    if (!plan) return std::nullopt;
    NewPublicationOptions publicationOptions;
    publicationOptions.locale = locale;
    // Only width and height are passed, with no paper id, so newPageSetup takes the custom-size
    // path. The paper id is corrected after the publication is built.
    publicationOptions.width = plan->page.width;
    publicationOptions.height = plan->page.height;
    // The four booklet margins become set optionals, so none of the 36 defaults in newPageSetup
    // apply.
    publicationOptions.margins = {options.margins.top, options.margins.bottom,
                                  options.margins.inside, options.margins.outside};
    publicationOptions.pageCount = plan->pageCount;
    publicationOptions.facingPages = true;
    publicationOptions.binding = options.binding;
    publicationOptions.bindingEdge = options.edge;
    Publication publication = newPublication(publicationOptions);
    publication.setup.paperId = plan->pagePaperId.value_or("custom");
    publication.setup.binding = options.binding;
    publication.setup.bindingEdge = options.edge;
    publication.setup.facingPages = true;
    // Records the sheet id, the landscape sheet dimensions and the creep alongside the pages.
    publication.setup.booklet = BookletSetup{options.sheetPaperId, plan->sheet.width,
                                             plan->sheet.height, options.creep, Json::object()};
    // The units chosen from the locale stay unless the caller names others.
    if (units) publication.units = *units;
    return publication;
}

} // namespace pagora::model
