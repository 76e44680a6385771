// A Publisher file whose picture is a metafile: the picture store (built here around the corpus
// metafile emf/pillow/drawing.emf, as a Publisher file stores it) hands the converter's SVG to
// the import, and the PDF export draws that SVG as vector content, not as an image or nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../../output/PdfTestSupport.h"
#include "import/metafile/PubMetafiles.h"
#include "import/pub/PictureStore.h"
#include "import/pub/PubImport.h"
#include "model/Structure.h"
#include "output/ExportPdf.h"

namespace pagora::metafile {
namespace {

namespace fs = std::filesystem;
using ByteVector = std::vector<std::uint8_t>;

ByteVector readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void put16(ByteVector& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(ByteVector& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// An drawing record: version and instance, type, length, body.
ByteVector record(std::uint16_t type, std::uint16_t instance, const ByteVector& body,
                  std::uint16_t version = 0) {
    ByteVector out;
    put16(out, static_cast<std::uint16_t>(version | instance << 4));
    put16(out, type);
    put32(out, static_cast<std::uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// The drawing stream whose picture store holds one uncompressed EMF picture record.
ByteVector drawingWithEmf(const ByteVector& emf) {
    ByteVector body(16, 0xCD); // identifier
    put32(body, static_cast<std::uint32_t>(emf.size()));
    for (std::int32_t v : {0, 0, 100, 100})
        put32(body, static_cast<std::uint32_t>(v));
    put32(body, 127000);
    put32(body, 127000);
    put32(body, static_cast<std::uint32_t>(emf.size()));
    body.push_back(254); // not compressed
    body.push_back(0xFE);
    body.insert(body.end(), emf.begin(), emf.end());
    const ByteVector picture = record(0xF01A, 0, body);
    const ByteVector store = record(0xF001, 1, picture, 0xF);
    ByteVector group = record(0xF006, 0, ByteVector(16, 0));
    group.insert(group.end(), store.begin(), store.end());
    return record(0xF000, 0, group, 0xF);
}

TEST(PubMetafilePdf, AMetafilePictureIsVectorContentInThePdf) {
    const ByteVector emf = readBytes(fs::path(PAGORA_CORPORA_DIR) / "emf/pillow/drawing.emf");
    const ByteVector stream = drawingWithEmf(emf);
    import::pub::PubImportOptions options;
    options.readPictures = [reader = import::pub::pictureStoreReader(publisherMetafileConverter()),
                            &stream](const import::pub::PictureRequest& request,
                                     import::pub::PubReport& report) {
        // Every picture the file asks for is the store's one metafile.
        import::pub::PictureRequest ours = request;
        ours.drawingStream = stream;
        ours.delayStream.reset();
        ours.wantedIds = {"1"};
        import::pub::PictureResult one = reader(ours, report);
        import::pub::PictureResult result;
        result.bytesUsed = one.bytesUsed;
        if (const auto it = one.pictures.find("1"); it != one.pictures.end())
            for (const std::string& id : request.wantedIds) {
                result.pictures[id] = it->second;
                result.pictures[id].id = id;
            }
        return result;
    };
    // apache-poi/51318.pub has one picture frame on its page.
    const ByteVector pub = readBytes(fs::path(PAGORA_CORPORA_DIR) / "pub/apache-poi/51318.pub");
    const import::pub::PubImportResult imported = import::pub::importPub(pub, "51318.pub", options);
    ASSERT_EQ(imported.doc.assets.size(), 1u);
    const model::AssetPtr& asset = imported.doc.assets.begin()->second;
    ASSERT_EQ(asset->mime, "image/svg+xml");

    const model::Item* frame = nullptr;
    for (const model::ItemPtr& item : imported.doc.pages.at(0)->items)
        if (item && item->as<model::ImageData>()) frame = item.get();
    ASSERT_NE(frame, nullptr);

    const output::AssetLookup assets =
        [&imported](const std::string& id) -> std::optional<std::span<const std::uint8_t>> {
        const auto it = imported.assets.find(id);
        if (it == imported.assets.end() || !it->second) return std::nullopt;
        return std::span<const std::uint8_t>(*it->second);
    };
    output::PdfExportOptions pdfOptions;
    pdfOptions.pages = std::vector<int>{0};
    const output::PdfExportResult pdf = output::exportPdf(
        imported.doc, text::LayoutResult{}, output::testing::shippedRegistry(), assets, pdfOptions);
    const std::string text(pdf.bytes.begin(), pdf.bytes.end());
    EXPECT_EQ(text.find("/Subtype /Image"), std::string::npos) << "drawn as vectors, not pixels";

    // The centre of the frame shows the red of the drawing's ellipse.
    const std::string path = ::testing::TempDir() + "pub-metafile.pdf";
    output::testing::writeFile(path, pdf.bytes);
    const auto pixel =
        output::testing::renderedPixel(path, 1, static_cast<int>(frame->x + frame->width / 2),
                                       static_cast<int>(frame->y + frame->height / 2));
    EXPECT_GT(pixel[0], 200);
    EXPECT_LT(pixel[1], 60);
    EXPECT_LT(pixel[2], 60);
}

} // namespace
} // namespace pagora::metafile
