#pragma once
// The system open and save dialogs, as the host's dialog commands use them. The application
// supplies the implementation (the dialogs are widgets, modal to the main window); tests supply
// scripted answers.

#include <optional>
#include <string>
#include <vector>

#include "core/Platform.h"

namespace pagora::host {

class HostDialogs {
public:
    virtual ~HostDialogs() = default;

    // Shows the open dialog offering `filters` (an extension "*" means any file); returns the
    // chosen paths, empty when cancelled. Called on the interface thread.
    virtual std::vector<std::string> pickOpenFiles(const std::optional<std::string>& title,
                                                   const std::vector<core::FileFilter>& filters,
                                                   bool multiple) = 0;
    // Shows the save dialog; returns the chosen path or nothing when cancelled.
    virtual std::optional<std::string>
    pickSaveFile(const std::string& suggestedName,
                 const std::vector<core::FileFilter>& filters) = 0;
};

} // namespace pagora::host
