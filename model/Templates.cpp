/*
 * Builds the six catalogue templates as complete publications for a locale. Each template function
 * creates a Builder, which starts from a new publication with the requested paper, orientation,
 * page count, margins and columns, and keeps editable copies of its pages and first master. Shapes
 * and text frames are made through the builder, placed with add or addToMaster, and finish writes
 * the copies back and sets the title. A static table pairs each TemplateInfo with its build
 * function; templates, templateById and buildTemplate all search that one table, so catalogue
 * order and lookup always agree.
 */
#include "model/Templates.h"

#include <cmath>
#include <functional>

#include "model/Ids.h"
#include "model/NewPublication.h"
#include "model/NewRecords.h"
#include "model/PaperSize.h"
#include "model/PublicationJson.h"
#include "model/Utf.h"

namespace pagora::model {

namespace {

const char* const kSampleText =
    "Good design is as little design as possible. Set your headline, add a picture, and let the "
    "text flow from column to column — Pagora DTP keeps the layout exactly as you see it, all "
    "the way to print.";

// Wraps an RGB colour as JSON so it can go straight into run properties such as "color".
Json color(double r, double g, double b) {
    return toJson(rgb(r, g, b));
}

// The template palette, as RGB fractions.
const Color kNavy = rgb(0.11, 0.2, 0.38);
const Color kRed = rgb(0.86, 0.28, 0.2);
const Color kCream = rgb(0.97, 0.94, 0.88);
const Color kTeal = rgb(0.05, 0.47, 0.5);
const Color kPink = rgb(0.99, 0.93, 0.95);
const Color kViolet = rgb(0.44, 0.28, 0.91);

// One run of text with character overrides.
struct Span {
    // UTF-8 source text; spanParagraph converts it to UTF-16 for the run.
    std::string text;
    Json props = Json::object();
};

// Turns each span into one run in order, moving its properties across. With no spans the paragraph
// still gets one default run, so every paragraph built here has at least one run.
Paragraph spanParagraph(std::optional<std::string> styleId, Json paragraphProps,
                        std::vector<Span> spans) {
    Paragraph p;
    p.styleId = std::move(styleId);
    p.props = std::move(paragraphProps);
    for (Span& span : spans) {
        Run run;
        run.text = utf8ToUtf16(span.text);
        run.props = std::move(span.props);
        p.runs.push_back(std::move(run));
    }
    if (p.runs.empty()) p.runs.push_back(Run{});
    return p;
}

// A one-run paragraph: the text carries runProps, while paragraphProps hold paragraph-level
// settings such as align, spaceBefore or lineSpacing.
Paragraph paragraph(std::optional<std::string> styleId, std::string text,
                    Json runProps = Json::object(), Json paragraphProps = Json::object()) {
    return spanParagraph(std::move(styleId), std::move(paragraphProps),
                         {Span{std::move(text), std::move(runProps)}});
}

// Builds a template page by page: items are appended to pages, stories collected, and the
// publication assembled at the end.
class Builder {
public:
    // The page and master copies are taken once here; edits go to pages_ and master_, not to
    // publication_, until finish replaces them.
    Builder(const std::string& locale, const std::string& paperId, Orientation orientation,
            int pages, double margins, int columns)
        : locale_(locale) {
        NewPublicationOptions options;
        options.locale = locale;
        options.paperId = paperId;
        options.orientation = std::string(orientationId(orientation));
        options.margins = MarginOptions{margins, margins, margins, margins};
        // Column gutter of 18 points, the same gutter the newsletter uses when it lays out its two
        // article columns.
        options.columns = ColumnOptions{columns, 18};
        options.pageCount = pages;
        publication_ = newPublication(options);
        for (const PagePtr& page : publication_.pages)
            pages_.push_back(*page);
        master_ = *publication_.masters.front();
    }

    double width() const { return publication_.setup.width; }
    double height() const { return publication_.setup.height; }

