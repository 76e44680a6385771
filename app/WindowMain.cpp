// The window program: started by `pagora` (app/main.cpp) with the same arguments when no
// command is given, so the command-line tool never loads the interface libraries.
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/PublisherImport.h"
#include "app/WindowArguments.h"
#include "core/Bootstrap.h"
#include "core/ContentImport.h"
#include "core/EngineServices.h"
#include "core/KeyValueStore.h"
#include "core/SystemLocale.h"
#include "import/picture/PlaceImage.h"
#include "import/svg/PlaceSvg.h"
#include "import/text/TextImport.h"
#include "ui/MainWindow.h"
#include "ui/QtScheduler.h"
#ifdef PAGORA_HAVE_HOST
#include "host/DesktopPlatform.h"
#include "host/Host.h"
#include "host/HostDialogs.h"
#include "host/InstanceChannel.h"
#include "host/QSettingsStore.h"
#endif

#include <QApplication>
#include <QFileDialog>
#include <QPalette>
#include <QPointer>
#include <QTimer>

namespace {

#ifdef PAGORA_HAVE_HOST
// The system file dialogs the host shows, modal to the main window.
class FileDialogs : public pagora::host::HostDialogs {
public:
    void setParent(QWidget* parent) { parent_ = parent; }

    std::vector<std::string> pickOpenFiles(const std::optional<std::string>& title,
                                           const std::vector<pagora::core::FileFilter>& filters,
                                           bool multiple) override {
        const QString caption = title ? QString::fromStdString(*title) : QString();
        std::vector<std::string> paths;
        if (multiple) {
            for (const QString& path :
                 QFileDialog::getOpenFileNames(parent_, caption, QString(), filterText(filters))) {
                paths.push_back(path.toStdString());
            }
        } else {
            const QString path =
                QFileDialog::getOpenFileName(parent_, caption, QString(), filterText(filters));
            if (!path.isEmpty()) paths.push_back(path.toStdString());
        }
        return paths;
    }

    std::optional<std::string>
    pickSaveFile(const std::string& suggestedName,
                 const std::vector<pagora::core::FileFilter>& filters) override {
        const QString path = QFileDialog::getSaveFileName(
            parent_, QString(), QString::fromStdString(suggestedName), filterText(filters));
        if (path.isEmpty()) return std::nullopt;
        return path.toStdString();
    }

private:
    // "Name (*.a *.b);;Other (*)": Qt's filter list form.
    static QString filterText(const std::vector<pagora::core::FileFilter>& filters) {
        QStringList entries;
        for (const auto& filter : filters) {
            QStringList patterns;
            for (const std::string& extension : filter.extensions) {
                patterns << (extension == "*"
                                 ? QStringLiteral("*")
                                 : QStringLiteral("*.") + QString::fromStdString(extension));
            }
            entries << QString::fromStdString(filter.name) + " (" + patterns.join(' ') + ")";
        }
        return entries.join(QStringLiteral(";;"));
    }

    QPointer<QWidget> parent_;
};
#endif

// The desktop prefers a dark appearance when its window colour is dark (Qt 6.4 has no direct
// query for the colour scheme).
bool systemPrefersDark() {
    return QApplication::palette().color(QPalette::Window).lightness() < 128;
}

// Saves an image of the window once the start-up files were handed over and the window has
// stayed settled for three checks in a row (an import finished, the page fitted, the panels
// refreshed), so the picture shows what a user would see a moment after start-up. A window
// that never settles is saved as it is after a minute.
void saveScreenshotWhenSettled(pagora::ui::MainWindow& window, std::string path,
                               std::shared_ptr<bool> handedOver) {
    constexpr int kCheckMs = 100;
    constexpr int kStableChecks = 3;
    constexpr int kGiveUpMs = 60000;
    auto* timer = new QTimer(&window);
    auto stable = std::make_shared<int>(0);
    auto waited = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, &window, [=, &window] {
        *waited += kCheckMs;
        *stable = (*handedOver && window.settled()) ? *stable + 1 : 0;
        const bool gaveUp = *waited >= kGiveUpMs;
        if (*stable < kStableChecks && !gaveUp) return;
        timer->stop();
        if (gaveUp) std::cerr << "pagora: the window did not settle within a minute\n";
        window.finishPendingWork();
        QCoreApplication::processEvents();
        std::cout << "title: " << window.windowTitle().toStdString() << std::endl;
        const bool saved = window.grab().save(QString::fromStdString(path));
        if (!saved) std::cerr << "pagora: could not write " << path << "\n";
        QApplication::exit(saved ? 0 : 1);
    });
    timer->start(kCheckMs);
}

