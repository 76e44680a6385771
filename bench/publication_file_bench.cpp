// Saving and opening a ".pdtp" file: a 100-page publication with a text frame on every page, 40
// pictures (JPEG photographs, stored as they are, and PNG files, deflated) and three embedded
// fonts. Reports the time of each and the file size next to the bytes of the assets alone, the
// floor any container of these assets has.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/PublicationFile.h"
#include "model/NewPublication.h"
#include "model/NewRecords.h"

namespace {

using namespace pagora;

// Throws if the file cannot be opened, so a missing corpus picture or font stops fixture
// construction instead of adding an empty asset.
core::Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return core::Bytes(std::istreambuf_iterator<char>(in), {});
}

// assets maps each asset id to its bytes under the same id the publication's asset records use.
// assetBytes sums every asset, and jpegBytes only the JPEG part of that sum.
struct Fixture {
    model::PublicationPtr publication;
    core::AssetStore assets;
    std::size_t assetBytes = 0;
    std::size_t jpegBytes = 0;
};

// Words of ordinary length, so the document text compresses like prose.
std::u16string prose(int words, unsigned seed) {
    static const char16_t* const vocabulary[] = {
        u"the",     u"layout",  u"of",    u"page",       u"columns", u"text",   u"flows",
        u"through", u"linked",  u"boxes", u"newsletter", u"spring",  u"garden", u"community",
        u"meeting", u"evening", u"and",   u"with",       u"picture", u"caption"};
    std::u16string text;
    for (int w = 0; w < words; ++w) {
        // A linear congruential step wrapping modulo 2^32. The word is taken from bits 16 and up,
        // because the low bits of such a generator repeat with short periods. Seed 1 becomes
        // 1103527590; 1103527590 >> 16 = 16838, and 16838 % 20 = 18, which picks "picture".
        seed = seed * 1103515245u + 12345u;
        // Every 60th word starts a new line instead of a space, so 500 words hold 8 line breaks
        // (at words 60, 120, …, 480).
        if (w) text += (w % 60 == 0) ? u"\n" : u" ";
        text += vocabulary[(seed >> 16) % std::size(vocabulary)];
    }
    return text;
}

