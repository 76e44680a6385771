#pragma once
// Handing a file or a link to the system's default application.

#include <memory>
#include <string>

namespace pagora::host {

// Opens paths and links with the system's default handlers. Failures throw std::runtime_error
// with a message for the user.
class SystemOpener {
public:
    virtual ~SystemOpener() = default;
    virtual void openPath(const std::string& path) = 0;
    virtual void openUrl(const std::string& url) = 0;
};

// The opener backed by the desktop's services (QDesktopServices).
std::unique_ptr<SystemOpener> makeDesktopOpener();

} // namespace pagora::host
