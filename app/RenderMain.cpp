// The PNG renderer: `pagora export … OUT.png` is handed over to this program, which loads the
// drawing library that the command-line program leaves out, and runs the same export command
// with pages rasterised by the screen renderer.
#include <iostream>
#include <string_view>

#include "app/ExportCommand.h"
#include "canvas/PageRenderer.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
    // Picture decoders are plugins, found through the application object.
    QCoreApplication application(argc, argv);
    if (argc < 2 || std::string_view(argv[1]) != "export") {
        std::cerr << "pagora-render: run through `pagora export IN OUT.png`\n";
        return 2;
    }
    pagora::app::PngRenderer png;
    png.check = pagora::canvas::checkPagePixels;
    png.render = pagora::canvas::renderPagePng;
    return pagora::app::runExport(argc - 2, argv + 2, std::cout, std::cerr, png);
}
