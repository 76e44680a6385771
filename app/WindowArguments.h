#pragma once
// The arguments of the window program: files to open and the developer's screenshot option.
// Read by the command-line entry before it starts the window, and again by the window program.

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace pagora::app {

struct WindowArguments {
    std::vector<std::string> files;
    std::optional<std::string> screenshot;
};

// Reads the arguments after the program name; nothing after a usage error, which is reported on
// `err` as "pagora: unknown option X" and a pointer to --help.
std::optional<WindowArguments> parseWindowArguments(int argc, const char* const* argv,
                                                    std::ostream& err);

} // namespace pagora::app
