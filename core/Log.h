#pragma once
// The diagnostic log: one line per event, each beginning with "[pagora]". The sink is replaceable
// so tests can read what was logged.

#include <functional>
#include <string>

namespace pagora::core {

using LogSink = std::function<void(const std::string& line)>;

// Writes the line to the current sink (standard error unless replaced).
void logLine(const std::string& line);
// Replaces the sink and returns the previous one; an empty sink restores standard error.
LogSink setLogSink(LogSink sink);

} // namespace pagora::core
