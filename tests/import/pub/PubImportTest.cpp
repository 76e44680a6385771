// The Publisher import from bytes to publication: the fatal errors and their kinds, corpus files
// imported whole, object conversion and the publication builder on hand-made records.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "import/pub/DrawingLayer.h"
#include "import/pub/ObjectConverter.h"
#include "import/pub/PubImport.h"
#include "import/pub/TextStream.h"
#include "model/Story.h"
#include "tests/import/pub/CfbBuilder.h"

namespace pagora::import::pub {
namespace {

// Reads a corpus file under PAGORA_CORPORA_DIR/pub in binary mode into bytes. A path that cannot
// be opened gives an empty vector rather than an exception, so a missing corpus file shows up as a
// failure in the test that uses it.
std::vector<std::uint8_t> corpusFile(const std::string& relative) {
    std::ifstream in(std::filesystem::path(PAGORA_CORPORA_DIR) / "pub" / relative,
                     std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Collects the codes of all report entries in report order, so a test can compare the complete
// list and catch unexpected extra entries.
std::vector<std::string> codes(const ImportReport& report) {
    std::vector<std::string> out;
    for (const ReportEntry& e : report.entries)
        out.push_back(e.code);
    return out;
}

// Returns the first entry with the given code, or nullptr. Tests that dereference the result
// directly rely on that entry being present.
const ReportEntry* entry(const ImportReport& report, const std::string& code) {
    for (const ReportEntry& e : report.entries) {
        if (e.code == code) return &e;
    }
    return nullptr;
}

// Each case: bytes that must fail, the message and the kind.
TEST(PubImport, FilesThatAreNotImportableFailWithTheMessageOfTheirKind) {
    // Starts with the ZIP local-header signature and has no compound-document header, so the first
    // check already rejects it.
    std::vector<std::uint8_t> zip = {'P', 'K', 3, 4, 0, 0, 0, 0, 0, 0, 0, 0};
    // A compound document whose only stream is WordDocument, so the missing Contents stream
    // decides the error.
    const auto wordLike =
        testing::buildCompoundFile({{"WordDocument", std::vector<std::uint8_t>(600, 7)}}).bytes;
    // A 64-byte Contents stream with only its first three bytes set. Together with the
    // Quill/QuillSub/CONTENTS stream, the import must classify it as TooOld rather than NotPub.
    std::vector<std::uint8_t> publisher98(64, 0);
    publisher98[0] = 0xE8, publisher98[1] = 0xAC, publisher98[2] = 0x22;
    const auto old =
        testing::buildCompoundFile(
            {{"Contents", publisher98}, {"Quill/QuillSub/CONTENTS", std::vector<std::uint8_t>(64)}})
            .bytes;
    // Contents exists but holds only 0x01 bytes, so the structure check fails while the container
    // itself is fine.
    const auto noSignature =
        testing::buildCompoundFile({{"Contents", std::vector<std::uint8_t>(64, 1)}}).bytes;
    std::vector<std::uint8_t> truncated = corpusFile("apache-poi/Sample.pub");
    // The file is cut to 1536 = 3 × 512 bytes, so the header is still readable but the rest of the
    // container is gone.
    truncated.resize(1536);
    // Each case holds both the exact message and the kind, because the kind alone cannot tell
    // apart the two NotPub messages.
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::string message;
        PubFormatErrorKind kind;
    } cases[] = {
        {"zip named .pub", zip, "Not a Microsoft Publisher file (not a compound document).",
         PubFormatErrorKind::NotPub},
        {"word document", wordLike, "Not a Publisher 2003+ file (no 'Contents' stream).",
         PubFormatErrorKind::NotPub},
        {"publisher 98 contents", old,
         "This file was saved by Publisher 2000 or earlier, which is not supported. Open it in a "
         "newer Publisher and save it again.",
         PubFormatErrorKind::TooOld},
        {"no structure signature", noSignature,
         "Not a Publisher 2003+ file (unrecognised document structure).",
         PubFormatErrorKind::NotPub},
        // apache-poi/Sample98.pub: the same publication saved by Publisher 98.
        {"corpus Sample98.pub", corpusFile("apache-poi/Sample98.pub"),
         "This file was saved by Publisher 2000 or earlier, which is not supported. Open it in a "
         "newer Publisher and save it again.",
         PubFormatErrorKind::TooOld},
    };
    // An import that returns counts as a failure. A PubFormatError must match both message and
    // kind. Any other exception escapes to gtest and fails the test.
    for (const Case& c : cases) {
        try {
            importPub(c.bytes, "x.pub");
            ADD_FAILURE() << c.name << ": imported";
        } catch (const PubFormatError& e) {
            EXPECT_EQ(e.what(), c.message) << c.name;
            EXPECT_EQ(e.kind(), c.kind) << c.name;
        }
    }
    // apache-poi/Sample.pub cut after three sectors: the container itself is broken.
    try {
        // Kept outside the table because the Damaged case checks the user-facing text built from
        // the file name, not what().
        importPub(truncated, "cut.pub");
        ADD_FAILURE() << "a truncated file imported";
    } catch (const PubFormatError& e) {
        EXPECT_EQ(e.kind(), PubFormatErrorKind::Damaged) << e.what();
        // pubFormatErrorMessage wraps the given file name in curly quotes. Unlike the what() texts
        // above, it names the file.
        EXPECT_EQ(pubFormatErrorMessage(e, "cut.pub"),
                  "\u201Ccut.pub\u201D is a Publisher file, but it is damaged and could not be "
                  "opened.");
    }
}

// apache-poi/Sample.pub (Publisher 2007): two A4 pages on one master; page 1 has two text
// boxes, page 2 a 3 × 2 table and two text boxes of hyperlinks.
TEST(PubImport, CorpusSampleImportsPagesTextBoxesAndTable) {
    const PubImportResult result = importPub(corpusFile("apache-poi/Sample.pub"), "Sample.pub");
    const model::Publication& doc = result.doc;
    // These ASSERTs guard the later indexing of pages[0], pages[1] and masters[0].
    ASSERT_EQ(doc.pages.size(), 2u);
    EXPECT_EQ(doc.setup.paperId, "iso-a4");
    EXPECT_EQ(doc.meta.title, "Sample");
    ASSERT_EQ(doc.masters.size(), 1u);
    EXPECT_EQ(doc.masters[0]->name, "Master Page A");
    EXPECT_EQ(doc.pages[0]->masterId, doc.masters[0]->id);
    // A Publisher 2007 file is reported under the "2002+" range label, not its own version.
    EXPECT_EQ(result.report.source.publisherVersion, "2002+");

    std::vector<std::u16string> page1;
    // Every item on page 1 must be a text frame whose story exists. storyText joins paragraphs
    // with '\n', as the expected strings show, and the item order must match the list below.
    for (const model::ItemPtr& item : doc.pages[0]->items) {
        const auto* text = item->as<model::TextFrameData>();
        ASSERT_NE(text, nullptr) << item->type;
        const model::StoryPtr* story = doc.stories.find(text->storyId);
        ASSERT_NE(story, nullptr);
        page1.push_back(model::storyText(**story));
    }
    EXPECT_EQ(page1,
              (std::vector<std::u16string>{
                  u"This is some text on the first page\nIt\u2019s in times new roman, font "
                  u"size 10, all normal",
                  u"This is in bold and italic\nIt\u2019s Arial, 20 point font\nIt\u2019s in "
                  u"the second textbox on the first page"}));

    const model::Item* table = nullptr;
    for (const model::ItemPtr& item : doc.pages[1]->items) {
        // If the page held several tables, the last one found would be the one checked.
        if (item->type == "table") table = item.get();
    }
    ASSERT_NE(table, nullptr);
    const auto& cells = table->as<model::TableData>()->cells;
    // Three rows of two cells each; only the first row's width is asserted.
    ASSERT_EQ(cells.size(), 3u);
    ASSERT_EQ(cells[0].size(), 2u);
    const std::u16string corners[2][2] = {{u"Table on page 2", u"Top right"},
                                          {u"Bottom Left", u"Bottom Right"}};
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 2; ++c) {
            // r * 2 picks rows 0 and 2, so the four corners of the 3 × 2 table are read. For
            // example, r = 1 and c = 0 gives cells[2][0], "Bottom Left".
            const model::StoryPtr* story = doc.stories.find(cells[r * 2][c].storyId);
            ASSERT_NE(story, nullptr);
            EXPECT_EQ(model::storyText(**story), corners[r][c]);
        }
    }
    // Page numbers in report entries are zero-based: the table on the second page is listed as
    // page 1.
    EXPECT_EQ(entry(result.report, "table.basic")->pages, std::vector<int>{1});
}

// libmspub-test/12.0/fonts.pub embeds one font; it is reported, not imported.
TEST(PubImport, EmbeddedFontsAreReported) {
    const PubImportResult result = importPub(corpusFile("libmspub-test/12.0/fonts.pub"), "f.pub");
    const ReportEntry* fonts = entry(result.report, "font.embedded");
    ASSERT_NE(fonts, nullptr);
    // The single embedded font is counted in the message and marked Dropped. Because fonts are not
    // imported, no asset is created for it.
    EXPECT_EQ(fonts->message,
              "1 embedded font(s) (EOT) were not imported; install the fonts instead.");
    EXPECT_EQ(fonts->severity, ReportSeverity::Dropped);
    EXPECT_TRUE(result.doc.assets.empty());
}

// A picture reader plugged into the import gets the used picture ids, and its pictures become
// assets of the picture frames (apache-poi/51318.pub has one picture on its page).
TEST(PubImport, PicturesComeFromThePluggedReader) {
    std::set<std::string> asked;
    PubImportOptions options;
    // Records the ids the import asks for and answers each one with the same 8-byte PNG signature
    // buffer, sized 4 by 3 pixels. bytesUsed is the size of that one shared buffer.
    options.readPictures = [&asked](const PictureRequest& request, PubReport&) {
        asked = request.wantedIds;
        PictureResult result;
        for (const std::string& id : request.wantedIds) {
            // static, so the buffer is built once and every returned picture shares it through its
            // own shared_ptr.
            static const std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', 13, 10, 26, 10};
            result.pictures[id] = {
                id, "", "image/png", std::make_shared<const std::vector<std::uint8_t>>(png), 4, 3};
        }
        result.bytesUsed = 8;
        return result;
    };
    const auto bytes = corpusFile("apache-poi/51318.pub");
    // Without a reader the pictures stay unresolved and image.missing is reported.
    const PubImportResult without = importPub(bytes, "a.pub");
    EXPECT_NE(entry(without.report, "image.missing"), nullptr);
    const PubImportResult with = importPub(bytes, "a.pub", options);
    // A non-empty set shows that the reader was called and that the page uses at least one
    // picture.
    EXPECT_FALSE(asked.empty());
    EXPECT_EQ(entry(with.report, "image.missing"), nullptr);
    // Exactly one asset is expected per requested id.
    ASSERT_EQ(with.doc.assets.size(), asked.size());
    const model::AssetPtr& asset = with.doc.assets.begin()->second;
    EXPECT_EQ(asset->mime, "image/png");
    EXPECT_EQ(asset->pixelWidth, 4);
    // The result's own asset map also holds the asset under the same id.
    EXPECT_EQ(with.assets.count(asset->id), 1u);
}

// A stop request (a cancel or the time limit) ends the import at its next unit of work.
TEST(PubImport, AStoppedTokenEndsTheImport) {
    PubImportOptions options;
    // The token is cancelled before the call, so the first unit of work already throws
    // ImportStopped.
    options.cancel.emplace();
    options.cancel->cancel();
    EXPECT_THROW(importPub(corpusFile("apache-poi/Sample.pub"), "s.pub", options), ImportStopped);
    PubImportOptions late;
    late.cancel.emplace();
    // A deadline one second in the past counts as stopped even though cancel() was never called.
    late.cancel->setDeadline(CancelToken::Clock::now() - std::chrono::seconds(1));
    EXPECT_THROW(importPub(corpusFile("apache-poi/Sample.pub"), "s.pub", late), ImportStopped);
    PubImportOptions running;
    // A token that is present but neither cancelled nor past its deadline lets the import finish.
    // Having a token does not stop anything by itself.
    running.cancel.emplace();
    EXPECT_EQ(importPub(corpusFile("apache-poi/Sample.pub"), "s.pub", running).doc.pages.size(),
              2u);
}

// Object conversion ---------------------------------------------------------------------------

struct ConverterFixture {
    PubStructure structure;
    PubReport report;
    // budget is built from report, and member order guarantees report is constructed first.
    ImportBudget budget{report};
    std::vector<DrawingShape> shapes;

