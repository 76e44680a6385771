#pragma once
// Shared helpers of the PDF tests: the shipped fonts, HarfBuzz shaping into glyph runs, scratch
// files and the command-line PDF readers (qpdf, poppler) run on files the tests create.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <hb.h>

#include "model/Utf.h"
#include "output/PageScene.h"
#include "text/BundledFonts.h"
#include "text/HbFontRegistry.h"

namespace pagora::output::testing {

inline text::HbFontRegistry& shippedRegistry() {
    static text::HbFontRegistry* registry = [] {
        auto* r = new text::HbFontRegistry();
        text::loadShippedFaces(*r);
        return r;
    }();
    return *registry;
}

// The id of the regular face of a shipped family.
inline std::string faceId(const std::string& family, int weight = 400) {
    return shippedRegistry().match(family, weight, model::FontStyle::Normal).id;
}

// Shapes `utf8` with HarfBuzz in one face and sets the glyphs from (x, baseline) on, the way
// line assembly positions them (clusters are offsets into the UTF-16 text).
inline GlyphRun shapeRun(const std::string& face, const std::string& utf8, double size, double x,
                         double baseline, double tracking = 0,
                         const text::HbFontRegistry& registry = shippedRegistry()) {
    const text::FaceRecord& record = registry.record(face);
    GlyphRun run;
    run.fontId = face;
    run.fontSize = size;
    run.text = model::utf8ToUtf16(utf8);
    run.end = static_cast<int>(run.text.size());
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf16(buffer, reinterpret_cast<const std::uint16_t*>(run.text.data()),
                        static_cast<int>(run.text.size()), 0, static_cast<int>(run.text.size()));
    hb_buffer_guess_segment_properties(buffer);
    if (hb_buffer_get_direction(buffer) == HB_DIRECTION_RTL) run.level = 1;
    hb_shape(record.font, buffer, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &count);
    const double scale = size / record.info.unitsPerEm;
    double pen = x;
    for (unsigned i = 0; i < count; ++i) {
        PositionedGlyph g;
        g.glyphId = info[i].codepoint;
        g.cluster = static_cast<int>(info[i].cluster);
        g.x = pen + pos[i].x_offset * scale;
        g.y = baseline - pos[i].y_offset * scale;
        g.advance = pos[i].x_advance * scale + tracking;
        pen += g.advance;
        run.glyphs.push_back(g);
    }
    hb_buffer_destroy(buffer);
    return run;
}

// A fresh directory under the system temporary directory, removed with the object.
class ScratchDir {
public:
    ScratchDir() {
        std::random_device random;
        path_ = std::filesystem::temp_directory_path() /
                ("pagora-pdf-test-" + std::to_string(random()) + std::to_string(random()));
        std::filesystem::create_directories(path_);
    }
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

inline void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<std::uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct CommandResult {
    int status = -1;
    std::string output; // standard output and standard error together
};

// Runs a command line built only from fixed program names and paths the test created.
inline CommandResult run(const std::string& command) {
    CommandResult result;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return result;
    std::array<char, 4096> buffer{};
    std::size_t n = 0;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        result.output.append(buffer.data(), n);
    const int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

inline std::string asText(const std::vector<std::uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// The RGB pixel at (x, y) of a 72 dpi rendering of `page` (so page points are pixels).
inline std::array<int, 3> renderedPixel(const std::string& pdf, int page, int x, int y) {
    const std::string prefix = pdf + "-render" + std::to_string(page);
    const auto rendered = run("pdftoppm -r 72 -f " + std::to_string(page) + " -l " +
                              std::to_string(page) + " -singlefile " + pdf + " " + prefix);
    EXPECT_EQ(rendered.status, 0) << rendered.output;
    const auto bytes = readFile(prefix + ".ppm");
    std::istringstream header(
        std::string(bytes.begin(), bytes.begin() + std::min<std::size_t>(bytes.size(), 32)));
    std::string magic;
    int width = 0, height = 0, maxValue = 0;
    header >> magic >> width >> height >> maxValue;
    EXPECT_EQ(magic, "P6");
    const std::size_t start = static_cast<std::size_t>(header.tellg()) + 1;
    const std::size_t at =
        start + 3 * (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                     static_cast<std::size_t>(x));
    if (at + 3 > bytes.size()) return {-1, -1, -1};
    return {bytes[at], bytes[at + 1], bytes[at + 2]};
}

} // namespace pagora::output::testing
