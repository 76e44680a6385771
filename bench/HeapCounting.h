#pragma once
// Heap accounting for the benchmarks that measure memory. Include it in exactly one source file of
// a benchmark program: it replaces the global operator new and delete of the whole program.

#include <malloc.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

// While counting is on, every allocation through the plain operator new is
// counted by its usable size, so that live bytes before and after a piece of work give what the
// work keeps, and the running maximum gives its peak. Counting is off outside the memory benchmarks
// so that the timed benchmarks do not pay for it; a block allocated before counting started and
// freed during it is subtracted, which can only understate what the work keeps. Aligned
// allocations are left to the library and not counted.
namespace {
std::atomic<bool> gCounting{false};
std::atomic<std::int64_t> gLiveBytes{0};
std::atomic<std::int64_t> gPeakBytes{0};

void* countedAlloc(std::size_t size) {
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    if (!gCounting.load(std::memory_order_relaxed)) return p;
    const auto bytes = static_cast<std::int64_t>(malloc_usable_size(p));
    const auto live = gLiveBytes.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    auto peak = gPeakBytes.load(std::memory_order_relaxed);
    while (live > peak && !gPeakBytes.compare_exchange_weak(peak, live, std::memory_order_relaxed))
        ;
    return p;
}

void countedFree(void* p) noexcept {
    if (!p) return;
    if (gCounting.load(std::memory_order_relaxed))
        gLiveBytes.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(p)),
                             std::memory_order_relaxed);
    std::free(p);
}
} // namespace

void* operator new(std::size_t size) {
    return countedAlloc(size);
}
void* operator new[](std::size_t size) {
    return countedAlloc(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return countedAlloc(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return countedAlloc(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept {
    countedFree(p);
}
void operator delete[](void* p) noexcept {
    countedFree(p);
}
void operator delete(void* p, std::size_t) noexcept {
    countedFree(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    countedFree(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    countedFree(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    countedFree(p);
}