    // Forces seq 10 on the shape and, when given, on the record. This keeps the key in
    // structure.shapes, the escherBySeq entry and the buildShape argument in agreement; any seq a
    // test sets is overwritten.
    PubObject convert(DrawingShape shape, std::optional<PubShapeRecord> record = {}) {
        shape.seq = 10;
        if (record) {
            record->seq = 10;
            structure.shapes[10] = *record;
        }
        // assign replaces any earlier shape. shapes is not resized afterwards, so the pointer
        // stored in escherBySeq stays valid through buildShape.
        shapes.assign(1, std::move(shape));
        ObjectConverter converter(structure, report, budget);
        // Page size in EMU at 12700 per point: 7560000 gives 595.28 pt and 10692000 gives 841.89
        // pt. The centre checks below rely on this A4 size.
        converter.pageW = 7560000;
        converter.pageH = 10692000;
        converter.escherBySeq[10] = &shapes[0];
        auto objects = converter.buildShape(10, 0);
        EXPECT_TRUE(objects.has_value());
        // Only the first built object is returned. On an empty result the EXPECT above has already
        // failed, and a default PubObject keeps the caller going.
        return objects ? objects->front() : PubObject{};
    }
};

// The anchor is in EMU; the shape type defaults to 1.
DrawingShape anchored(EscherRect anchor, int type = 1) {
    DrawingShape shape;
    shape.shapeType = type;
    shape.anchor = anchor;
    return shape;
}

TEST(ObjectConverter, ClientAnchorsAreRelativeToThePageCentre) {
    ConverterFixture f;
    // ±914400 EMU is ±72 pt, so the box is 144 pt square. Anchored about the page centre, its
    // centre lands at (297.64, 420.94).
    const PubObject o = f.convert(anchored({-914400, -914400, 914400, 914400}));
    EXPECT_NEAR(o.width, 144, 1e-9);
    EXPECT_NEAR(o.height, 144, 1e-9);
    EXPECT_NEAR(o.x + o.width / 2, 595.275590551 / 2 * 1, 0.01);
    EXPECT_NEAR(o.y + o.height / 2, 841.889763779 / 2, 0.01);
}

TEST(ObjectConverter, RotationNearNinetyDegreesSwapsTheStoredBoxAboutItsCentre) {
    ConverterFixture f;
    // Left and top are minus half the page size in EMU, so the stored box is 200 × 100 pt at the
    // page's top-left corner, with its centre at (100, 50).
    DrawingShape shape =
        anchored({-3780000, -5346000, -3780000 + 200 * 12700, -5346000 + 100 * 12700});
    // Property 4 holds the rotation in 16.16 fixed point, so 90 << 16 is 90°. Swapping the box
    // about its centre gives 100 × 200 with x = 50 and y = -50.
    shape.props[4] = {90u << 16, std::nullopt};
    const PubObject o = f.convert(shape);
    EXPECT_NEAR(o.width, 100, 1e-6);
    EXPECT_NEAR(o.height, 200, 1e-6);
    EXPECT_NEAR(o.x + o.width / 2, 100, 1e-6);
    EXPECT_NEAR(o.y + o.height / 2, 50, 1e-6);
    EXPECT_EQ(o.rotation, 90);
}

TEST(ObjectConverter, TextBoxesWithoutInsetPropertiesGetTheDefaultInsets) {
    ConverterFixture f;
    PubShapeRecord record;
    record.textId = 3;
    // Type 202 with a record that has a textId becomes a Text object whose story id is that text
    // id written as a string.
    const PubObject o = f.convert(anchored({0, 0, 12700, 12700}, 202), record);
    ASSERT_EQ(o.type, PubObjectType::Text);
    EXPECT_EQ(o.storyId, "3");
    ASSERT_TRUE(o.insetsPt);
    // The default insets are 0.05 in (3.6 pt) above and below and 0.1 in (7.2 pt) at the sides.
    EXPECT_NEAR(o.insetsPt->top, 3.6, 1e-9);
    EXPECT_NEAR(o.insetsPt->bottom, 3.6, 1e-9);
    EXPECT_NEAR(o.insetsPt->left, 7.2, 1e-9);
    EXPECT_NEAR(o.insetsPt->right, 7.2, 1e-9);
    // A text box no object lists as a wrap partner does not push text away.
    EXPECT_EQ(o.wrap.mode, PubWrap::Mode::None);
}

TEST(ObjectConverter, GradientFocusPlacesTheForeColourInside) {
    ConverterFixture f;
    DrawingShape shape = anchored({0, 0, 12700, 12700});
    shape.props[384] = {4, std::nullopt};        // linear gradient
    shape.props[385] = {0x0000FF, std::nullopt}; // red fore colour
    shape.props[387] = {0xFF0000, std::nullopt}; // blue back colour
    shape.props[396] = {50, std::nullopt};       // focus 50 %
    // Colour values are read with red in the low byte: 0x0000FF gives (1, 0, 0) and 0xFF0000 gives
    // (0, 0, 1).
    const PubObject o = f.convert(shape);
    ASSERT_EQ(o.fill.type, PubFill::Type::Gradient);
    // Focus 50 mirrors the gradient: the back colour sits at both ends and the fore colour at the
    // middle stop 0.5, giving three stops instead of two.
    ASSERT_EQ(o.fill.stops.size(), 3u);
    const double offsets[] = {0, 0.5, 1};
    const PubRgb colours[] = {{0, 0, 1}, {1, 0, 0}, {0, 0, 1}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(o.fill.stops[i].offset, offsets[i]);
        EXPECT_EQ(o.fill.stops[i].color.rgb, colours[i]);
    }
    EXPECT_EQ(o.fill.angle, 270);
}

TEST(ObjectConverter, EqualBordersBecomeTheOutlineAndUnequalOnesAreReported) {
    // Builds a shape with four border property groups 64 ids apart. Each group gets colour 0, a
    // width of 25400 EMU (2 pt) and the same flag word; only the group at 1472 takes the width
    // passed in.
    auto bordered = [](std::uint32_t rightWidth) {
        DrawingShape shape = anchored({0, 0, 127000, 127000});
        for (std::uint16_t base : {1344, 1408, 1472, 1536}) {
            shape.tertiary[base] = {0x00000000, std::nullopt};
            shape.tertiary[base + 11] = {base == 1472 ? rightWidth : 25400u, std::nullopt};
            shape.tertiary[base + 63] = {(1u << 19) | (1u << 3), std::nullopt};
        }
        return shape;
    };
    ConverterFixture equal;
    const PubObject a = equal.convert(bordered(25400));
    ASSERT_TRUE(a.line);
    // 25400 / 12700 = 2 pt. Four equal borders merge into one outline of that width and nothing is
    // reported.
    EXPECT_NEAR(a.line->width, 2, 1e-9);
    EXPECT_FALSE(equal.report.has("shape.borders.perSide"));
    ConverterFixture unequal;
    // 50800 EMU (4 pt) on one side makes the sides unequal, so the converter reports
    // shape.borders.perSide.
    unequal.convert(bordered(50800));
    EXPECT_TRUE(unequal.report.has("shape.borders.perSide"));
}

// Publication builder ---------------------------------------------------------------------------

PubObject rectObject(const std::string& id, PubObjectType type, double x, double y, double w,
                     double h) {
    PubObject o;
    o.id = id;
    o.type = type;
    o.x = x, o.y = y, o.width = w, o.height = h;
    // Wrapping is off so that builder tests get no wrap behaviour unless they ask for it.
    o.wrap.mode = PubWrap::Mode::None;
    return o;
}

// Pairs the built publication with its report, finalised only after building so it holds every
// entry the builder added.
struct Built {
    BuiltPublication built;
    ImportReport report;
};

Built build(const PubDocument& doc) {
    // The report's own name is "t.pub", while the builder receives the path "dir/t.PUB".
    PubReport report({"t.pub", std::nullopt});
    BuiltPublication built = buildPublication(doc, report, "dir/t.PUB");
    return {std::move(built), report.build()};
}

PubDocument onePage(std::vector<PubObject> objects = {}) {
    PubDocument doc;
    // One page with id "1" and no master id.
    doc.pages.push_back({"1", std::nullopt, std::move(objects), false});
    return doc;
}

TEST(PublicationBuilder, InvalidPageSizeFallsBackToA4) {
    PubDocument doc = onePage();
    // Zero width and height are invalid, so the builder falls back to A4 and reports exactly one
    // code.
    doc.page.widthPt = 0;
    doc.page.heightPt = 0;
    const Built b = build(doc);
    EXPECT_EQ(b.built.doc.setup.paperId, "iso-a4");
    EXPECT_EQ(codes(b.report), std::vector<std::string>{"setup.pageSize.invalid"});
    // The title is the stem of the path: directory and extension are dropped, so "dir/t.PUB"
    // becomes "t".
    EXPECT_EQ(b.built.doc.meta.title, "t");
}

TEST(PublicationBuilder, RowsBecomeHorizontalGuidesOnEveryMaster) {
    PubDocument doc = onePage();
    doc.page.widthPt = 612;
    doc.page.heightPt = 792;
    doc.page.marginTop = doc.page.marginBottom = 36;
    // Between the margins lie 792 − 36 − 36 = 720 pt. Three rows with two 12 pt gutters are (720 −
    // 24) / 3 = 232 pt tall, so the gutters span 268–280 and 512–524, with a guide at each gutter
    // edge.
    doc.page.rows = 3;
    doc.page.rowGutterPt = 12;
    // The master has no guides of its own, so every guide comes from the page rows.
    doc.masters.push_back({"m", "Master", {}, std::nullopt});
    const Built b = build(doc);
    std::vector<double> ys;
    for (const model::Guide& g : b.built.doc.masters[0]->guides)
        ys.push_back(g.position);
    EXPECT_EQ(ys, (std::vector<double>{268, 280, 512, 524}));
}

TEST(PublicationBuilder, SchemeColoursBecomeSwatchReferencesAndTints) {
    PubDocument doc;
    PubColorValue accent;
    accent.space = PubColorValue::Space::Scheme;
    accent.slot = 0;
    accent.rgb = {0.2, 0.4, 0.6};
    doc.schemeColors.push_back({"Main", accent});
    PubObject same = rectObject("1", PubObjectType::Shape, 0, 0, 10, 10);
    same.fill.type = PubFill::Type::Solid;
    same.fill.color = accent;
    PubObject half = same;
    half.id = "2";
    // Each channel lies halfway from the accent colour to white: 0.2 + 0.8 × 0.5 = 0.6, 0.4 + 0.6
    // × 0.5 = 0.7, 0.6 + 0.4 × 0.5 = 0.8. The builder expresses this as the same swatch with tint
    // 0.5.
    half.fill.color.rgb = {0.6, 0.7, 0.8};
    doc.pages.push_back({"1", std::nullopt, {same, half}, false});
    const Built b = build(doc);
    const auto& items = b.built.doc.pages[0]->items;
    ASSERT_EQ(items.size(), 2u);
    const model::Color& c1 = items[0]->as<model::ShapeData>()->fill.color;
    const model::Color& c2 = items[1]->as<model::ShapeData>()->fill.color;
    EXPECT_EQ(c1.space, model::ColorSpace::Swatch);
    // An exact match references the swatch without a tint.
    EXPECT_FALSE(c1.tint);
    EXPECT_EQ(c2.space, model::ColorSpace::Swatch);
    EXPECT_EQ(c2.id, c1.id);
    EXPECT_EQ(c2.tint, 0.5);
}

TEST(PublicationBuilder, CroppedPictureShowsTheContentBeyondTheFrame) {
    PubObject picture = rectObject("1", PubObjectType::Picture, 0, 0, 100, 100);
    // Cutting 0.1 from each side leaves 80 % visible. The full image is therefore 100 / 0.8 = 125
    // pt wide and starts 0.1 × 125 = 12.5 pt before the frame edge.
    picture.crop = {0.1, 0.1, 0.1, 0.1};
    picture.imageId = "7";
    const Built b = build(onePage({picture}));
    const auto* image = b.built.doc.pages[0]->items[0]->as<model::ImageData>();
    ASSERT_NE(image, nullptr);
    EXPECT_NEAR(image->content.x, -12.5, 1e-9);
    EXPECT_NEAR(image->content.y, -12.5, 1e-9);
    EXPECT_NEAR(image->content.width, 125, 1e-9);
    EXPECT_EQ(image->fit, model::ImageFit::None);
    // No asset exists for image id "7", so the frame gets no asset id and image.missing lists page
    // 0.
    EXPECT_FALSE(image->assetId);
    EXPECT_NE(entry(b.report, "image.missing"), nullptr);
    EXPECT_EQ(entry(b.report, "image.missing")->pages, std::vector<int>{0});
}

TEST(PublicationBuilder, RotatedGroupsAreResolvedIntoTheirChildren) {
    PubObject group = rectObject("g", PubObjectType::Group, 0, 0, 100, 100);
    group.rotation = 90;
    PubObject child = rectObject("c", PubObjectType::Shape, 0, 0, 20, 10);
    child.rotation = 10;
    group.children.push_back(child);
    const Built b = build(onePage({group}));
    const model::Item& item = *b.built.doc.pages[0]->items[0];
    ASSERT_EQ(item.type, "group");
    // The group keeps its 90° angle, while its child receives the combined 90 + 10 = 100°.
    EXPECT_EQ(item.as<model::GroupData>()->angle, 90);
    const model::Item& turned = *item.as<model::GroupData>()->children[0];
    EXPECT_NEAR(turned.rotation, 100, 1e-9);
    // The child's centre (10, 5) turned by 90° about (50, 50) lies at (95, 10).
    EXPECT_NEAR(turned.x + turned.width / 2, 95, 1e-9);
    EXPECT_NEAR(turned.y + turned.height / 2, 10, 1e-9);
}

TEST(PublicationBuilder, ShapedTextBoxesGetAShapeBehindAPlainFrame) {
    PubObject box = rectObject("1", PubObjectType::Text, 10, 10, 100, 50);
    box.storyId = "s";
    // A rounded rectangle with a fill cannot be shown by the frame itself. The builder therefore
    // puts a shape item first, so it is drawn behind, and the text frame after it.
    box.geometry.kind = ShapeOutline::Kind::Rect;
    box.geometry.cornerRadius = 8;
    box.fill.type = PubFill::Type::Solid;
    PubDocument doc = onePage({box});
    // Story "s" holds one paragraph with one run, "Hello".
    doc.stories["s"] = {"s", {{std::nullopt, {}, {{u"Hello", {}, {}, {}}}}}, std::nullopt};
    const Built b = build(doc);
    const auto& items = b.built.doc.pages[0]->items;
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0]->type, "shape");
    EXPECT_EQ(items[0]->as<model::ShapeData>()->geometry.cornerRadius, 8);
    const auto* frame = items[1]->as<model::TextFrameData>();
    ASSERT_NE(frame, nullptr);
    // Fill and stroke move to the shape and the frame has none; text.shape records the change.
    EXPECT_EQ(frame->fill.type, model::FillType::None);
    EXPECT_FALSE(frame->stroke.color);
    EXPECT_NE(entry(b.report, "text.shape"), nullptr);
    EXPECT_EQ(model::storyText(**b.built.doc.stories.find(frame->storyId)), u"Hello");
}

