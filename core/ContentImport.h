#pragma once
// The rule every content importer's result goes through: warnings are handed on, and warnings
// without an inserted item make the import a failure with the first warning as its text.

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/ExtensionRegistry.h"

namespace pagora::core {

// A content import that inserted nothing and said why.
class ContentImportFailed : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Receives the warnings of a content import with the file's name.
using ImportWarningSink = std::function<void(const std::vector<std::string>& warnings,
                                             const std::string& fileName, Editor& editor)>;

// The importer with the rule around its import: warnings go to `onWarnings` (without one, to
// the log as "Import {fileName}:" and the warnings); when no item was inserted as well, the
// import throws ContentImportFailed with the first warning ("Could not import {fileName}" when
// that is empty). No warnings and no item finishes silently.
Importer withWarningRule(Importer importer, ImportWarningSink onWarnings = {});

} // namespace pagora::core
