#pragma once
// The visual-check publication: two letter pages built in code with a story threaded through a
// one-column and a two-column frame, a rotated and cropped photograph, a gradient shape with a
// dashed outline, a dashed line with arrowheads, a table with a header row, a span, cell fills and
// borders, and a master with a rule and a page-number frame. The PDF export's visual test and the
// screen renderer's agreement test draw the same publication.
//
// The photograph is hopper.jpg of the JPEG corpus (python-pillow/Pillow, Tests/images/hopper.jpg,
// see corpora/jpeg/SOURCES.md).
#include <map>
#include <string>
#include <vector>

#include "PdfTestSupport.h"
#include "model/NewPublication.h"
#include "model/NewRecords.h"
#include "model/PublicationJson.h"
#include "model/Utf.h"
#include "output/PdfPainter.h"

namespace pagora::output::testing {

using model::Item;

inline const std::string kPhotoPath = std::string(PAGORA_CORPORA_DIR) + "/jpeg/hopper.jpg";

inline std::u16string u(const std::string& utf8) {
    return model::utf8ToUtf16(utf8);
}

inline model::Run textRun(const std::string& utf8, model::Json props = model::Json::object()) {
    model::Run r;
    r.text = u(utf8);
    r.props = std::move(props);
    return r;
}

inline model::ParagraphPtr paragraph(std::vector<model::Run> runs,
                                     model::Json props = model::Json::object()) {
    model::Paragraph p;
    p.runs = std::move(runs);
    p.props = std::move(props);
    return std::make_shared<const model::Paragraph>(std::move(p));
}

// The fixture's texts, in story order, and the pieces of them the reading-order check looks for.
inline const std::vector<std::string> kEnglish = {
    "Alpha harbour notes. The morning light over the harbour was clear and cold, and the boats "
    "lay quietly at their moorings while the printers carried paper from the warehouse to the "
    "press. Every sheet was counted twice before the run began, because the order was large and "
    "the customer particular about the colour of the ink.",
    "Bravo composition. A well set page leads the eye from line to line without effort; the "
    "measure is neither too long nor too short, the spacing even, and the margins generous "
    "enough to hold the text block in place. The craftsman judges these things by eye long "
    "before any rule could be written down for them.",
    "Charlie columns. When a story runs on from one page to the next it keeps its place in the "
    "reading order: the last line of the first frame is followed by the first line of the "
    "second, and in a frame of two columns the left column is read before the right one.",
    "Delta proportion. Type, margins and pictures are chosen together, so that the page reads "
    "as one arrangement rather than a collection of separate pieces placed side by side.",
    "Echo paper. The mill delivered the cream stock a day late, which gave the compositors "
    "time to correct the proofs once more and to set the index in a smaller size.",
    "Foxtrot finishing. The sheets were folded, gathered, stitched and trimmed, and the "
    "finished copies were packed in boxes of fifty for the evening train.",
    "Golf margins. The outer margin is wider than the inner one, so that the two pages of a "
    "spread read as one block held together by the gutter between them.",
    "Hotel pictures. A photograph turned a little on the page catches the eye, and its crop "
    "decides what the reader sees first: a face, a hand, or the sea behind them.",
    "India tables. Figures line up on their decimal point, the header row repeats at the top of "
    "each new column, and a rule under the header keeps the eye from wandering.",
};
inline const std::string kHebrew = "שלום עולם, זוהי פסקה בעברית.";
inline const std::string kThai = "ภาษาไทยเป็นภาษาที่สวยงาม";

inline model::ShapeGeometry lineGeometry() {
    model::ShapeGeometry geometry;
    geometry.kind = model::ShapeKind::Line;
    return geometry;
}

struct Fixture {
    model::Publication pub;
    std::map<std::string, std::vector<std::uint8_t>> assets;

    AssetLookup lookup() const {
        return [this](const std::string& id) -> std::optional<std::span<const std::uint8_t>> {
            const auto it = assets.find(id);
            if (it == assets.end()) return std::nullopt;
            return std::span<const std::uint8_t>(it->second);
        };
    }

