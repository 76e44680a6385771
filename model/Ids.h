#pragma once
// Record ids: a prefix naming the kind, "_" and twelve base-36 characters.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace pagora::model {

// Milliseconds since the epoch; replaceable so tests get repeatable ids and timestamps.
using Clock = std::function<int64_t()>;

// Installs the clock used by makeId and nowTimestamp; an empty function restores the system clock.
void setClock(Clock clock);
int64_t nowMilliseconds();

// prefix + "_" + the last four base-36 digits of the time in milliseconds + a two-digit base-36
// counter (process-wide, 1…1295 then 0) + six random base-36 digits. Thread-safe.
std::string makeId(std::string_view prefix = "id");

// The current time as an ISO 8601 UTC timestamp with milliseconds, e.g. 2026-12-13T15:04:05.123Z.
std::string nowTimestamp();
std::string formatTimestamp(int64_t milliseconds);

} // namespace pagora::model
