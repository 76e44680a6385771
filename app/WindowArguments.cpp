/*
 * Scans the window program's arguments once, left to right. Plain words, empty arguments and
 * everything after "--" are files, and "--screenshot" takes the next argument as its path.
 */
#include "app/WindowArguments.h"

#include <string_view>

namespace pagora::app {

std::optional<WindowArguments> parseWindowArguments(int argc, const char* const* argv,
                                                    std::ostream& err) {
    WindowArguments parsed;
    bool onlyFiles = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (onlyFiles || arg.empty() || arg[0] != '-') {
            parsed.files.emplace_back(arg);
        } else if (arg == "--") {
            onlyFiles = true;
        } else if (arg == "--screenshot" && i + 1 < argc) {
            parsed.screenshot = argv[++i];
        } else {
            err << "pagora: unknown option " << arg << " (see pagora --help)\n";
            return std::nullopt;
        }
    }
    return parsed;
}

} // namespace pagora::app