TEST(PublicationBuilder, ChainsCrossingAMasterKeepTheTextInTheirFirstPart) {
    PubObject onMaster = rectObject("m1", PubObjectType::Text, 0, 0, 100, 100);
    onMaster.storyId = "s";
    // Both frames share one story: part 0 sits on the master and part 1 on the page.
    onMaster.chainIndex = 0;
    PubObject onPage = onMaster;
    onPage.id = "p1";
    onPage.chainIndex = 1;
    PubDocument doc = onePage({onPage});
    doc.pages[0].masterId = "m";
    doc.masters.push_back({"m", "Master", {onMaster}, std::nullopt});
    doc.stories["s"] = {"s", {{std::nullopt, {}, {{u"Chained", {}, {}, {}}}}}, std::nullopt};
    const Built b = build(doc);
    const auto* master = b.built.doc.masters[0]->items[0]->as<model::TextFrameData>();
    const auto* page = b.built.doc.pages[0]->items[0]->as<model::TextFrameData>();
    ASSERT_TRUE(master && page);
    // The chain is split. The master frame keeps the story with all its text, the page frame gets
    // a new empty story, and text.chain.masterPage is reported.
    EXPECT_NE(master->storyId, page->storyId);
    EXPECT_EQ(model::storyText(**b.built.doc.stories.find(master->storyId)), u"Chained");
    EXPECT_EQ(model::storyText(**b.built.doc.stories.find(page->storyId)), u"");
    EXPECT_NE(entry(b.report, "text.chain.masterPage"), nullptr);
}

