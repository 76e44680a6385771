// Entry point of `pagora`: the command-line tool, and the launcher of the window. The commands run
// in this process, which links no interface library, so a command starts in milliseconds; without
// a command the window program ("pagora-window" beside this program, or in
// ../libexec/pagora when installed) replaces this process with the same arguments.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include <unistd.h>

#include "app/ConvertCommand.h"
#include "app/ExportCommand.h"
#include "app/InfoCommand.h"
#include "app/InspectCommand.h"
#include "app/NewCommand.h"
#include "app/WindowArguments.h"
#include "text/DataDirectory.h"

namespace {

constexpr std::string_view kUsage =
    "usage: pagora [--version] [--help] [FILE...]\n"
    "       pagora new [OPTIONS] OUT.pdtp\n"
    "       pagora convert IN OUT.pdtp\n"
    "       pagora info [--json] IN\n"
    "       pagora export [OPTIONS] IN OUT.pdf|OUT.svg|OUT.png\n"
    "       pagora inspect FILE\n"
    "\n"
    "Without a command the window opens; FILE... are publications to open in it.\n"
    "new:     a new blank publication, with the locale's paper and units\n"
    "convert: a .pdtp or a bare document.json saved as a publication file\n"
    "info:    pages, masters, overset text, fonts used and substituted, repairs made on opening\n"
    "export:  a publication as a print-ready PDF, a page as SVG or pages as PNG\n"
    "inspect: the inner structure of a Publisher file, as JSON\n"
    "Each command explains its options with --help.\n"
    "Developer options: --screenshot PATH saves an image of the window once it has started,\n"
    "prints the window title and quits.\n";

// Replaces this process with a program of the interface side ("pagora-window" for the window,
// "pagora-render" for PNG export) beside this one or in ../libexec/pagora; returns only when that
// fails.
int startProgram(const char* name, const char* what, char** argv) {
    const std::filesystem::path here = pagora::text::executableDirectory();
    std::error_code error;
    std::filesystem::path program = here / name;
    if (!std::filesystem::exists(program, error))
        program = (here / ".." / "libexec" / "pagora" / name).lexically_normal();
    ::execv(program.c_str(), argv);
    std::cerr << "pagora: cannot start " << what << " (" << program.string()
              << "): " << std::strerror(errno) << "\n";
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    using Command = int (*)(int, const char* const*, std::ostream&, std::ostream&);
    static constexpr std::pair<std::string_view, Command> kCommands[] = {
        {"new", pagora::app::runNew},         {"convert", pagora::app::runConvert},
        {"info", pagora::app::runInfo},       {"export", pagora::app::runExport},
        {"inspect", pagora::app::runInspect},
    };
    if (argc > 1) {
        // PNG images are rasterised by a program that loads the drawing library; this one stays
        // free of it so that every other command starts at once.
        if (std::string_view(argv[1]) == "export" &&
            pagora::app::exportWritesPng(argc - 2, argv + 2))
            return startProgram("pagora-render", "the PNG renderer", argv);
        for (const auto& [name, run] : kCommands) {
            if (name == argv[1]) return run(argc - 2, argv + 2, std::cout, std::cerr);
        }
    }
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--") break;
        if (arg == "--version") {
            std::cout << "pagora " << PAGORA_VERSION << "\n";
            return 0;
        }
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        }
    }
    if (!pagora::app::parseWindowArguments(argc, argv, std::cerr)) return 2;
    return startProgram("pagora-window", "the window", argv);
}
