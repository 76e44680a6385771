/*
 * Produces record ids and UTC timestamps from one clock: a test clock installed with setClock,
 * held under a mutex, or else the system clock. makeId joins the prefix, four base-36 digits of
 * the time, a process-wide two-digit counter and six digits from a per-thread random generator.
 * formatTimestamp turns milliseconds into text with gmtime_r and snprintf.
 */
#include "model/Ids.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <random>

namespace pagora::model {

namespace {

std::mutex clockMutex;
Clock installedClock;

// Fixed width, zero-padded, most significant digit first; digits beyond the width are dropped, so
// base36(37, 2) gives "11" and base36(1296, 2) gives "00".
std::string base36(uint64_t value, int digits) {
    static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string text(static_cast<size_t>(digits), '0');
    for (int i = digits - 1; i >= 0; --i) {
        text[static_cast<size_t>(i)] = kDigits[value % 36];
        value /= 36;
    }
    return text;
}

} // namespace

void setClock(Clock clock) {
    std::lock_guard lock(clockMutex);
    installedClock = std::move(clock);
}

int64_t nowMilliseconds() {
    {
        std::lock_guard lock(clockMutex);
        // The installed clock runs while the mutex is held, so setClock cannot swap it out in the
        // middle of a call.
        if (installedClock) return installedClock();
    }
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string makeId(std::string_view prefix) {
    // 36^2 = 1296 counter values; the counter runs 1…1295 and then wraps to 0.
    static std::atomic<uint32_t> counter{0};
    thread_local std::mt19937_64 random{std::random_device{}()};
    // The first call gets 0 from fetch_add, so count is 1 and its two digits are "01".
    uint32_t count = (counter.fetch_add(1, std::memory_order_relaxed) + 1) % 1296;
    auto time = static_cast<uint64_t>(nowMilliseconds());
    std::uniform_int_distribution<uint64_t> draw(0, 2176782336ull - 1); // 36^6 values
    std::string id(prefix);
    id += '_';
    id += base36(time % 1679616ull, 4); // last four base-36 digits: time mod 36^4
    id += base36(count, 2);
    id += base36(draw(random), 6);
    return id;
}

std::string formatTimestamp(int64_t milliseconds) {
    std::time_t seconds = static_cast<std::time_t>(milliseconds / 1000);
    int millis = static_cast<int>(milliseconds % 1000);
    // Division truncates toward zero, so -1500 ms gives -1 s and -500 ms; this step turns them
    // into -2 s and 500 ms.
    if (millis < 0) {
        millis += 1000;
        --seconds;
    }
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, millis);
    return buffer;
}

std::string nowTimestamp() {
    return formatTimestamp(nowMilliseconds());
}

} // namespace pagora::model
