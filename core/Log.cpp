/*
 * Sends each log line to a replaceable sink kept in a function-local static, and writes to
 * standard error whenever that sink is empty.
 */
#include "core/Log.h"

#include <iostream>
#include <utility>

namespace pagora::core {

namespace {
LogSink& sink() {
    static LogSink current;
    return current;
}
} // namespace

void logLine(const std::string& line) {
    if (sink()) {
        sink()(line);
    } else {
        std::cerr << line << '\n';
    }
}

LogSink setLogSink(LogSink next) {
    return std::exchange(sink(), std::move(next));
}

} // namespace pagora::core
