/*
 * Wraps an importer: its import callable is moved into a new lambda that runs it, hands any
 * warnings to a sink or the log, and turns a warned result that has no inserted item into a thrown
 * ContentImportFailed.
 */
#include "core/ContentImport.h"

#include "core/Log.h"

namespace pagora::core {

Importer withWarningRule(Importer importer, ImportWarningSink onWarnings) {
    auto inner = std::move(importer.import);
    importer.import = [inner = std::move(inner), onWarnings = std::move(onWarnings)](
                          Editor& editor, std::span<const std::uint8_t> bytes,
                          const std::string& fileName, std::optional<model::Point> dropPoint) {
        ContentImportResult result = inner(editor, bytes, fileName, dropPoint);
        // A result without warnings passes through untouched, even when no item was inserted.
        if (result.warnings.empty()) return result;
        if (onWarnings) {
            onWarnings(result.warnings, fileName, editor);
        } else {
            std::string line = "Import " + fileName + ":";
            for (const std::string& warning : result.warnings)
                line += " " + warning;
            logLine(line);
        }
        // Only the first warning names the failure: warnings {"", "bad"} for a.txt give "Could not
        // import a.txt".
        if (!result.itemId)
            throw ContentImportFailed(result.warnings.front().empty()
                                          ? "Could not import " + fileName
                                          : result.warnings.front());
        return result;
    };
    return importer;
}

} // namespace pagora::core