    // The page index is used directly as a vector index, so it must be below the page count passed
    // to the constructor.
    void add(int page, Item item) {
        pages_[std::size_t(page)].items.push_back(std::make_shared<const Item>(std::move(item)));
    }
    void addToMaster(Item item) {
        master_.items.push_back(std::make_shared<const Item>(std::move(item)));
    }

    // A solid, unstroked rectangle of the given colour; the templates use it for bands and
    // backgrounds.
    Item rect(const Rect& box, const Color& fill) {
        Item item = newShape(box);
        auto& shape = *item.as<ShapeData>();
        shape.fill = solidFill(fill);
        shape.stroke = noStroke();
        return item;
    }

    // As rect, but with ellipse geometry inside the same box.
    Item ellipse(const Rect& box, const Color& fill) {
        ShapeGeometry geometry;
        geometry.kind = ShapeKind::Ellipse;
        Item item = newShape(box, geometry);
        auto& shape = *item.as<ShapeData>();
        shape.fill = solidFill(fill);
        shape.stroke = noStroke();
        return item;
    }

    // A story shown by the frames in order (a thread when there are several); returns the frames.
    std::vector<Item> textFrames(const std::vector<Rect>& boxes, std::vector<Paragraph> paragraphs,
                                 std::optional<Insets> insets = std::nullopt,
                                 VerticalAlign align = VerticalAlign::Top) {
        // The story is registered in the publication here, while the returned frames still have to
        // be placed with add or addToMaster.
        Story story = newStory();
        std::vector<ParagraphPtr> list;
        for (Paragraph& p : paragraphs)
            list.push_back(std::make_shared<const Paragraph>(std::move(p)));
        story.paragraphs = ParagraphList(list.begin(), list.end());
        std::vector<Item> frames;
        for (const Rect& box : boxes) {
            Item frame = newTextFrame(box, story.id);
            auto& data = *frame.as<TextFrameData>();
            if (insets) data.insets = *insets;
            data.verticalAlign = align;
            // The frames join the story in box order, which sets the order text flows from frame
            // to frame.
            story.frameIds.push_back(frame.id);
            frames.push_back(std::move(frame));
        }
        // The id is copied before the story is moved, because the order in which the two arguments
        // of put are evaluated is unspecified.
        const std::string id = story.id;
        publication_.stories.put(id, std::make_shared<const Story>(std::move(story)));
        return frames;
    }

    // Single-frame form of textFrames; the story is still registered even though only one frame
    // comes back.
    Item textFrame(const Rect& box, std::vector<Paragraph> paragraphs,
                   std::optional<Insets> insets = std::nullopt,
                   VerticalAlign align = VerticalAlign::Top) {
        return std::move(textFrames({box}, std::move(paragraphs), insets, align).front());
    }

