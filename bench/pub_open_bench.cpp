// Opening a Publisher file: the compound file (header, FAT, directory), the "Contents" and text
// streams and the document structure (goal: under 5 ms for the largest corpus file), and the
// whole import with the publication builder for every corpus file the importer accepts (goal:
// under 20 ms each). Each file's baseline copies its bytes in memory, so the ratio says how far
// from memory speed the reader is.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "import/pub/PubFile.h"
#include "import/pub/PubImport.h"

namespace {

using namespace pagora::import::pub;

std::vector<std::uint8_t> load(const char* relative) {
    std::ifstream in(std::filesystem::path(PAGORA_CORPORA_DIR) / "pub" / relative,
                     std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// libmspub-test/12.0/fonts.pub (1 MiB, embedded fonts) is the largest Publisher 2003+ file of
// the corpus; apache-poi/Sample.pub is a typical small one.
constexpr const char* kLargest = "libmspub-test/12.0/fonts.pub";
constexpr const char* kTypical = "apache-poi/Sample.pub";

void copyBytes(benchmark::State& state, const char* file) {
    const std::vector<std::uint8_t> bytes = load(file);
    std::vector<std::uint8_t> copy(bytes.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void openCompound(benchmark::State& state, const char* file) {
    const std::vector<std::uint8_t> bytes = load(file);
    for (auto _ : state) {
        const CompoundFile container = openCompoundFile(bytes);
        benchmark::DoNotOptimize(container.entries().size());
    }
}

void openPublisher(benchmark::State& state, const char* file) {
    const std::vector<std::uint8_t> bytes = load(file);
    if (bytes.empty()) {
        state.SkipWithError("corpus file missing");
        return;
    }
    for (auto _ : state) {
        PubReport report;
        ImportBudget budget(report);
        const PubFile pub = openPubFile(bytes, report, budget);
        benchmark::DoNotOptimize(pub.structure.pages.size());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void importWhole(benchmark::State& state, std::string file) {
    const std::vector<std::uint8_t> bytes = load(file.c_str());
    for (auto _ : state) {
        const PubImportResult result = importPub(bytes, file);
        benchmark::DoNotOptimize(result.doc.pages.size());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

// Every corpus file that imports gets a baseline and an import benchmark, named by its path.
const bool kRegistered = [] {
    const std::filesystem::path root = std::filesystem::path(PAGORA_CORPORA_DIR) / "pub";
    std::vector<std::string> files;
    std::error_code ec;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root, ec)) {
        std::string ext = entry.path().extension().string();
        for (char& c : ext)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (entry.is_regular_file() && ext == ".pub")
            files.push_back(std::filesystem::relative(entry.path(), root).string());
    }
    std::sort(files.begin(), files.end());
    for (const std::string& file : files) {
        try {
            (void)importPub(load(file.c_str()), file);
        } catch (const PubFormatError&) {
            continue;
        }
        benchmark::RegisterBenchmark(("copyBytes/" + file).c_str(),
                                     [file](benchmark::State& state) {
                                         copyBytes(state, file.c_str());
                                     })
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("importPub/" + file).c_str(),
                                     [file](benchmark::State& state) { importWhole(state, file); })
            ->Unit(benchmark::kMicrosecond);
    }
    return true;
}();

BENCHMARK_CAPTURE(copyBytes, largest_baseline, kLargest)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(openCompound, largest, kLargest)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(openPublisher, largest, kLargest)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(openPublisher, typical, kTypical)->Unit(benchmark::kMicrosecond);

} // namespace