const Fixture& fixture() {
    // Built once, on the first call, so neither benchmark times the file reads or the model
    // building.
    static const Fixture built = [] {
        Fixture f;
        model::NewPublicationOptions options;
        options.pageCount = 100;
        // Starts with 100 pages. Each one is later replaced by a copy that carries its frames.
        model::Publication p = model::newPublication(options);

        const std::string corpora = PAGORA_CORPORA_DIR;
        const std::vector<std::pair<std::string, std::string>> pictures = {
            {corpora + "/jpeg/pil_sample_rgb.jpg", "image/jpeg"},
            {corpora + "/jpeg/hopper.jpg", "image/jpeg"},
            {corpora + "/jpeg/exif-72dpi-int.jpg", "image/jpeg"},
            {corpora + "/png/pngsuite/png/basn6a08.png", "image/png"},
            {corpora + "/png/pngsuite/png/basn2c16.png", "image/png"}};
        // Adds the metadata record to the publication and the bytes to the store under one id, so
        // the writer can find the bytes for each record.
        auto addAsset = [&](const std::string& id, model::AssetKind kind, const std::string& mime,
                            core::Bytes bytes) {
            model::Asset asset;
            asset.id = id;
            asset.kind = kind;
            asset.mime = mime;
            asset.name = id;
            asset.byteLength = double(bytes.size());
            f.assetBytes += bytes.size();
            if (mime == "image/jpeg") f.jpegBytes += bytes.size();
            p.assets.put(id, std::make_shared<const model::Asset>(asset));
            f.assets[id] = std::make_shared<const core::Bytes>(std::move(bytes));
        };
        // The 40 pictures cycle through the 5 files: k % 5 of 0 to 2 gives JPEG and 3 to 4 gives
        // PNG, so there are 24 JPEGs and 16 PNGs.
        for (int k = 0; k < 40; ++k) {
            const auto& [path, mime] = pictures[std::size_t(k) % pictures.size()];
            core::Bytes bytes = readFile(path);
            // Each picture its own bytes, as distinct photographs would be.
            bytes.push_back(std::uint8_t(k));
            addAsset("asset_picture" + std::to_string(k), model::AssetKind::Image, mime,
                     std::move(bytes));
        }
        for (const char* font :
             {"NotoSerif-Regular.ttf", "LiberationSans-Regular.ttf", "Carlito-Regular.ttf"}) {
            addAsset(std::string("asset_") + font, model::AssetKind::Font, "font/ttf",
                     readFile(std::string(PAGORA_DATA_DIR) + "/fonts/" + font));
        }

        for (int page = 0; page < 100; ++page) {
            const std::string storyId = "story_" + std::to_string(page);
            // A distinct seed per page (page + 1) gives every story different text.
            model::Story story = model::newStory(prose(500, unsigned(page) + 1), {}, storyId);
            model::Item frame = model::newTextFrame({36, 36, 520, 500}, storyId);
            // The story and the frame point at each other through the story id and the frame id.
            story.frameIds = {frame.id};
            p.stories.put(storyId, std::make_shared<const model::Story>(std::move(story)));
            // Pages are held as shared const objects, so the page is copied, changed, and then put
            // back in place.
            model::Page copy = *p.pages[std::size_t(page)];
            copy.items.push_back(std::make_shared<const model::Item>(frame));
            if (page % 5 < 2) {
                // Pages with page % 5 of 0 or 1 (40 pages) each get one picture. The index numbers
                // them in order: page 0 → 0, 1 → 1, 5 → 2, 6 → 3, …, 96 → 39, so each of the 40
                // pictures is placed once.
                const int picture = (page / 5) * 2 + page % 5;
                copy.items.push_back(std::make_shared<const model::Item>(model::newImageFrame(
                    {36, 560, 300, 200}, "asset_picture" + std::to_string(picture))));
            }
            p.pages[std::size_t(page)] = std::make_shared<const model::Page>(std::move(copy));
        }
        f.publication = std::make_shared<const model::Publication>(std::move(p));
        return f;
    }();
    return built;
}

void BM_SavePublicationFile(benchmark::State& state) {
    const Fixture& f = fixture();
    std::size_t size = 0;
    for (auto _ : state) {
        const core::Bytes bytes = core::writePublicationFile(*f.publication, f.assets);
        size = bytes.size();
        benchmark::DoNotOptimize(bytes.data());
    }
    state.counters["file_bytes"] = double(size);
    state.counters["asset_bytes"] = double(f.assetBytes);
    state.counters["jpeg_bytes"] = double(f.jpegBytes);
    // The assets are the 40 pictures plus the 3 fonts, so subtracting 3 leaves the picture count.
    state.counters["pictures"] = double(f.publication->assets.size() - 3);
}
BENCHMARK(BM_SavePublicationFile)->Unit(benchmark::kMillisecond);

void BM_OpenPublicationFile(benchmark::State& state) {
    const Fixture& f = fixture();
    // The file is written once, outside the loop, so only reading is timed.
    const core::Bytes bytes = core::writePublicationFile(*f.publication, f.assets);
    std::size_t pages = 0;
    for (auto _ : state) {
        const core::PublicationReadResult read = core::readPublicationFile(bytes);
        // Kept from the last read, so the counter shows the page count that was read back.
        pages = read.publication.pages.size();
        benchmark::DoNotOptimize(read.assets.size());
    }
    state.counters["file_bytes"] = double(bytes.size());
    state.counters["pages"] = double(pages);
}
BENCHMARK(BM_OpenPublicationFile)->Unit(benchmark::kMillisecond);

} // namespace
