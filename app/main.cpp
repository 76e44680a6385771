// Entry point of the desktop program and of its command-line tool.
#include <cstring>
#include <iostream>
#include <string_view>

#include "app/InspectCommand.h"
#include "model/Json.h"

namespace {

constexpr std::string_view kUsage =
    "usage: pagora [--version] [--help] [FILE...]\n       pagora inspect FILE\n";

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string_view(argv[1]) == "inspect") {
        return pagora::app::runInspect(argc - 2, argv + 2, std::cout, std::cerr);
    }
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--version") {
            std::cout << "pagora " << PAGORA_VERSION << "\n";
            return 0;
        }
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        }
    }
    // The window arrives with the application shell; until then the program describes itself.
    std::cout << kUsage;
    return 0;
}
