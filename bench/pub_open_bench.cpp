// Opening a Publisher file: the compound file (header, FAT, directory), the "Contents" and text
// streams and the document structure. Goal: under 5 ms for the largest corpus file. The
// baseline copies the same number of bytes, so the ratio says how far from memory speed the
// reader is.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "import/pub/PubFile.h"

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

BENCHMARK_CAPTURE(copyBytes, largest_baseline, kLargest)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(openCompound, largest, kLargest)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(openPublisher, largest, kLargest)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(openPublisher, typical, kTypical)->Unit(benchmark::kMicrosecond);

} // namespace
