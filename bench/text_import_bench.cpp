// Importing text documents into a publication: a 1 MB Markdown file and a 1 MB DOCX file, each
// converted and inserted as a new text box through the editor (the target is 100 ms each). The
// same megabyte as plain text is the baseline the two are compared with.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "import/text/TextImport.h"
#include "model/NewPublication.h"
#include "tests/core/ZipBuilder.h"

namespace {

using namespace pagora;

// One mebibyte, 1 << 20 = 1,048,576 bytes. The Markdown generator stops once its text reaches this
// size, and the DOCX loop stops once the zipped package does.
constexpr std::size_t kTargetBytes = 1 << 20;

// Words drawn with a fixed seed, so that every run measures the same text and the DOCX does not
// compress to nothing.
class Words {
public:
    // Returns one of the fifteen words. Because number_ draws from 0..7, about one word in eight
    // gets a number from 0 to 999 appended, as in "margin417".
    std::string next() {
        static const char* kWords[] = {"typesetting", "the",    "publication", "of",   "a",
                                       "newsletter",  "column", "flows",       "into", "frames",
                                       "hyphenation", "brief",  "margin",      "page", "story"};
        std::string word = kWords[pick_(random_)];
        if (number_(random_) == 0) word += std::to_string(random_() % 1000);
        return word;
    }
    // Joins `words` words with single spaces and no trailing space, so zero words give an empty
    // string.
    std::string sentence(int words) {
        std::string out;
        for (int k = 0; k < words; ++k)
            out += (k ? " " : "") + next();
        return out;
    }

private:
    // All three members share this one engine, so the text produced depends on the order of calls
    // as well as on the seed.
    std::mt19937 random_{20261214};
    std::uniform_int_distribution<int> pick_{0, 14};
    std::uniform_int_distribution<int> number_{0, 7};
};

// Cycles through six block kinds until the text reaches kTargetBytes: heading, paragraph with
// inline emphasis, code and a link, nested list, quote, numbered list and long paragraph. The
// block that crosses the limit is kept whole, so the result can be slightly larger than the
// target.
std::string markdownMegabyte() {
    Words words;
    std::string md;
    int block = 0;
    while (md.size() < kTargetBytes) {
        switch (block++ % 6) {
        case 0:
            md += "## " + words.sentence(4) + "\n\n";
            break;
        case 1:
            md += words.sentence(12) + " **" + words.sentence(3) + "** and *" + words.sentence(2) +
                  "* with `code` and [a link](https://example.org/" + words.next() + ").\n" +
                  words.sentence(20) + "\n\n";
            break;
        case 2:
            md += "- " + words.sentence(8) + "\n- " + words.sentence(6) + "\n  - " +
                  words.sentence(5) + "\n\n";
            break;
        case 3:
            md += "> " + words.sentence(25) + "\n\n";
            break;
        case 4:
            md += "1. " + words.sentence(7) + "\n2. " + words.sentence(9) + "\n\n";
            break;
        default:
            md += words.sentence(40) + "\n\n";
            break;
        }
    }
    return md;
}

// The package, and the size of its document part once inflated.
std::pair<std::vector<std::uint8_t>, std::size_t> docxMegabyte() {
    Words words;
    const std::string head =
        "<?xml version=\"1.0\"?><w:document "
        "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>";
    const std::string styles =
        "<w:styles><w:style w:type=\"paragraph\" w:styleId=\"Heading1\"><w:name w:val=\"heading "
        "1\"/></w:style><w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\">"
        "<w:name w:val=\"Normal\"/><w:rPr><w:sz w:val=\"22\"/></w:rPr></w:style></w:styles>";
    // Grow the body until the compressed package reaches a megabyte.
    std::string body;
    std::vector<std::uint8_t> zip;
    std::size_t xmlBytes = 0;
    int paragraph = 0;
    // Each pass adds 2000 paragraphs and rebuilds the whole package from scratch. The returned zip
    // is therefore the first one at or above kTargetBytes, and xmlBytes belongs to that same
    // document.
    while (zip.size() < kTargetBytes) {
        for (int k = 0; k < 2000; ++k, ++paragraph) {
            // Every tenth paragraph, starting with the first, is a Heading1 title. The others mix
            // a plain run, a bold-italic run and a run that starts with a tab.
            if (paragraph % 10 == 0)
                body += "<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr><w:r><w:t>" +
                        words.sentence(4) + "</w:t></w:r></w:p>";
            else
                body += "<w:p><w:r><w:t xml:space=\"preserve\">" + words.sentence(15) +
                        " </w:t></w:r><w:r><w:rPr><w:b/><w:i/></w:rPr><w:t>" + words.sentence(3) +
                        "</w:t></w:r><w:r><w:tab/><w:t>" + words.sentence(10) +
                        "</w:t></w:r></w:p>";
        }
        const std::string document = head + body + "</w:body></w:document>";
        xmlBytes = document.size();
        zip = buildZip({{"word/document.xml", document, true}, {"word/styles.xml", styles, true}});
    }
    return {zip, xmlBytes};
}

// Each call makes a fresh editor over an empty new publication, so imports never pile up in one
// document.
std::unique_ptr<core::Editor> newEditor() {
    return std::make_unique<core::Editor>(
        std::make_shared<const model::Publication>(model::newPublication({})));
}

void importInto(benchmark::State& state, const std::vector<std::uint8_t>& bytes,
                const std::string& name) {
    // Building and destroying the editor are excluded by pausing the timer around them. Only
    // importTextFile, the result check and DoNotOptimize are measured.
    for (auto _ : state) {
        state.PauseTiming();
        auto editor = newEditor();
        state.ResumeTiming();
        const core::ContentImportResult result =
            import::text::importTextFile(*editor, bytes, name, std::nullopt);
        // A result without an item id marks the run as failed, so no time is reported for an
        // import that produced nothing.
        if (!result.itemId) state.SkipWithError("nothing was imported");
        // Keeps the publication observable, so the import's work can't be dropped as unused.
        benchmark::DoNotOptimize(editor->publication());
        // Freeing the publication is not part of the import.
        state.PauseTiming();
        editor.reset();
        state.ResumeTiming();
    }
    // The total bytes over all iterations let the library report throughput next to the time per
    // import.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    state.counters["input_bytes"] = static_cast<double>(bytes.size());
}

void BM_PlainTextMegabyte(benchmark::State& state) {
    const std::string md = markdownMegabyte();
    // Uses the same generated Markdown as the Markdown benchmark; only the file name passed to the
    // importer differs.
    importInto(state, {md.begin(), md.end()}, "baseline.txt");
}
BENCHMARK(BM_PlainTextMegabyte)->Unit(benchmark::kMillisecond);

void BM_MarkdownMegabyte(benchmark::State& state) {
    const std::string md = markdownMegabyte();
    importInto(state, {md.begin(), md.end()}, "book.md");
}
BENCHMARK(BM_MarkdownMegabyte)->Unit(benchmark::kMillisecond);

void BM_DocxMegabyte(benchmark::State& state) {
    // The package is built once, before the timed loop. The counter added after importInto puts
    // the inflated size of the document part next to the package size in input_bytes.
    const auto [bytes, xmlBytes] = docxMegabyte();
    importInto(state, bytes, "book.docx");
    state.counters["document_xml_bytes"] = static_cast<double>(xmlBytes);
}
BENCHMARK(BM_DocxMegabyte)->Unit(benchmark::kMillisecond);

} // namespace