    void add(int page, Item item) {
        auto copy = std::make_shared<model::Page>(*pub.pages.at(static_cast<std::size_t>(page)));
        copy->items.push_back(std::make_shared<const Item>(std::move(item)));
        pub.pages[static_cast<std::size_t>(page)] = copy;
    }

    void addToMaster(Item item) {
        auto copy = std::make_shared<model::MasterPage>(*pub.masters.at(0));
        copy->items.push_back(std::make_shared<const Item>(std::move(item)));
        pub.masters[0] = copy;
    }

    void story(const std::string& id, std::vector<model::ParagraphPtr> paragraphs,
               std::vector<std::string> frameIds) {
        model::Story s;
        s.id = id;
        s.frameIds = std::move(frameIds);
        s.paragraphs = model::ParagraphList(paragraphs);
        pub.stories.put(id, std::make_shared<const model::Story>(std::move(s)));
    }
};

// Where the fixture puts things (points, page coordinates). `photoShift` moves the photograph to
// show that the comparison notices a moved object.
inline Fixture buildFixture(double photoShift = 0) {
    Fixture f;
    model::NewPublicationOptions options;
    options.pageCount = 2;
    options.paperId = "us-letter";
    options.locale = "en-US";
    f.pub = model::newPublication(options);
    f.pub.meta.title = "Visual check";
    f.pub.meta.created = "2026-01-02T03:04:05.000Z";
    f.pub.meta.modified = f.pub.meta.created;

    // Master: a grey rule across the foot of the page and a centred "Page n" frame below it.
    Item rule = model::newShape({36, 740, 540, 0}, lineGeometry());
    rule.id = "shape_rule";
    rule.as<model::ShapeData>()->stroke = model::solidStroke(model::rgb(0.4, 0.4, 0.4), 1.5);
    f.addToMaster(rule);
    Item folio = model::newTextFrame({36, 746, 540, 30}, "story_folio");
    folio.id = "text_folio";
    f.addToMaster(folio);
    model::Run number = textRun("\xef\xbf\xbc");
    number.field = model::FieldKind::PageNumber;
    f.story("story_folio",
            {paragraph({textRun("Page "), number}, {{"align", "center"}, {"spaceAfter", 0}})},
            {"text_folio"});

    // The story: one column on page 1, continued in two columns on page 2.
    Item first = model::newTextFrame({36, 72, 270, 340}, "story_main");
    first.id = "text_first";
    first.as<model::TextFrameData>()->stroke = model::solidStroke(model::rgb(0.8, 0.8, 0.8), 0.5);
    f.add(0, first);
    Item second = model::newTextFrame({36, 72, 540, 330}, "story_main");
    second.id = "text_second";
    auto* secondData = second.as<model::TextFrameData>();
    secondData->columns = {2, 18, model::Json::object()};
    secondData->stroke = model::solidStroke(model::rgb(0.8, 0.8, 0.8), 0.5);
    f.add(1, second);
    const model::Json body = {{"fontFamily", "Noto Serif"}, {"fontSize", 11}};
    std::vector<model::ParagraphPtr> paragraphs;
    for (std::size_t i = 0; i < kEnglish.size(); ++i) {
        paragraphs.push_back(paragraph({textRun(kEnglish[i], body)}, {{"align", "justify"}}));
        // The right-to-left and Thai paragraphs come at the top of page 2's first column.
        if (i == 2) {
            model::Json hebrew = body;
            hebrew["lang"] = "he";
            paragraphs.push_back(paragraph({textRun(kHebrew, hebrew)}, {{"direction", "rtl"}}));
            model::Json thai = body;
            thai["lang"] = "th";
            paragraphs.push_back(paragraph({textRun(kThai, thai)}));
        }
    }
    f.story("story_main", paragraphs, {"text_first", "text_second"});

    // A photograph turned by 12°, enlarged in its frame so that its edges are cropped away.
    model::Asset photo;
    photo.id = "asset_hopper";
    photo.kind = model::AssetKind::Image;
    photo.mime = "image/jpeg";
    photo.name = "hopper.jpg";
    photo.pixelWidth = 128;
    photo.pixelHeight = 128;
    f.assets[photo.id] = readFile(kPhotoPath);
    photo.byteLength = static_cast<double>(f.assets[photo.id].size());
    f.pub.assets.put(photo.id, std::make_shared<const model::Asset>(photo));
    Item picture = model::newImageFrame({340 + photoShift, 90, 200, 150}, photo.id);
    picture.id = "image_photo";
    picture.rotation = 12;
    auto* image = picture.as<model::ImageData>();
    image->content = {-40, -60, 260, 260};
    image->stroke = model::solidStroke(model::rgb(0, 0, 0), 1);
    f.add(0, picture);

    // A table under the text: a dark header row, a yellow row, and a last row whose first two
    // cells are merged, on grey; a thick blue rule under the header and red outer verticals.
    model::NewTable made = model::newTable({36, 450, 236, 72}, 3, 3);
    Item table = made.table;
    table.id = "table_prices";
    auto* grid = table.as<model::TableData>();
    grid->headerRows = 1;
    grid->cols = {
        {100, model::Json::object()}, {60, model::Json::object()}, {76, model::Json::object()}};
    for (auto& cell : grid->cells[0])
        cell.fill = model::solidFill(model::rgb(0.1, 0.2, 0.45));
    for (auto& cell : grid->cells[1])
        cell.fill = model::solidFill(model::rgb(1, 0.95, 0.6));
    for (auto& cell : grid->cells[2])
        cell.fill = model::solidFill(model::rgb(0.85, 0.85, 0.85));
    grid->cells[2][0].colSpan = 2;
    grid->cells[2][1].merged = true;
    grid->borders.horizontal[1] = {model::rgb(0.1, 0.3, 0.9), 2.5, model::Json::object()};
    grid->borders.vertical[0] = {model::rgb(0.85, 0.1, 0.1), 2, model::Json::object()};
    grid->borders.vertical[3] = {model::rgb(0.85, 0.1, 0.1), 2, model::Json::object()};
    const model::Json header = {{"fontWeight", 700}, {"color", model::toJson(model::rgb(1, 1, 1))}};
    const std::vector<std::vector<std::string>> texts = {
        {"Item", "Qty", "Price"}, {"Cream paper", "500", "12.00"}, {"Total", "", "12.00"}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            model::Story cell = made.cellStories[static_cast<std::size_t>(r * 3 + c)];
            cell.id = "story_cell_" + std::to_string(r) + std::to_string(c);
            grid->cells[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)].storyId = cell.id;
            const std::string& text =
                texts[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
            f.story(cell.id, {paragraph({textRun(text, r == 0 ? header : model::Json::object())})},
                    {});
        }
    f.add(0, table);

    // Page 2, under the two columns: a rectangle with a red-yellow-blue gradient and a dashed
    // outline, and a dashed line falling to the right with a circle at its start and a triangle
    // at its end.
    Item gradient = model::newShape({60, 440, 220, 110});
    gradient.id = "shape_gradient";
    auto* box = gradient.as<model::ShapeData>();
    box->fill.type = model::FillType::Linear;
    box->fill.angle = 0;
    box->fill.stops = {{0, model::rgb(0.9, 0.1, 0.1), model::Json::object()},
                       {0.5, model::rgb(1, 0.85, 0.1), model::Json::object()},
                       {1, model::rgb(0.1, 0.2, 0.9), model::Json::object()}};
    box->stroke = model::solidStroke(model::rgb(0, 0, 0), 2.5);
    box->stroke.dash = {8, 4};
    f.add(1, gradient);
    Item arrow = model::newShape({330, 450, 220, 100}, lineGeometry());
    arrow.id = "shape_arrow";
    auto* line = arrow.as<model::ShapeData>();
    line->stroke = model::solidStroke(model::rgb(0, 0.45, 0.2), 3);
    line->stroke.dash = {9, 5};
    line->arrowStart = model::Arrowhead::Circle;
    line->arrowEnd = model::Arrowhead::Triangle;
    f.add(1, arrow);
    return f;
}

} // namespace pagora::output::testing
