// Cost of one edit to a long sequence of shared pointers, as a story's paragraph list sees it:
// the persistent vector's edit should cost about the same at 200 and at 200,000 elements, while
// the baseline (copy a std::vector, then replace one element) grows linearly with the size.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "model/PersistentVector.h"

namespace {

using Element = std::shared_ptr<const int>;
using pagora::model::PersistentVector;

std::vector<Element> makeElements(std::size_t n) {
    std::vector<Element> out;
    out.reserve(n);
    for (std::size_t k = 0; k < n; ++k)
        out.push_back(std::make_shared<const int>(int(k)));
    return out;
}

// Each iteration replaces the middle element of the previous version; the previous version is
// released, as after an edit whose history entry has been dropped.
void persistentSetMiddle(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    PersistentVector<Element> vector(makeElements(n));
    const Element values[] = {std::make_shared<const int>(-1), std::make_shared<const int>(-2)};
    std::size_t turn = 0;
    for (auto _ : state) {
        vector = vector.set(n / 2, values[++turn & 1]);
        benchmark::DoNotOptimize(vector);
    }
    state.SetItemsProcessed(state.iterations());
}

// Each iteration edits the latest version and keeps it in a window of the last 500 versions,
// as the undo history does at its cap, so each edit also releases the path of the version
// leaving the history.
void persistentSetMiddleWithHistory(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    PersistentVector<Element> vector(makeElements(n));
    const Element values[] = {std::make_shared<const int>(-1), std::make_shared<const int>(-2)};
    std::vector<PersistentVector<Element>> history(500);
    std::size_t turn = 0;
    for (auto _ : state) {
        vector = vector.set(n / 2, values[turn & 1]);
        history[turn % history.size()] = vector;
        ++turn;
    }
    state.SetItemsProcessed(state.iterations());
}

// A paragraph split followed by a join: one insertion and one erasure in the middle.
void persistentInsertEraseMiddle(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    PersistentVector<Element> vector(makeElements(n));
    const Element value = std::make_shared<const int>(-1);
    for (auto _ : state) {
        vector = vector.insert(n / 2, value).erase(n / 2 + 1);
        benchmark::DoNotOptimize(vector);
    }
    state.SetItemsProcessed(state.iterations());
}

// Cutting 100 elements out of the middle and pasting them back.
void persistentRangeEraseInsertMiddle(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    PersistentVector<Element> vector(makeElements(n));
    const auto block = makeElements(100);
    for (auto _ : state) {
        vector = vector.erase(n / 4, n / 4 + 100).insert(n / 4, block);
        benchmark::DoNotOptimize(vector);
    }
    state.SetItemsProcessed(state.iterations());
}

// Reading every element in order: the per-element cost should not grow with the size.
void persistentIterate(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const PersistentVector<Element> vector(makeElements(n));
    for (auto _ : state) {
        long sum = 0;
        for (const Element& element : vector)
            sum += *element;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Baseline: what an edit costs when the sequence is a std::vector copied on every edit.
void vectorCopyReplaceMiddle(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const auto original = makeElements(n);
    const Element value = std::make_shared<const int>(-1);
    for (auto _ : state) {
        std::vector<Element> copy = original;
        copy[n / 2] = value;
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetItemsProcessed(state.iterations());
}

void sizes(benchmark::internal::Benchmark* benchmark) {
    for (long n : {200L, 2'000L, 20'000L, 200'000L})
        benchmark->Arg(n);
}

BENCHMARK(persistentSetMiddle)->Apply(sizes);
BENCHMARK(persistentSetMiddleWithHistory)->Apply(sizes);
BENCHMARK(persistentInsertEraseMiddle)->Apply(sizes);
BENCHMARK(persistentRangeEraseInsertMiddle)->Apply(sizes);
BENCHMARK(persistentIterate)->Apply(sizes);
BENCHMARK(vectorCopyReplaceMiddle)->Apply(sizes);

} // namespace
