// Whole documents written from hand-built page scenes and checked with real PDF readers: qpdf
// for structure, pdffonts for embedded subsets with ToUnicode maps, pdftotext for the text
// (Latin with ligatures, a CFF face, Arabic, Thai) and pdftoppm for rendered colours. Pictures
// come from the shared corpora (png/pngsuite/png/basn6a08.png, jpeg/hopper.jpg).
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>

#include "PdfTestSupport.h"
#include "output/ScenePdf.h"
#include "text/BundledFonts.h"

namespace pagora::output {
namespace {

using model::PathCommand;
using testing::faceId;
using testing::renderedPixel;
using testing::shapeRun;

// Builds a closed rectangle from the corner (x, y), going along x first and then y. For example,
// rectPath(20, 20, 100, 60) visits (20,20), (120,20), (120,80) and (20,80), then closes.
model::Path rectPath(double x, double y, double w, double h) {
    return {PathCommand::move(x, y), PathCommand::line(x + w, y), PathCommand::line(x + w, y + h),
            PathCommand::line(x, y + h), PathCommand::close()};
}

// Gives a fill-only path node. Every Paint field except the colour keeps its default, and no
// stroke is set.
SceneNode filled(const model::Path& path, const model::Color& color) {
    PathNode node;
    node.path = path;
    // Assigning Paint{} first gives fill a value, so the -> on the next line has one to reach.
    node.fill = Paint{};
    node.fill->color = color;
    return SceneNode{node};
}

// Shapes the string with the face that faceId resolves for the family, at the given size and
// origin. The colour is always black.
SceneNode text(const std::string& family, const std::string& utf8, double size, double x,
               double y) {
    GlyphsNode node;
    node.run = shapeRun(faceId(family), utf8, size, x, y);
    node.color = model::black();
    return SceneNode{node};
}

SceneNode image(const std::string& assetId, double x, double y, double w, double h) {
    // The node only names an asset id. The second string and the pointer are left empty; the
    // writer resolves the id through the AssetLookup passed to writeScenePdf.
    return SceneNode{ImageNode{assetId, "", x, y, w, h, nullptr}};
}

// Used both in the scene and as the text pdftotext must return, so the escapes must stay identical
// in both places.
const std::string kArabic =
    "\u0645\u0631\u062d\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645";
const std::string kThai = "\u0e2a\u0e27\u0e31\u0e2a\u0e14\u0e35\u0e04\u0e23\u0e31\u0e1a";

// Two pages exercising every primitive the painter draws.
std::vector<PageScene> sampleScenes() {
    PageScene first;
    first.width = 300;
    first.height = 400;
    // RenderedShapesHaveTheirColours samples (70,50) inside this red rectangle and (170,50) inside
    // the CMYK square.
    first.nodes.push_back(filled(rectPath(20, 20, 100, 60), model::rgb(1, 0, 0)));
    first.nodes.push_back(filled(rectPath(140, 20, 60, 60), model::cmyk(0, 1, 0, 0)));

    PathNode dashed;
    // A single quadratic curve stroked with a 6-on, 3-off dash, bevel joins and round caps.
    dashed.path = {PathCommand::move(20, 90), PathCommand::quad(150, 60, 280, 90)};
    dashed.stroke =
        StrokeStyle{model::rgb(0, 0, 0), 2, {6, 3}, model::LineJoin::Bevel, model::LineCap::Round};
    first.nodes.push_back(SceneNode{dashed});

    // Two overlapping blue squares at half opacity: one transparency group, so the overlap is
    // no darker than either square.
    GroupNode translucent;
    // The opacity sits on the group rather than on each square, so the overlap is composited once.
    // Both sampled pixels, (30,110) alone and (65,145) in the overlap, expect about 127,127,255,
    // which is blue at half strength over white.
    translucent.opacity = 0.5;
    translucent.children = {filled(rectPath(20, 100, 60, 60), model::rgb(0, 0, 1)),
                            filled(rectPath(50, 130, 60, 60), model::rgb(0, 0, 1))};
    first.nodes.push_back(SceneNode{translucent});

    // A green square clipped to a smaller one, moved by the group transform.
    GroupNode clipped;
    // The translation moves the clip as well as the square. The clip becomes x 200..260, y
    // 100..160 and the square x 180..290, y 90..200, so (230,130) is green and (275,180), inside
    // the square but outside the clip, stays white.
    clipped.transform = model::Matrix{1, 0, 0, 1, 100, 0};
    clipped.clip = SceneClip{rectPath(100, 100, 60, 60), FillRule::Nonzero};
    clipped.children = {filled(rectPath(80, 90, 110, 110), model::rgb(0, 0.5, 0))};
    first.nodes.push_back(SceneNode{clipped});

    // Four faces in all. EveryFontIsAnEmbeddedSubsetWithToUnicode expects exactly four font
    // families, with this CFF face as CID Type 0C and the other three as CID TrueType.
    first.nodes.push_back(text("Liberation Serif", "Office fit", 18, 20, 230));
    first.nodes.push_back(text("TeX Gyre Pagella", "Pagella serif", 18, 20, 260));
    first.nodes.push_back(text("Noto Sans Arabic", kArabic, 18, 20, 300));
    first.nodes.push_back(text("Noto Sans Thai", kThai, 18, 20, 340));
    // The scene y axis runs down from the top. With a 400-high page this box becomes PDF /Rect [20
    // 165 120 190], since 400 - 210 - 25 = 165.
    first.nodes.push_back(SceneNode{LinkNode{"https://example.org/", 20, 210, 100, 25}});
    // The leading space and mixed case must not let the script scheme through. The tests require
    // that "alert" never appears in the file and that only one Link annotation exists.
    first.nodes.push_back(SceneNode{LinkNode{" JavaScript:alert(1)", 20, 240, 100, 25}});

    PageScene second;
    // The second page is marked with page index 1; pdftoppm samples it as page 2.
    second.pageIndex = 1;
    second.width = 300;
    second.height = 400;
    second.nodes.push_back(image("png", 20, 20, 64, 64));
    second.nodes.push_back(image("jpeg", 100, 20, 64, 64));
    // Same bytes under a second id. The file must still hold a single JPEG image object for both
    // placements.
    second.nodes.push_back(image("jpeg-again", 180, 20, 64, 64));
    // Assets has no entry for this id, so the lookup returns nullopt. QpdfFindsNoErrorsOrWarnings
    // still expects the result's warnings to be empty.
    second.nodes.push_back(image("missing", 20, 100, 64, 64));
    second.nodes.push_back(text("TeX Gyre Pagella", "Second page", 12, 20, 200));

    // A red-to-blue linear gradient through a green middle stop, and black fading to clear.
    PathNode gradient;
    // Covers x 20..220 and y 250..290, with the gradient axis along y = 270. Its midpoint x = 120
    // falls on the 0.5 green stop.
    gradient.path = rectPath(20, 250, 200, 40);
    gradient.fill = Paint{};
    gradient.fill->type = PaintType::Linear;
    gradient.fill->x0 = 20;
    gradient.fill->x1 = 220;
    gradient.fill->y0 = gradient.fill->y1 = 270;
    gradient.fill->stops = {
        {0, model::rgb(1, 0, 0)}, {0.5, model::rgb(0, 1, 0)}, {1, model::rgb(0, 0, 1)}};
    second.nodes.push_back(SceneNode{gradient});
    // The copy carries the whole Paint. Only type, centre, radius and stops are changed, so the
    // linear x0..y1 values stay behind in the radial fill.
    PathNode fading = gradient;
    fading.path = rectPath(20, 300, 200, 40);
    fading.fill->type = PaintType::Radial;
    fading.fill->cx = 20;
    fading.fill->cy = 320;
    fading.fill->r = 200;
    // The fourth rgb argument is alpha. At (120,320), 100 units from the centre, the fade is half
    // done, giving grey 127 over white.
    fading.fill->stops = {{0, model::rgb(0, 0, 0, 1)}, {1, model::rgb(0, 0, 0, 0)}};
    second.nodes.push_back(SceneNode{fading});
    return {first, second};
}

// Asset bytes keyed by the ids used in sampleScenes. The JPEG is copied under a second id to test
// that identical content is shared.
struct Assets {
    std::map<std::string, std::vector<std::uint8_t>> bytes;
    Assets() {
        const std::string corpora = PAGORA_CORPORA_DIR;
        bytes["png"] = testing::readFile(corpora + "/png/pngsuite/png/basn6a08.png");
        bytes["jpeg"] = testing::readFile(corpora + "/jpeg/hopper.jpg");
        bytes["jpeg-again"] = bytes["jpeg"];
    }
    AssetLookup lookup() const {
        // The lambda captures this, so the spans it returns are valid only while this Assets
        // lives. writeSample keeps its Assets in a static for that reason. An unknown id yields
        // nullopt.
        return [this](const std::string& id) -> std::optional<std::span<const std::uint8_t>> {
            const auto it = bytes.find(id);
            if (it == bytes.end()) return std::nullopt;
            return std::span<const std::uint8_t>(it->second);
        };
    }
};

// Options are fixed, including the creation date, and the Assets are built once. Two calls should
// therefore give the same input, which WritingTwiceGivesIdenticalBytes relies on.
ScenePdfResult writeSample() {
    static const Assets assets;
    ScenePdfOptions options;
    options.info.title = "Scene test";
    options.info.producer = "Pagora DTP";
    options.info.creationDate = pdfDate(std::string_view("2024-05-01T10:00:00Z"));
    options.language = "en";
    return writeScenePdf(sampleScenes(), testing::shippedRegistry(), assets.lookup(), options);
}

class ScenePdf : public ::testing::Test {
protected:
    // Writes the sample PDF once for the whole suite. The raw pointers are freed in
    // TearDownTestSuite, and every ScenePdf test reads the same file at path.
    static void SetUpTestSuite() {
        result = new ScenePdfResult(writeSample());
        dir = new testing::ScratchDir();
        path = dir->file("scene.pdf");
        testing::writeFile(path, result->bytes);
    }
    static void TearDownTestSuite() {
        delete result;
        delete dir;
    }
    static ScenePdfResult* result;
    static testing::ScratchDir* dir;
    static std::string path;
};

ScenePdfResult* ScenePdf::result = nullptr;
testing::ScratchDir* ScenePdf::dir = nullptr;
std::string ScenePdf::path;

TEST_F(ScenePdf, QpdfFindsNoErrorsOrWarnings) {
    // gtest streams the message only when the check fails, that is when warnings is non-empty, so
    // front() is never called on an empty vector.
    EXPECT_TRUE(result->warnings.empty()) << result->warnings.front();
    const auto check = testing::run("qpdf --check " + path);
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_NE(check.output.find("No syntax or stream encoding errors found"), std::string::npos)
        << check.output;
    EXPECT_EQ(check.output.find("WARNING"), std::string::npos) << check.output;
}

TEST_F(ScenePdf, EveryFontIsAnEmbeddedSubsetWithToUnicode) {
    // pdffonts prints two heading lines and then one row per font, beginning with the font name.
    const auto fonts = testing::run("pdffonts " + path);
    ASSERT_EQ(fonts.status, 0) << fonts.output;
    std::istringstream lines(fonts.output);
    std::string line;
    std::getline(lines, line); // header
    std::getline(lines, line); // rule
    std::map<std::string, std::string> types;
    while (std::getline(lines, line)) {
        if (line.empty()) continue;
        std::istringstream fields(line);
        std::string fontName;
        fields >> fontName;
        // A subset name carries a six-letter tag followed by '+', so index 6 must be the plus
        // sign.
        EXPECT_EQ(fontName[6], '+') << line;
        EXPECT_NE(line.find("Identity-H"), std::string::npos) << line;
        // These are the emb, sub and uni columns, all required to say yes.
        EXPECT_NE(line.find("yes yes yes"), std::string::npos) << line; // emb sub uni
        const std::string suffix = "-Identity-H";
        ASSERT_EQ(fontName.substr(fontName.size() - suffix.size()), suffix);
        // Strips the 7-character tag and the suffix. For example,
        // "ABCDEF+LiberationSerif-Identity-H" has 33 characters, and substr(7, 33 - 7 - 11) gives
        // "LiberationSerif". A family listed more than once collapses into one key.
        types[fontName.substr(7, fontName.size() - 7 - suffix.size())] = line;
    }
    ASSERT_EQ(types.size(), 4u) << fonts.output;
    EXPECT_NE(types["LiberationSerif"].find("CID TrueType"), std::string::npos);
    EXPECT_NE(types["NotoSansArabic-Regular"].find("CID TrueType"), std::string::npos);
    EXPECT_NE(types["NotoSansThai-Regular"].find("CID TrueType"), std::string::npos);
    EXPECT_NE(types["TeXGyrePagella-Regular"].find("CID Type 0C"), std::string::npos);
}

TEST_F(ScenePdf, TextComesBackFromEveryScript) {
    // The trailing "-" sends the text to standard output, where run captures it.
    const auto text = testing::run("pdftotext -enc UTF-8 " + path + " -");
    ASSERT_EQ(text.status, 0) << text.output;
    for (const std::string& expected : {std::string("Office fit"), std::string("Pagella serif"),
                                        kArabic, kThai, std::string("Second page")})
        EXPECT_NE(text.output.find(expected), std::string::npos) << expected << "\n" << text.output;
}

// Allows a difference of up to 3 in each channel, to absorb reader rounding and anti-aliasing.
void expectColour(const std::array<int, 3>& actual, const std::array<int, 3>& expected) {
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(actual[i], expected[i], 3) << "channel " << i;
}

TEST_F(ScenePdf, RenderedShapesHaveTheirColours) {
    SCOPED_TRACE("red rectangle");
    expectColour(renderedPixel(path, 1, 70, 50), {255, 0, 0});
    SCOPED_TRACE("CMYK magenta (the reader converts to RGB with its own profile)");
    const auto magenta = renderedPixel(path, 1, 170, 50);
    EXPECT_GT(magenta[0], 200);
    EXPECT_LT(magenta[1], 20);
    EXPECT_GT(magenta[2], 100);
    SCOPED_TRACE("half-opaque blue, alone and where the squares overlap");
    expectColour(renderedPixel(path, 1, 30, 110), {127, 127, 255});
    expectColour(renderedPixel(path, 1, 65, 145), {127, 127, 255});
    SCOPED_TRACE("clipped green, inside and outside the clip");
    expectColour(renderedPixel(path, 1, 230, 130), {0, 128, 0});
    expectColour(renderedPixel(path, 1, 275, 180), {255, 255, 255});
    SCOPED_TRACE("linear gradient ends and middle");
    // At x = 21 the position is t = 1/200 = 0.005, which is 1% of the way from the red stop to the
    // green one. That gives about 252 red and 3 green, within tolerance of 253,2,0.
    expectColour(renderedPixel(path, 2, 21, 270), {253, 2, 0});
    expectColour(renderedPixel(path, 2, 120, 270), {0, 255, 0});
    expectColour(renderedPixel(path, 2, 219, 270), {0, 2, 253});
    SCOPED_TRACE("radial fade from opaque black to clear");
    // One unit from the centre the alpha is still about 0.995, so black over white renders near 1.
    expectColour(renderedPixel(path, 2, 21, 320), {1, 1, 1});
    expectColour(renderedPixel(path, 2, 120, 320), {127, 127, 127});
    expectColour(renderedPixel(path, 2, 219, 320), {254, 254, 254});
    SCOPED_TRACE("JPEG picture is drawn");
    const auto photo = renderedPixel(path, 2, 132, 52);
    // Only proves that something other than the white page background was painted there.
    EXPECT_FALSE(photo[0] == 255 && photo[1] == 255 && photo[2] == 255);
}

TEST_F(ScenePdf, PicturesAreSharedAndLinksAnnotated) {
    // Searches the raw file bytes as text, so these checks depend on the writer's exact spelling
    // of keys and spacing.
    const std::string file = testing::asText(result->bytes);
    std::size_t images = 0;
    for (std::size_t at = file.find("/Subtype /Image"); at != std::string::npos;
         at = file.find("/Subtype /Image", at + 1))
        ++images;
    // If the two JPEG ids were not shared, there would be four image objects.
    EXPECT_EQ(images, 3u); // the JPEG once for both assets, the PNG and its soft mask
    EXPECT_NE(file.find("/Filter /DCTDecode"), std::string::npos);
    EXPECT_NE(file.find("/SMask "), std::string::npos);
    EXPECT_NE(file.find("/A <</S /URI/URI (https://example.org/)>>"), std::string::npos);
    EXPECT_NE(file.find("/Rect [20 165 120 190]"), std::string::npos);
    EXPECT_EQ(file.find("alert"), std::string::npos);
    // Looks for a second Link annotation after the first one. Finding none shows the script link
    // produced no annotation at all.
    EXPECT_EQ(file.find("/Subtype /Link", file.find("/Subtype /Link") + 1), std::string::npos);
    EXPECT_NE(file.find("/Lang (en)"), std::string::npos);
    // The ISO timestamp given to pdfDate in writeSample must appear in PDF date form.
    EXPECT_NE(file.find("/CreationDate (D:20240501100000Z)"), std::string::npos);
}

TEST_F(ScenePdf, WritingTwiceGivesIdenticalBytes) {
    // The bytes must match exactly, so subset tags and object order must come out the same on
    // every run.
    EXPECT_EQ(writeSample().bytes, result->bytes);
}

TEST(ScenePdfFonts, UnsubsettedFontsAreEmbeddedWholeWithoutTag) {
    std::vector<PageScene> scenes(1);
    scenes[0].width = scenes[0].height = 100;
    scenes[0].nodes.push_back(text("Liberation Serif", "Whole", 12, 10, 50));
    ScenePdfOptions options;
    options.subsetting = FontSubsetting::Disabled;
    // Passes an empty asset lookup, since this scene holds no images.
    const auto result = writeScenePdf(scenes, testing::shippedRegistry(), {}, options);
    testing::ScratchDir dir;
    testing::writeFile(dir.file("whole.pdf"), result.bytes);
    const auto fonts = testing::run("pdffonts " + dir.file("whole.pdf"));
    // With subsetting disabled, the font name carries no six-letter tag, and the sub column reads
    // no.
    EXPECT_NE(fonts.output.find("\nLiberationSerif-Identity-H "), std::string::npos)
        << fonts.output;
    EXPECT_NE(fonts.output.find("yes no  yes"), std::string::npos) << fonts.output;
    EXPECT_EQ(testing::run("qpdf --check " + dir.file("whole.pdf")).status, 0);
}

// Renders the same scene once with subsets and once with whole fonts, then compares the two PPM
// files byte for byte.
TEST(ScenePdfFonts, SubsetsRenderExactlyLikeTheWholeFonts) {
    // Subsets keep glyph ids, so the codes in the content select the same outlines.
    std::vector<PageScene> scenes(1);
    scenes[0].width = 300;
    scenes[0].height = 160;
    scenes[0].nodes.push_back(text("Liberation Serif", "Office fit Wag", 20, 10, 30));
    scenes[0].nodes.push_back(text("TeX Gyre Pagella", "Pagella ffi", 20, 10, 65));
    scenes[0].nodes.push_back(text("Noto Sans Arabic", kArabic, 20, 10, 100));
    scenes[0].nodes.push_back(text("Noto Sans Thai", kThai, 20, 10, 140));
    testing::ScratchDir dir;
    std::vector<std::vector<std::uint8_t>> renders;
    for (FontSubsetting subsetting : {FontSubsetting::Enabled, FontSubsetting::Disabled}) {
        ScenePdfOptions options;
        options.subsetting = subsetting;
        const auto result = writeScenePdf(scenes, testing::shippedRegistry(), {}, options);
        EXPECT_TRUE(result.warnings.empty());
        const std::string name = dir.file(subsetting == FontSubsetting::Enabled ? "sub" : "whole");
        testing::writeFile(name + ".pdf", result.bytes);
        // -singlefile makes pdftoppm write name.ppm with no page-number suffix, which readFile
        // expects.
        const auto rendered = testing::run("pdftoppm -r 100 -singlefile " + name + ".pdf " + name);
        ASSERT_EQ(rendered.status, 0) << rendered.output;
        renders.push_back(testing::readFile(name + ".ppm"));
    }
    ASSERT_GT(renders[0].size(), 1000u);
    // Skips the first 20 bytes, where the PPM header lies, before counting dark samples.
    const auto ink = std::count_if(renders[0].begin() + 20, renders[0].end(),
                                   [](std::uint8_t v) { return v < 128; });
    EXPECT_GT(ink, 1000); // the text left ink on the page
    EXPECT_TRUE(renders[0] == renders[1]);
}

// A font collection made of two shipped files: each face's table offsets are moved to where
// its file lands in the collection.
std::vector<std::uint8_t> collectionOf(const std::vector<std::vector<std::uint8_t>>& files) {
    // The collection tag followed by version 1.0. The face count goes at byte 8 and one 32-bit
    // offset per face from byte 12.
    std::vector<std::uint8_t> out{'t', 't', 'c', 'f', 0, 1, 0, 0};
    auto put32 = [](std::vector<std::uint8_t>& v, std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            v[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
    };
    out.resize(12 + 4 * files.size());
    put32(out, 8, static_cast<std::uint32_t>(files.size()));
    for (std::size_t f = 0; f < files.size(); ++f) {
        // Rounds up to a multiple of 4, so each face starts aligned. For example, a size of 21
        // becomes 24.
        out.resize((out.size() + 3) & ~std::size_t{3});
        const std::size_t base = out.size();
        put32(out, 12 + 4 * f, static_cast<std::uint32_t>(base));
        out.insert(out.end(), files[f].begin(), files[f].end());
        // numTables is read from bytes 4-5 of the face's own header. Each 16-byte table record
        // follows the 12-byte header, with its offset field 8 bytes into the record.
        const std::size_t tables = files[f][4] << 8 | files[f][5];
        for (std::size_t t = 0; t < tables; ++t) {
            const std::size_t at = base + 12 + 16 * t + 8;
            const std::uint32_t offset = static_cast<std::uint32_t>(
                out[at] << 24 | out[at + 1] << 16 | out[at + 2] << 8 | out[at + 3]);
            // Table offsets in a collection count from the start of the collection, so the face's
            // base is added to each one. Checksums are left as they were.
            put32(out, at, offset + static_cast<std::uint32_t>(base));
        }
    }
    return out;
}

TEST(ScenePdfFonts, FaceOfACollectionIsSubsetAlone) {
    // Uses a fresh registry holding only the collection, not the shipped one.
    text::HbFontRegistry registry;
    const auto faces = registry.registerFont(
        collectionOf({text::readBundledFontFile("LiberationSerif-Regular.ttf"),
                      text::readBundledFontFile("LiberationSans-Regular.ttf")}));
    ASSERT_EQ(faces.size(), 2u);
    // The second face, Liberation Sans, is the one drawn, so the subset must come from that face
    // alone.
    ASSERT_EQ(faces[1].faceIndex, 1);
    std::vector<PageScene> scenes(1);
    scenes[0].width = 200;
    scenes[0].height = 100;
    GlyphsNode node;
    node.run = testing::shapeRun(faces[1].id, "Second face", 14, 10, 50, 0, registry);
    scenes[0].nodes.push_back(SceneNode{node});
    testing::ScratchDir dir;

    // With default options the face is subset; pdffonts must then show a tagged LiberationSans.
    const auto subset = writeScenePdf(scenes, registry, {});
    EXPECT_TRUE(subset.warnings.empty());
    testing::writeFile(dir.file("collection.pdf"), subset.bytes);
    EXPECT_EQ(testing::run("qpdf --check " + dir.file("collection.pdf")).status, 0);
    const auto fonts = testing::run("pdffonts " + dir.file("collection.pdf"));
    EXPECT_NE(fonts.output.find("+LiberationSans-Identity-H"), std::string::npos) << fonts.output;
    const auto text = testing::run("pdftotext " + dir.file("collection.pdf") + " -");
    EXPECT_NE(text.output.find("Second face"), std::string::npos) << text.output;

    // Without subsetting the whole collection would be embedded, which readers cannot use.
    ScenePdfOptions whole;
    whole.subsetting = FontSubsetting::Disabled;
    const auto full = writeScenePdf(scenes, registry, {}, whole);
    // Exactly one warning, naming the face id, is expected when whole embedding meets a
    // collection.
    ASSERT_EQ(full.warnings.size(), 1u);
    EXPECT_EQ(full.warnings[0], "Font " + faces[1].id +
                                    " is a collection and could not be subset; text may not "
                                    "render");
}

TEST(ScenePdfLinks, OnlyWebAndMailSchemesAreExported) {
    // Scheme matching ignores case, and leading whitespace does not smuggle a scheme through. A
    // bare host and the empty string are refused.
    const std::pair<const char*, bool> cases[] = {
        {"https://example.org", true}, {"HTTP://example.org", true},
        {"mailto:a@b.c", true},        {"javascript:alert(1)", false},
        {" \tJavaScript:x", false},    {"file:///etc/passwd", false},
        {"example.org", false},        {"", false},
    };
    for (const auto& [url, exported] : cases)
        EXPECT_EQ(isExportableLink(url), exported) << url;
}

TEST(ScenePdfFonts, UnknownFontIsReportedAndSkipped) {
    std::vector<PageScene> scenes(1);
    scenes[0].width = scenes[0].height = 100;
    GlyphsNode glyphs;
    // No registered face has this id. The writer must skip the run and report the id in exactly
    // one warning.
    glyphs.run.fontId = "Nowhere|400|normal";
    glyphs.run.glyphs.push_back({.glyphId = 3, .cluster = 0, .x = 10, .y = 10, .advance = 5});
    scenes[0].nodes.push_back(SceneNode{glyphs});
    const auto result = writeScenePdf(scenes, testing::shippedRegistry(), {});
    ASSERT_EQ(result.warnings.size(), 1u);
    EXPECT_NE(result.warnings[0].find("Nowhere|400|normal"), std::string::npos);
}

} // namespace
} // namespace pagora::output
