// PDF writing of a 100-page document: every page holds forty lines of shaped text in two faces
// and a few filled and stroked shapes. Measures the whole write (painting, font subsetting and
// embedding, compression, the file) with subsetting on, against the same write embedding whole
// fonts as the baseline. Text is shaped once up front; only the PDF side is timed.
#include <benchmark/benchmark.h>

#include <hb.h>

#include "BenchSupport.h"
#include "model/Utf.h"
#include "output/ScenePdf.h"
#include "text/BundledFonts.h"
#include "text/HbFontRegistry.h"

namespace {

using namespace pagora;

// Both the up-front shaping and the timed write reach their fonts through this accessor.
text::HbFontRegistry& registry() {
    return pagora::bench::bundledRegistry();
}

// Shapes one line with HarfBuzz and places its glyphs left to right from x on the baseline,
// turning font units into points by size / unitsPerEm. For example, at size 10 with 2048 units per
// em, an advance of 1229 units becomes about 6.0 points.
output::GlyphRun shape(const std::string& faceId, const std::string& utf8, double size, double x,
                       double baseline) {
    const text::FaceRecord& record = registry().record(faceId);
    output::GlyphRun run;
    run.fontId = faceId;
    run.fontSize = size;
    run.text = model::utf8ToUtf16(utf8);
    // The run covers the whole UTF-16 text, so every glyph's cluster falls inside it.
    run.end = static_cast<int>(run.text.size());
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf8(buffer, utf8.data(), static_cast<int>(utf8.size()), 0,
                       static_cast<int>(utf8.size()));
    // Monotone character clusters keep cluster values increasing, and each character keeps its own
    // cluster instead of being merged into its base.
    hb_buffer_set_cluster_level(buffer, HB_BUFFER_CLUSTER_LEVEL_MONOTONE_CHARACTERS);
    // No script, direction or language is set, so HarfBuzz guesses them from the text.
    hb_buffer_guess_segment_properties(buffer);
    // With no features passed, the font's default shaping applies.
    hb_shape(record.font, buffer, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &count);
    // One factor serves offsets and advances alike.
    const double scale = size / record.info.unitsPerEm;
    double pen = x;
    for (unsigned i = 0; i < count; ++i) {
        // The text is ASCII, so UTF-8 clusters are UTF-16 offsets too.
        run.glyphs.push_back({.glyphId = info[i].codepoint,
                              .cluster = static_cast<int>(info[i].cluster),
                              .x = pen + pos[i].x_offset * scale,
                              .y = baseline - pos[i].y_offset * scale,
                              .advance = pos[i].x_advance * scale});
        // HarfBuzz offsets point up while scene y grows down the page (lines run from 110
        // downward), which is why y_offset is subtracted and not added.
        pen += pos[i].x_advance * scale;
    }
    // The info and position arrays belong to the buffer, so it is destroyed only after every glyph
    // has been copied into the run.
    hb_buffer_destroy(buffer);
    return run;
}

// Built on the first call and kept in a function-local static, so all shaping happens once, before
// any timed loop.
const std::vector<output::PageScene>& document() {
    static const std::vector<output::PageScene> scenes = [] {
        const std::string serif =
            registry().match("Liberation Serif", 400, model::FontStyle::Normal).id;
        const std::string sans = registry().match("Noto Sans", 400, model::FontStyle::Normal).id;
        const char* words[] = {"The quick brown fox jumps over the lazy dog; ",
                               "pack my box with five dozen liquor jugs. ",
                               "Sphinx of black quartz, judge my vow! ",
                               "Office staff affirm the final figures. "};
        // 595 × 842 points is the A4 page size.
        std::vector<output::PageScene> pages(100);
        for (std::size_t p = 0; p < pages.size(); ++p) {
            output::PageScene& page = pages[p];
            page.pageIndex = static_cast<int>(p);
            page.width = 595;
            page.height = 842;
            // A band from (40,40) to (555,90), both filled and stroked, above the text that starts
            // at 110.
            output::PathNode box;
            box.path = {model::PathCommand::move(40, 40), model::PathCommand::line(555, 40),
                        model::PathCommand::line(555, 90), model::PathCommand::line(40, 90),
                        model::PathCommand::close()};
            box.fill = output::Paint{};
            box.fill->color = model::rgb(0.9, 0.9, 1);
            box.stroke = output::StrokeStyle{model::rgb(0, 0, 0.5), 1, {4, 2}};
            page.nodes.push_back(output::SceneNode{box});
            for (int line = 0; line < 40; ++line) {
                std::string text = words[(p + static_cast<std::size_t>(line)) % 4];
                text += words[(p + static_cast<std::size_t>(line) + 1) % 4];
                output::GlyphsNode node;
                node.run = shape(line % 5 == 0 ? sans : serif, text, 10, 40, 110 + 17.5 * line);
                node.color = model::black();
                page.nodes.push_back(output::SceneNode{node});
            }
        }
        return pages;
    }();
    return scenes;
}

// The scenes are built before the loop. Each iteration writes the whole document, and the size of
// the last file is kept for the counter.
void writeDocument(benchmark::State& state, output::FontSubsetting subsetting) {
    const auto& scenes = document();
    output::ScenePdfOptions options;
    options.subsetting = subsetting;
    std::size_t bytes = 0;
    for (auto _ : state) {
        const auto result = output::writeScenePdf(scenes, registry(), {}, options);
        bytes = result.bytes.size();
        benchmark::DoNotOptimize(result.bytes.data());
    }
    // An iteration-invariant rate multiplies the value by the iteration count and divides by the
    // elapsed time. At 20 ms per write, 100 pages give 5000 pages/s.
    state.counters["pages/s"] = benchmark::Counter(static_cast<double>(scenes.size()),
                                                   benchmark::Counter::kIsIterationInvariantRate);
    // Put beside the whole-font run, this shows how much subsetting shrinks the file.
    state.counters["file bytes"] = static_cast<double>(bytes);
}

void BM_Write100PagesSubset(benchmark::State& state) {
    writeDocument(state, output::FontSubsetting::Enabled);
}
BENCHMARK(BM_Write100PagesSubset)->Unit(benchmark::kMillisecond);

// Baseline: the same document with whole fonts (no subsetting).
void BM_Write100PagesWholeFonts(benchmark::State& state) {
    writeDocument(state, output::FontSubsetting::Disabled);
}
BENCHMARK(BM_Write100PagesWholeFonts)->Unit(benchmark::kMillisecond);

} // namespace
