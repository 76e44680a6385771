// Writes the same book twice, for comparing whole-process typesetting with TeX: a publication
// file with its font embedded, and a LaTeX source with the same words.
//
// The book: about 50,000 words of English-like prose (the benchmark prose of BenchBook.h) in
// paragraphs indented 15 pt without space between them, justified, hyphenated (en-US) with the
// optimal composer, set 10/12 on a 345 pt measure and 45 lines a page, one text box per letter
// page threaded from the first page to the last. The font is the OpenType file given on the
// command line (Latin Modern Roman 10 in the comparison), embedded in the publication.
//
// Usage: make_book FONT.otf OUT.pdtp OUT.tex [WORDS]
#include <cstdint>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "bench/BenchBook.h"
#include "core/AssetStore.h"
#include "core/PublicationFile.h"
#include "model/NewPublication.h"
#include "model/NewRecords.h"
#include "model/Utf.h"
#include "text/HbFontRegistry.h"
#include "text/TypesetEngine.h"

namespace {

using namespace pagora;

constexpr const char* kStory = "story_book";
constexpr const char* kStyle = "ps_book";
// The type area of LaTeX's 10 pt article class on letter paper: 345 pt wide; 45 lines of 12 pt.
constexpr double kMeasure = 345;
constexpr double kLines = 45;

std::vector<std::uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

model::Publication bookPublication(const std::vector<std::string>& paragraphs, int pages,
                                   const std::string& family, const std::string& fontFile,
                                   std::size_t fontBytes) {
    model::NewPublicationOptions options;
    options.locale = "en-US";
    options.width = 612;
    options.height = 792;
    options.pageCount = pages;
    model::Publication pub = model::newPublication(options);

    model::ParagraphStyle style;
    style.id = kStyle;
    style.name = "Book";
    style.basedOn = "ps_normal";
    style.para = model::Json{{"align", "justify"},
                             {"spaceBefore", 0},
                             {"spaceAfter", 0},
                             {"firstLineIndent", 15},
                             {"hyphenate", true},
                             {"composer", "optimal"},
                             {"lineSpacing", {{"mode", "exact"}, {"value", 12}}}};
    style.chars = model::Json{{"fontFamily", family}, {"fontSize", 10}, {"lang", "en-US"}};
    pub.paragraphStyles.put(kStyle, std::make_shared<const model::ParagraphStyle>(style));

    std::vector<model::ParagraphPtr> list;
    for (const std::string& text : paragraphs)
        list.push_back(std::make_shared<const model::Paragraph>(
            model::makeParagraph(model::utf8ToUtf16(text), kStyle)));
    model::Story story;
    story.id = kStory;
    story.paragraphs = model::ParagraphList(list);
    for (std::size_t i = 0; i < pub.pages.size(); ++i) {
        model::Item frame =
            model::newTextFrame({(612 - kMeasure) / 2, 100, kMeasure, kLines * 12 + 1}, kStory);
        frame.id = "frame_" + std::to_string(i);
        auto* data = frame.as<model::TextFrameData>();
        data->insets = {0, 0, 0, 0};
        story.frameIds.push_back(frame.id);
        auto page = std::make_shared<model::Page>(*pub.pages[i]);
        page->items.push_back(std::make_shared<const model::Item>(frame));
        pub.pages[i] = page;
    }
    pub.stories.put(kStory, std::make_shared<const model::Story>(std::move(story)));

    model::Asset font;
    font.id = "font_book";
    font.kind = model::AssetKind::Font;
    font.mime = "font/otf";
    font.name = fontFile.substr(fontFile.find_last_of('/') + 1);
    font.byteLength = static_cast<double>(fontBytes);
    pub.assets.put(font.id, std::make_shared<const model::Asset>(font));
    return pub;
}

// The pages the story needs: laid out with a generous page count, then cut after the last frame
// that received text.
int pagesNeeded(const std::vector<std::string>& paragraphs, const std::string& family,
                const std::string& fontFile, const std::vector<std::uint8_t>& font) {
    text::HbFontRegistry registry;
    text::loadShippedFaces(registry);
    registry.registerFont(font, text::FaceSource::Document);
    const int generous = 400;
    const model::Publication pub =
        bookPublication(paragraphs, generous, family, fontFile, font.size());
    text::TypesetEngine engine(registry);
    engine.prepare(pub).get();
    const text::LayoutResult layout = engine.layout(pub);
    int used = 0;
    for (int i = 0; i < generous; ++i) {
        const auto frame = layout.frames.find("frame_" + std::to_string(i));
        if (frame != layout.frames.end() && !frame->second.lines.empty()) used = i + 1;
    }
    return std::max(used, 1);
}

std::string latexSource(const std::vector<std::string>& paragraphs) {
    std::string tex = "\\documentclass[letterpaper,10pt]{article}\n"
                      "\\usepackage[T1]{fontenc}\n"
                      "\\usepackage{lmodern}\n"
                      "\\pagestyle{empty}\n"
                      "\\setlength{\\parindent}{15pt}\n"
                      "\\setlength{\\parskip}{0pt}\n"
                      "\\setlength{\\textheight}{540pt}\n"
                      "\\begin{document}\n";
    for (const std::string& text : paragraphs)
        tex += text + "\n\n";
    tex += "\\end{document}\n";
    return tex;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::cerr << "usage: make_book FONT.otf OUT.pdtp OUT.tex [WORDS]\n";
        return 2;
    }
    try {
        const std::string fontFile = argv[1];
        const int targetWords = argc > 4 ? std::stoi(argv[4]) : 50000;
        const std::vector<std::uint8_t> font = readBytes(fontFile);
        text::HbFontRegistry probe;
        const std::string family = probe.registerFont(font).at(0).family;

        bench::Prose prose;
        std::vector<std::string> paragraphs;
        int words = 0;
        while (words < targetWords) {
            const int length = std::min(prose.paragraphLength(), targetWords - words);
            paragraphs.push_back(prose.paragraph(length));
            words += length;
        }
        const int pages = pagesNeeded(paragraphs, family, fontFile, font);
        const model::Publication pub =
            bookPublication(paragraphs, pages, family, fontFile, font.size());
        core::AssetStore assets;
        assets["font_book"] = std::make_shared<const std::vector<std::uint8_t>>(font);
        const auto bytes = core::writePublicationFile(pub, assets);
        std::ofstream(argv[2], std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        std::ofstream(argv[3], std::ios::binary) << latexSource(paragraphs);
        std::cout << words << " words, " << paragraphs.size() << " paragraphs, " << pages
                  << " pages, family " << family << "\n";
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "make_book: " << e.what() << "\n";
        return 1;
    }
}