int runWindow(int argc, char** argv, const pagora::app::WindowArguments& args) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pagora DTP"));
    QApplication::setOrganizationName(QStringLiteral("Pagora"));
    // Fusion draws every control from the palette, so the light and dark themes look alike on
    // every desktop.
    QApplication::setStyle(QStringLiteral("Fusion"));
    QApplication::setApplicationVersion(QStringLiteral(PAGORA_VERSION));

    pagora::ui::QtScheduler scheduler;
    pagora::core::BootOptions options;
    options.systemPrefersDark = systemPrefersDark;
    options.systemLocale = pagora::core::systemLocaleTag();
    options.engine = [](pagora::text::HbFontRegistry& registry) {
        return std::make_shared<pagora::core::EngineServices>(registry);
    };
    // Publisher files open as publications through the import plug-in.
    options.importPlugins.push_back(pagora::app::publisherImportPlugin());
    // Picture files dropped, pasted or inserted are placed through the picture importer.
    options.importPlugins.push_back(
        {"import.image", [](pagora::core::AppContext& context) {
             if (context.commands)
                 context.commands->registerImporter(
                     pagora::core::withWarningRule(pagora::picture::imageImporter()));
         }});
    // Text documents go into the edited story or a new text box through the text importers.
    options.importPlugins.push_back(
        {"import.text", [](pagora::core::AppContext& context) {
             if (!context.commands) return;
             for (auto& importer : pagora::import::text::textImporters())
                 context.commands->registerImporter(
                     pagora::core::withWarningRule(std::move(importer)));
         }});
    // SVG drawings and Windows metafiles are placed as frames drawn as vector content, or on
    // request rebuilt as editable shapes.
    options.importPlugins.push_back(
        {"import.svg", [](pagora::core::AppContext& context) {
             if (!context.commands) return;
             context.commands->registerImporter(
                 pagora::core::withWarningRule(pagora::svgimport::svgImporter()));
             context.commands->registerImporter(
                 pagora::core::withWarningRule(pagora::svgimport::metafileImporter()));
             // Claims no extension: only the "SVG as Editable Shapes…" command chooses it.
             context.commands->registerImporter(
                 pagora::core::withWarningRule(pagora::svgimport::svgShapesImporter()));
         }});
    // The canvas, the screen renderer, the exporters and the importers are linked in.
    for (const char* name : {"canvas", "render", "export", "import"})
        options.subsystems[name] = [] { return std::make_shared<pagora::core::Subsystem>(); };

#ifdef PAGORA_HAVE_HOST
    // A running instance takes the files and this launch ends.
    if (!args.files.empty() && !args.screenshot &&
        pagora::host::InstanceChannel::sendToRunning(
            pagora::host::InstanceChannel::defaultServerName(), args.files)) {
        return 0;
    }
    auto dialogs = std::make_shared<FileDialogs>();
    pagora::host::HostOptions hostOptions;
    hostOptions.startupFiles = args.files;
    hostOptions.dialogs = dialogs;
    pagora::host::Host host(std::move(hostOptions));
    if (!args.screenshot) host.listenForLaterLaunches();
    auto platform = std::make_shared<pagora::host::DesktopPlatform>(host);
    options.desktopPlatform = [platform] { return platform; };
    pagora::host::QSettingsStore store;
#else
    // Without the desktop host settings last for this run only and files cannot be opened.
    pagora::core::MemoryKeyValueStore store;
#endif

    pagora::core::Bootstrapper boot(
        scheduler, store, pagora::core::Messages::fromFolder(pagora::core::defaultMessagesFolder()),
        std::move(options));

    pagora::ui::MainWindow window(boot.context());
    // This platform's native menu bar is the window's own: the host's description drawn there.
    const auto showMenu = [&window, &host](const pagora::model::Json& menus) {
        window.showNativeMenu(menus, [&host](const std::string& id) {
            host.emitEvent("menu", pagora::model::Json(id));
        });
    };
    host.onAppMenuChanged(showMenu);
    showMenu(host.appMenu());
#ifdef PAGORA_HAVE_HOST
    dialogs->setParent(&window);
    platform->attachWindow({[&window](const std::string& title) {
                                window.setWindowTitle(QString::fromStdString(title));
                            },
                            [&window] { window.close(); }});
#endif
    window.show();
    boot.start([&](pagora::core::AppContext& ctx) {
        window.bootFinished();
        if (!ctx.session) return;
        ctx.session->refreshRecent();
        // Files handed over at start, then any that later launches hand over.
        auto handedOver = std::make_shared<bool>(false);
        ctx.session->openStartupFiles(ctx.platform->takeStartupFiles(),
                                      [handedOver] { *handedOver = true; });
        ctx.platform->onOpenFilesRequested([&ctx] {
            for (const std::string& path : ctx.platform->takeStartupFiles()) {
                ctx.session->openPath(path, pagora::core::SkipConfirm::No);
            }
        });
        if (args.screenshot) saveScreenshotWhenSettled(window, *args.screenshot, handedOver);
    });
    return QApplication::exec();
}

} // namespace

int main(int argc, char** argv) {
    const std::optional<pagora::app::WindowArguments> args =
        pagora::app::parseWindowArguments(argc, argv, std::cerr);
    if (!args) return 2;
    return runWindow(argc, argv, *args);
}
