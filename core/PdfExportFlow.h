#pragma once
// Exporting the open publication as a PDF from the application: the committed publication and
// its layout go through the PDF exporter, the bytes through the platform's save dialog, and what
// happened comes back to the user as notifications. Export warnings (fonts that could not be
// subset, pictures that could not be read) are shown, not only logged.
//
// Includes output headers, whose member names clash with Qt's keyword macros: include this ahead
// of every Qt header.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/Editor.h"
#include "core/Messages.h"
#include "core/Notifications.h"
#include "core/Platform.h"
#include "output/ExportPdf.h"
#include "text/HbFontRegistry.h"
#include "text/LayoutResult.h"

namespace pagora::core {

// The PDF exporter the flow calls; output::exportPdf unless a caller (a test) supplies another.
// It reports warnings through `options.onWarning` and fails by throwing.
using PdfExporter = std::function<output::PdfExportResult(
    const model::Publication& document, const text::LayoutResult& layout,
    const text::HbFontRegistry& registry, const output::AssetLookup& assets,
    const output::PdfExportOptions& options)>;

// The warning notification lists this many warnings and counts the rest, so a publication with
// dozens of unusable fonts does not fill the window; the log keeps every one.
inline constexpr std::size_t kMaxListedExportWarnings = 5;

// The save dialog's type entry for PDF files.
FileFilter pdfFilter();

// The text of the warning notification: "“{name}”: " and the warnings joined by " · ", at most
// kMaxListedExportWarnings of them followed by " · and {n} more".
std::string exportWarningsText(const std::string& fileName,
                               const std::vector<std::string>& warnings);

class PdfExportFlow {
public:
    struct Parts {
        Editor& editor;
        Platform& platform;
        Notifier& notifier;
        const Messages& messages;
        // Absent when the typesetting engine could not start: there is nothing to export with.
        const text::HbFontRegistry* fonts = nullptr;
        // The publication's display name (the session's), which names the suggested file.
        std::function<std::string()> displayName;
        PdfExporter exporter = {};
    };

    explicit PdfExportFlow(Parts parts);

    // Exports the committed publication with its current layout (laid out now when the editor
    // has none), then offers the bytes to the save dialog as "{display name}.pdf". Returns where
    // the PDF was written, or nothing when the user cancelled or something failed.
    // Notifications: "Exported “{file}”" when written, followed by one warning naming the file
    // and listing the export's warnings; an error with the reason when the engine is unavailable,
    // the export fails or the file cannot be written; nothing when the dialog was cancelled.
    // Every warning is logged as it arises. The publication's saved state is never touched.
    std::optional<SaveTarget> run(output::PdfExportOptions options = {});

private:
    std::string message(std::string_view key, const MessageParams& params = {}) const;
    // The catalogue's text for the key, else the English fallback, with placeholders filled in.
    std::string messageOr(std::string_view key, std::string_view fallback,
                          const MessageParams& params) const;
    void fail(const std::string& fileName, const std::string& reason);

    Parts p_;
};

} // namespace pagora::core