    // Moves the publication out, so the builder is finished after this and must not be used again.
    Publication finish(const TemplateInfo& info) {
        publication_.pages.clear();
        for (Page& page : pages_)
            publication_.pages.push_back(std::make_shared<const Page>(page));
        publication_.masters.front() = std::make_shared<const MasterPage>(master_);
        publication_.meta.title = info.name;
        return std::move(publication_);
    }

private:
    std::string locale_;
    Publication publication_;
    std::vector<Page> pages_;
    MasterPage master_;
};

// A locale counts as Letter when its default paper has the id "us-letter"; every other locale gets
// ISO sizes.
bool usesLetter(const std::string& locale) {
    return defaultPaperForLocale(locale).id == "us-letter";
}

std::string basePaper(const std::string& locale) {
    return usesLetter(locale) ? "us-letter" : "iso-a4";
}

// Zero insets put text right at the frame edge; the newsletter footer and the business cards use
// them so their small boxes hold the whole text.
const Insets kNoInsets{0, 0, 0, 0, Json::object()};

// One portrait page: a navy band over the top 42 % of the height, headline and subtitle on it, a
// picture and line-up below, and a cream footer strip.
Publication flyer(const TemplateInfo& info, const std::string& locale) {
    Builder b(locale, basePaper(locale), Orientation::Portrait, 1, 36, 1);
    const double w = b.width(), h = b.height();
    const double band = 0.42 * h;
    b.add(0, b.rect({0, 0, w, band}, kNavy));
    // A 120-point circle whose top sits 60 points above the band's lower edge, so half of it
    // overlaps the band; it spans w − 150 to w − 30.
    b.add(0, b.ellipse({w - 150, band - 60, 120, 120}, kRed));
    b.add(0, b.textFrame({40, 60, w - 80, 30}, {paragraph("ps_subtitle", "SATURDAY 14 JUNE · 8 PM",
                                                          {{"color", color(0.96, 0.76, 0.26)},
                                                           {"fontWeight", 700},
                                                           {"tracking", 120},
                                                           {"fontSize", 13}})}));
    // The title frame runs from x = 40 to w − 180, stopping 30 points short of the circle.
    b.add(
        0,
        b.textFrame(
            {40, 100, w - 220, band - 130},
            {paragraph("ps_title", "Summer Jazz Night",
                       {{"color", color(1, 1, 1)}, {"fontSize", 54}, {"fontFamily", "Noto Serif"}},
                       {{"lineSpacing", {{"mode", "multiple"}, {"value", 0.95}}}}),
             paragraph("ps_subtitle", "Live on the riverside terrace",
                       {{"color", color(0.72, 0.83, 0.96)}})}));
    const double below = band + 30;
    // An empty image frame (no image source) left for the user to fill.
    Item picture = newImageFrame({40, below, w / 2 - 60, 0.3 * h}, std::nullopt);
    picture.name = "Picture";
    b.add(0, std::move(picture));
    const Json red = {{"color", toJson(kRed)}};
    // Height h − 70 − below − 20 ends the right column 20 points above the 70-point footer strip.
    b.add(0, b.textFrame({w / 2, below, w / 2 - 40, h - 70 - below - 20},
                         {paragraph("ps_h2", "Line-up", red),
                          paragraph("ps_bullet", "The Blue Harbour Quartet"),
                          paragraph("ps_bullet", "Maya Okafor — vocals"),
                          paragraph("ps_bullet", "The Riverside Trio"),
                          paragraph("ps_body", "Food trucks and drinks from 6 PM. Bring a blanket!",
                                    Json::object(), {{"spaceBefore", 8}})}));
    b.add(0, b.rect({0, h - 70, w, 70}, kCream));
    // The text frame shares the footer strip's box and centres its line vertically inside it.
    b.add(0,
          b.textFrame(
              {0, h - 70, w, 70},
              {paragraph("ps_normal", "Tickets £12 · www.summerjazz.example · Free for under-12s",
                         {{"fontWeight", 700}, {"fontSize", 12}, {"color", color(0.13, 0.15, 0.2)}},
                         {{"align", "center"}, {"spaceAfter", 0}})},
              std::nullopt, VerticalAlign::Middle));
    return b.finish(info);
}

// Two landscape pages split into three equal panels with 27-point margins and 54-point gutters.
Publication brochure(const TemplateInfo& info, const std::string& locale) {
    Builder b(locale, basePaper(locale), Orientation::Landscape, 2, 27, 3);
    const double w = b.width(), h = b.height();
    // Width minus two 27-point margins and two 54-point gutters, divided by three; for a width of
    // 842 points that gives about 227 points per panel.
    const double panel = (w - 54 - 108) / 3;
    // Left edge of panel k: k = 0 starts at 27, each further panel adds one panel width plus a
    // gutter.
    const auto panelX = [&](int k) { return 27 + k * (panel + 54); };
    const Json teal = {{"color", toJson(kTeal)}};

    // Page 1: the cover in the third panel, the contact block at the foot of the second.
    b.add(0, b.rect({panelX(2) - 27, 0, w - panelX(2) + 27, h}, kTeal));
    ImageData* clip = nullptr;
    Item picture = newImageFrame({panelX(2), 27, panel, 0.35 * h - 27 - 18}, std::nullopt);
    // The clip is changed through the pointer before the item is moved into the page, so the
    // rounded corners are part of the placed item.
    clip = picture.as<ImageData>();
    clip->clip.kind = ShapeKind::Rect;
    clip->clip.cornerRadius = 12;
    picture.name = "Picture";
    b.add(0, std::move(picture));
    b.add(0, b.textFrame({panelX(2), 0.35 * h, panel, 0.65 * h - 27},
                         {paragraph("ps_title", "Coastal Walks",
                                    {{"color", color(1, 1, 1)}, {"fontSize", 36}}),
                          paragraph("ps_subtitle", "A guide to twelve routes along the bay",
                                    {{"color", color(0.85, 0.95, 0.95)}})}));
    // Bottom alignment drops the contact block to the foot of the second panel.
    b.add(0, b.textFrame({panelX(1), 27, panel, h - 54},
                         {paragraph("ps_h3", "Contact", teal),
                          paragraph("ps_normal", "4 Harbour Road, Porthaven"),
                          paragraph("ps_normal", "walks@coastalwalks.example")},
                         std::nullopt, VerticalAlign::Bottom));

    // Page 2: one story threaded through the three panels.
    std::vector<Paragraph> text{paragraph("ps_h1", "Before you set off", teal)};
    // Seven route headings, each followed by the sample text, make enough copy to run through all
    // three panels.
    for (int route = 1; route <= 7; ++route) {
        text.push_back(paragraph("ps_h3", "Route " + std::to_string(route)));
        text.push_back(paragraph("ps_body", kSampleText));
    }
    // One story is threaded through the three panel frames in left-to-right order, and all three
    // go on page 2.
    for (Item& frame : b.textFrames({{panelX(0), 27, panel, h - 54},
                                     {panelX(1), 27, panel, h - 54},
                                     {panelX(2), 27, panel, h - 54}},
                                    std::move(text)))
        b.add(1, std::move(frame));
    return b.finish(info);
}

// Two portrait pages with 36-point margins: a footer with the page number on the master, a navy
// masthead on page 1, and one article threaded through four columns.
Publication newsletter(const TemplateInfo& info, const std::string& locale) {
    Builder b(locale, basePaper(locale), Orientation::Portrait, 2, 36, 2);
    const double w = b.width(), h = b.height();
    const Color grey = rgb(0.45, 0.45, 0.45);

    // The master's footer: a grey rule and a centred line ending in the page number.
    // A 9-point line needs about 16 points with the face's ascender and descender.
    const double footerTop = h - 28 - 16;
    // A half-point grey rule 6 points above the footer text frame, inset 36 points on each side.
    b.addToMaster(b.rect({36, footerTop - 6, w - 72, 0.5}, grey));
    Paragraph footer = spanParagraph(
        "ps_normal", {{"align", "center"}, {"spaceAfter", 0}},
        {Span{"The Pagora Gazette · page ", {{"fontSize", 9}, {"color", toJson(grey)}}}});
    // The page number is a run of one FIELD character marked as a page-number field, styled to
    // match the footer text.
    Run number;
    number.text = std::u16string(1, FIELD);
    number.field = FieldKind::PageNumber;
    number.props = {{"fontSize", 9}, {"color", toJson(grey)}};
    footer.runs.push_back(std::move(number));
    Item footerFrame = b.textFrame({36, footerTop, w - 72, 16}, {std::move(footer)}, kNoInsets);
    footerFrame.name = "Footer";
    b.addToMaster(std::move(footerFrame));

    // Page 1: the masthead.
    b.add(0, b.rect({0, 0, w, 120}, kNavy));
    b.add(
        0,
        b.textFrame(
            {36, 20, w - 72, 90},
            {paragraph("ps_title", "The Pagora Gazette",
                       {{"color", color(1, 1, 1)}, {"fontFamily", "Noto Serif"}, {"fontSize", 40}},
                       {{"spaceAfter", 0}}),
             paragraph("ps_normal", "Issue 12 · Autumn",
                       {{"fontSize", 11}, {"tracking", 80}, {"color", color(0.8, 0.86, 0.95)}})}));

    // The article: two columns on page 1 below the masthead, two on page 2.
    std::vector<Paragraph> text{paragraph("ps_h1", "Welcome to the new season")};
    // Each body paragraph is the sample text twice, separated by a space.
    const std::string doubled = std::string(kSampleText) + " " + kSampleText;
    for (int i = 1; i <= 9; ++i) {
        text.push_back(paragraph("ps_body", doubled));
        // Adds a "News in brief" heading after paragraphs 3 and 6; the i < 9 test keeps a heading
        // from being left after the last paragraph.
        if (i % 3 == 0 && i < 9) text.push_back(paragraph("ps_h2", "News in brief"));
    }
    // Two columns between the 36-point margins with an 18-point gutter.
    const double column = (w - 72 - 18) / 2;
    // Columns stop 18 points above the footer text frame.
    const double bottom = footerTop - 18;
    // Frames 0 and 1 start at y = 144 on page 1, below the 120-point masthead; frames 2 and 3
    // start at the top margin on page 2. The story flows through them in this order.
    auto frames = b.textFrames({{36, 144, column, bottom - 144},
                                {36 + column + 18, 144, column, bottom - 144},
                                {36, 36, column, bottom - 36},
                                {36 + column + 18, 36, column, bottom - 36}},
                               std::move(text));
    b.add(0, std::move(frames[0]));
    b.add(0, std::move(frames[1]));
    b.add(1, std::move(frames[2]));
    b.add(1, std::move(frames[3]));
    return b.finish(info);
}

// Ten cards, two across and five down, centred on one portrait sheet, each with a grey trim
// outline, a red edge bar and a contact text block.
Publication businessCards(const TemplateInfo& info, const std::string& locale) {
    const bool letter = usesLetter(locale);
    Builder b(locale, basePaper(locale), Orientation::Portrait, 1, 30, 1);
    const double w = b.width(), h = b.height();
    // Points per millimetre, used for the 85 × 55 mm ISO card; Letter locales get 252 × 144
    // points.
    const double mm = 72 / 25.4;
    const double cardW = letter ? 252 : 85 * mm;
    const double cardH = letter ? 144 : 55 * mm;
    // Centres the grid. On a 612 × 792 sheet with Letter cards, left = (612 − 504) / 2 = 54 and
    // top = (792 − 720) / 2 = 36.
    const double left = (w - 2 * cardW) / 2, top = (h - 5 * cardH) / 2;
    for (int row = 0; row < 5; ++row)
        for (int col = 0; col < 2; ++col) {
            const double x = left + col * cardW, y = top + row * cardH;
            // The trim guide has no fill and a thin grey stroke, so it only outlines the card's
            // cut edge.
            Item trim = newShape({x, y, cardW, cardH});
            trim.name = "Trim guide";
            auto& outline = *trim.as<ShapeData>();
            outline.fill = noFill();
            outline.stroke = solidStroke(rgb(0.8, 0.8, 0.8), 0.5);
            b.add(0, std::move(trim));
            b.add(0, b.rect({x, y, 8, cardH}, kRed));
            const Json small = {{"fontSize", 8}};
            // The text block starts 22 points from the card's left edge, clear of the 8-point red
            // bar, and keeps 14 points on the right, 18 on top and 12 at the bottom.
            b.add(0,
                  b.textFrame(
                      {x + 22, y + 18, cardW - 22 - 14, cardH - 18 - 12},
                      {paragraph("ps_normal", "Alex Morgan",
                                 {{"fontSize", 14}, {"fontWeight", 700}}, {{"spaceAfter", 2}}),
                       paragraph("ps_normal", "Creative Director",
                                 {{"fontSize", 9}, {"color", toJson(kRed)}}, {{"spaceAfter", 14}}),
                       paragraph("ps_normal", letter ? "+1 555 010 0142" : "+44 20 7946 0142",
                                 small, {{"spaceAfter", 2}}),
                       paragraph("ps_normal", "alex@studio.example", small, {{"spaceAfter", 2}}),
                       paragraph("ps_normal", "www.studio.example", small, {{"spaceAfter", 2}})},
                      kNoInsets));
        }
    return b.finish(info);
}

// Two landscape pages: page 1 holds the card front on the right half and a small credit at the
// foot of the left half; page 2 holds the inside message on its right half.
Publication greetingCard(const TemplateInfo& info, const std::string& locale) {
    Builder b(locale, basePaper(locale), Orientation::Landscape, 2, 36, 1);
    const double w = b.width(), h = b.height();
    const Color crimson = rgb(0.76, 0.15, 0.36);

    // Page 1: the front on the right half, the credit at the foot of the back.
    b.add(0, b.rect({w / 2, 0, w / 2, h}, kPink));
    // A five-pointed star with its inner points at 45 % of the outer radius, shared by all six
    // stars.
    ShapeGeometry star;
    star.kind = ShapeKind::Star;
    star.points = 5;
    star.innerRatio = 0.45;
    // Splits the right half, less 36 points at each side, into six equal slots; each 36-point star
    // is centred in its slot by the (step − 36) / 2 offset.
    const double step = (w / 2 - 72) / 6;
    for (int i = 0; i < 6; ++i) {
        Item item = newShape(
            {w / 2 + 36 + i * step + (step - 36) / 2, (i % 2 ? 84.0 : 54.0), 36, 36}, star);
        auto& shape = *item.as<ShapeData>();
        shape.fill = solidFill(i % 2 ? crimson : rgb(0.96, 0.7, 0.25));
        shape.stroke = noStroke();
        b.add(0, std::move(item));
    }
    b.add(0, b.textFrame({w / 2, 0, w / 2, h},
                         {paragraph("ps_title", "Happy Birthday!",
                                    {{"fontFamily", "Noto Serif"},
                                     {"fontStyle", "italic"},
                                     {"fontSize", 44},
                                     {"color", toJson(crimson)}},
                                    {{"align", "center"}, {"spaceAfter", 0}})},
                         std::nullopt, VerticalAlign::Middle));
    b.add(0, b.textFrame({0, h - 60, w / 2, 24},
                         {paragraph("ps_normal", "Made with Pagora DTP",
                                    {{"fontSize", 8}, {"color", color(0.55, 0.55, 0.55)}},
                                    {{"align", "center"}})}));

    // Page 2: the inside message on the right half.
    const Json serif = {{"fontFamily", "Noto Serif"}, {"fontSize", 16}};
    // The italic style is the serif run style plus italic, so both lines share the same face and
    // size.
    Json italic = serif;
    italic["fontStyle"] = "italic";
    b.add(1, b.textFrame({w / 2, 0, w / 2, h},
                         {paragraph("ps_normal", "Wishing you a wonderful year ahead,", serif,
                                    {{"align", "center"}}),
                          paragraph("ps_normal", "with love", italic,
                                    {{"align", "center"}, {"spaceBefore", 24}})},
                         std::nullopt, VerticalAlign::Middle));
    return b.finish(info);
}

// One large sheet, Tabloid for Letter locales and A3 for the rest, with a cream background, a
// violet circle, a headline and greetings in eight scripts.
Publication poster(const TemplateInfo& info, const std::string& locale) {
    Builder b(locale, usesLetter(locale) ? "us-tabloid" : "iso-a3", Orientation::Portrait, 1, 48,
              1);
    const double w = b.width(), h = b.height();
    b.add(0, b.rect({0, 0, w, h}, rgb(0.99, 0.97, 0.93)));
    // Offsetting the 0.8 w circle by −0.2 w on both axes pushes it past the top-left corner,
    // leaving its centre at (0.2 w, 0.2 w).
    Item circle = b.ellipse({-0.2 * w, -0.2 * w, 0.8 * w, 0.8 * w}, kViolet);
    circle.opacity = 0.9;
    b.add(0, std::move(circle));
    b.add(0, b.textFrame(
                 {48, 0.1 * h, 0.7 * w - 48, 0.26 * h},
                 {paragraph("ps_title", "Welcome",
                            {{"fontSize", 88}, {"fontWeight", 700}, {"color", color(1, 1, 1)}}),
                  paragraph("ps_subtitle", "One poster, many scripts.",
                            {{"fontSize", 22}, {"color", color(1, 1, 1)}})}));
    // Builds one greeting paragraph with its own face, size and language tag; right-to-left
    // greetings also get paragraph direction "rtl".
    const auto greeting = [](const char* text, const char* family, double size, const char* lang,
                             bool rtl) {
        // Single line spacing keeps the eight greetings within A3 and Tabloid alike.
        Json paragraphProps = {{"spaceAfter", 18},
                               {"lineSpacing", {{"mode", "multiple"}, {"value", 1}}}};
        if (rtl) paragraphProps["direction"] = "rtl";
        return paragraph("ps_normal", text,
                         {{"fontFamily", family}, {"fontSize", size}, {"lang", lang}},
                         paragraphProps);
    };
    // The greetings frame fills the lower 60 % of the height, less a 36-point bottom margin,
    // between the 48-point side margins.
    b.add(0, b.textFrame({48, 0.4 * h, w - 96, 0.6 * h - 36},
                         {greeting("أهلاً وسهلاً", "Noto Sans Arabic", 48, "ar", true),
                          greeting("שלום וברוכים הבאים", "Noto Sans Hebrew", 48, "he", true),
                          greeting("ようこそ", "Noto Sans JP", 44, "ja", false),
                          greeting("नमस्ते, स्वागत है", "Noto Sans Devanagari", 36, "hi", false),
                          greeting("ยินดีต้อนรับ", "Noto Sans Thai", 36, "th", false),
                          greeting("Καλώς ήρθατε", "Noto Serif", 36, "el", false),
                          greeting("Добро пожаловать", "Noto Serif", 36, "ru", false),
                          greeting("환영합니다 · 欢迎", "Noto Sans KR", 40, "ko", false)}));
    return b.finish(info);
}

using TemplateBuilder = Publication (*)(const TemplateInfo&, const std::string&);

struct Entry {
    TemplateInfo info;
    TemplateBuilder build;
};

// Built once on first call and kept for the program's lifetime, so pointers and references into it
// stay valid.
const std::vector<Entry>& entries() {
    static const std::vector<Entry> list = [] {
        // Derives the message keys from the id: "template." + id for the name and the same plus
        // ".desc" for the description.
        const auto info = [](const char* id, const char* name, const char* description,
                             const char* accent) {
            return TemplateInfo{id,
                                std::string("template.") + id,
                                std::string("template.") + id + ".desc",
                                name,
                                description,
                                accent};
        };
        return std::vector<Entry>{
            {info("flyer", "Event flyer", "A4/Letter portrait flyer with headline and details.",
                  "#dc4733"),
             flyer},
            {info("brochure", "Tri-fold brochure", "Landscape, three linked columns.", "#0d7880"),
             brochure},
            {info("newsletter", "Newsletter", "Two pages, masthead, threaded columns.", "#1c3361"),
             newsletter},
            {info("businessCards", "Business cards", "10-up card sheet.", "#495057"),
             businessCards},
            {info("greetingCard", "Greeting card", "Folded half-letter card.", "#c2255c"),
             greetingCard},
            {info("poster", "Multilingual poster", "Arabic, Hebrew, Japanese and more.", "#7048e8"),
             poster},
        };
    }();
    return list;
}

} // namespace

// A copy of the table's infos in the same order, built once on first use.
const std::vector<TemplateInfo>& templates() {
    static const std::vector<TemplateInfo> list = [] {
        std::vector<TemplateInfo> out;
        for (const Entry& entry : entries())
            out.push_back(entry.info);
        return out;
    }();
    return list;
}

// Linear search by id; the pointer refers into the static list, and nullptr means no template has
// that id.
const TemplateInfo* templateById(std::string_view id) {
    for (const TemplateInfo& info : templates())
        if (info.id == id) return &info;
    return nullptr;
}

// Builds a fresh publication on every call; an unknown id gives nullopt rather than a default
// template.
std::optional<Publication> buildTemplate(std::string_view id, const std::string& locale) {
    for (const Entry& entry : entries())
        if (entry.info.id == id) return entry.build(entry.info, locale);
    return std::nullopt;
}

} // namespace pagora::model
