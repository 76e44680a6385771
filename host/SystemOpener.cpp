/*
 * Implements SystemOpener with QDesktopServices. Paths are passed as local-file URLs and links are
 * parsed strictly first; an invalid link or a refusal from the desktop becomes a runtime_error
 * naming what was to be opened.
 */
#include "host/SystemOpener.h"

#include <stdexcept>

#include <QDesktopServices>
#include <QString>
#include <QUrl>

namespace pagora::host {
namespace {

class DesktopOpener : public SystemOpener {
public:
    void openPath(const std::string& path) override {
        if (!QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)))) {
            throw std::runtime_error("no application opens “" + path + "”");
        }
    }
    void openUrl(const std::string& url) override {
        const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
        if (!parsed.isValid() || !QDesktopServices::openUrl(parsed)) {
            throw std::runtime_error("no application opens “" + url + "”");
        }
    }
};

} // namespace

std::unique_ptr<SystemOpener> makeDesktopOpener() {
    return std::make_unique<DesktopOpener>();
}

} // namespace pagora::host