TEST(PublicationBuilder, MostlyAmericanTextGivesInchesAndLosesItsLanguageAttribute) {
    PubObject box = rectObject("1", PubObjectType::Text, 0, 0, 100, 100);
    box.storyId = "s";
    PubDocument doc = onePage({box});
    // The en-US run has 16 characters against 3 for the fr-FR run.
    PubRun us{u"Color and center", {}, {}, {}};
    us.props.lang = "en-US";
    PubRun fr{u"Oui", {}, {}, {}};
    fr.props.lang = "fr-FR";
    doc.stories["s"] = {"s", {{std::nullopt, {}, {us, fr}}}, std::nullopt};
    const Built b = build(doc);
    // The document takes en-US and inch units. Runs in the document's language drop their lang
    // prop; other runs keep theirs.
    EXPECT_EQ(b.built.doc.meta.lang, "en-US");
    EXPECT_EQ(b.built.doc.units, "in");
    // Only one story exists, and the loop checks it whatever id the builder gave it.
    for (const auto& [id, s] : b.built.doc.stories) {
        const model::Paragraph& p = *s->paragraphs[0];
        ASSERT_EQ(p.runs.size(), 2u);
        EXPECT_FALSE(p.runs[0].props.contains("lang"));
        EXPECT_EQ(p.runs[1].props["lang"], "fr-FR");
    }
}

// Text stream tables ----------------------------------------------------------------------------

TEST(TextStream, LanguageIdentifiersGiveTagsOrLeaveTheLanguageUnset) {
    EXPECT_EQ(languageTag(0x0409), "en-US");
    EXPECT_EQ(languageTag(0x0C0A), "es-ES");
    // Ids 0x0400 and 0 leave the language unset (nullopt). An unknown id such as 0x1234 instead
    // gives an empty tag, which is a different result.
    EXPECT_EQ(languageTag(0x0400), std::nullopt);
    EXPECT_EQ(languageTag(0x0000), std::nullopt);
    EXPECT_EQ(languageTag(0x1234), "");
    // 21514 is the decimal form of 0x540A.
    EXPECT_EQ(languageTag(21514), "es-US");
}

TEST(TextStream, SymbolFontCodesMapToUnicode) {
    struct Case {
        const char* font;
        std::uint32_t code;
        char32_t expected;
    } cases[] = {
        {"wingdings", 0x20, 0x20},
        {"wingdings", 0x21, 0x1F589},
        {"wingdings", 0x22, 0x2702},
        {"wingdings", 0x4A, 0x263A},
        {"wingdings", 0x6C, 0x26AB},
        {"wingdings", 0xFC, 0x2713},
        {"wingdings", 0x7F, 0},
        {"wingdings 1", 0x4A, 0x263A},
        {"arial", 0x4A, 0},
        {"wingdings 2", 0x21, 0x1F58A},
        {"wingdings 2", 0x22, 0x1F58B},
        {"wingdings 2", 0x4A, 0x1F446},
        {"wingdings 2", 0x6C, 0x2462},
        {"wingdings 2", 0xFC, 0},
        {"wingdings 3", 0x21, 0x2B60},
        {"wingdings 3", 0x22, 0x2B62},
        {"wingdings 3", 0x4A, 0x2B85},
        {"wingdings 3", 0x6C, 0x1F857},
        {"wingdings 3", 0xFC, 0},
        {"webdings", 0x21, 0x1F577},
        {"webdings", 0x22, 0x1F578},
        {"webdings", 0x4A, 0x1F3DD},
        {"webdings", 0x6C, 0x1F7C8},
        {"webdings", 0xFC, 0x1F30D},
        {"symbol", 0x21, 0x21},
        {"symbol", 0x22, 0x2200},
        {"symbol", 0x4A, 0x3D1},
        {"symbol", 0x6C, 0x3BB},
        {"symbol", 0xFC, 0x23AB},
        {"symbol", 0x80, 0},
        {"symbol", 0xF0, 0},
    };
    // An expected value of 0 means no character. Codes outside a font's table and any code in a
    // non-symbol font such as arial give 0, and "wingdings 1" maps like "wingdings".
    for (const Case& c : cases)
        EXPECT_EQ(symbolToUnicode(c.font, c.code), c.expected) << c.font << " " << c.code;
    // Normalisation lowercases, trims both ends and collapses the inner run of spaces and a tab
    // into one space.
    EXPECT_EQ(normalizedFontName("  Wingdings \t  2 "), "wingdings 2");
    EXPECT_TRUE(isSymbolFont(normalizedFontName("WEBDINGS")));
}

} // namespace
} // namespace pagora::import::pub
