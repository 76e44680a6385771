#include "core/PdfExportFlow.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <span>
#include <utility>

#include "core/DocumentSession.h"
#include "core/EngineServices.h"
#include "core/Log.h"

namespace pagora::core {

namespace {

constexpr const char* kPdfExtension = "pdf";

} // namespace

FileFilter pdfFilter() {
    return FileFilter{"PDF document", {kPdfExtension}};
}

std::string exportWarningsText(const std::string& fileName,
                               const std::vector<std::string>& warnings) {
    std::string text = "\u201C" + fileName + "\u201D: ";
    const std::size_t listed = std::min(warnings.size(), kMaxListedExportWarnings);
    for (std::size_t i = 0; i < listed; ++i) {
        if (i > 0) text += " \u00B7 ";
        text += warnings[i];
    }
    if (warnings.size() > listed) {
        text += " \u00B7 and " + std::to_string(warnings.size() - listed) + " more";
    }
    return text;
}

PdfExportFlow::PdfExportFlow(Parts parts) : p_(std::move(parts)) {
    if (!p_.exporter) p_.exporter = output::exportPdf;
}

std::string PdfExportFlow::message(std::string_view key, const MessageParams& params) const {
    return p_.messages.message(key, params);
}

std::string PdfExportFlow::messageOr(std::string_view key, std::string_view fallback,
                                     const MessageParams& params) const {
    // A catalogue without the key answers with the key itself.
    const std::string text = p_.messages.message(key);
    return formatMessage(text == key ? fallback : std::string_view(text), params);
}

void PdfExportFlow::fail(const std::string& fileName, const std::string& reason) {
    logLine("[pagora] PDF export of " + fileName + " failed: " + reason);
    p_.notifier.notify(messageOr("toast.exportFailed",
                                 "Could not export \u201C{name}\u201D: {error}",
                                 {{"name", fileName}, {"error", reason}}),
                       ToastKind::Error);
}

std::optional<SaveTarget> PdfExportFlow::run(output::PdfExportOptions options) {
    // 1. The committed publication (never a live preview) and the engine's layout of it; without
    //    a typesetting engine there is no text to export, which is not a PDF worth writing.
    // 2. Export with every warning logged as it arises and collected for the user.
    // 3. Offer the bytes to the save dialog; a cancelled dialog ends the flow silently.
    // 4. Tell the user: exported, then the warnings naming the file written.
    const std::string displayName = p_.displayName ? p_.displayName() : message("app.untitled");
    const std::string suggestedName = safeFileName(displayName) + "." + kPdfExtension;
    const model::PublicationPtr publication = p_.editor.committedPublication();
    const LayoutPtr layout = publication == p_.editor.publication()
                                 ? p_.editor.layout()
                                 : p_.editor.layoutOf(*publication);
    const auto* engineLayout = dynamic_cast<const EngineLayout*>(layout.get());
    if (!p_.fonts || !engineLayout) {
        p_.notifier.notify(message("toast.exportUnavailable", {{"what", "PDF"}}), ToastKind::Error);
        return std::nullopt;
    }

    std::vector<std::string> warnings;
    auto callerWarning = std::move(options.onWarning);
    options.onWarning = [&warnings, &callerWarning](const std::string& warning) {
        logLine("[pagora] PDF export warning: " + warning);
        warnings.push_back(warning);
        if (callerWarning) callerWarning(warning);
    };
    // The store is copied so the bytes stay alive whatever the editor does meanwhile; the copy
    // shares the buffers.
    const AssetStore assets = p_.editor.assets();
    const output::AssetLookup lookup =
        [&assets](const std::string& id) -> std::optional<std::span<const std::uint8_t>> {
        const auto it = assets.find(id);
        if (it == assets.end() || !it->second) return std::nullopt;
        return std::span<const std::uint8_t>(*it->second);
    };
    output::PdfExportResult pdf;
    try {
        pdf = p_.exporter(*publication, engineLayout->result(), *p_.fonts, lookup, options);
    } catch (const std::exception& error) {
        fail(suggestedName, error.what());
        return std::nullopt;
    }

    std::optional<SaveTarget> saved;
    try {
        SaveOptions save;
        save.suggestedName = suggestedName;
        save.filters = {pdfFilter()};
        save.mimeType = mimeTypeForExtension(kPdfExtension);
        saved = p_.platform.saveFile(pdf.bytes, save);
    } catch (const std::exception& error) {
        fail(suggestedName, error.what());
        return std::nullopt;
    }
    if (!saved) return std::nullopt;

    p_.notifier.notify(
        messageOr("toast.exported", "Exported \u201C{name}\u201D.", {{"name", saved->name}}),
        ToastKind::Success);
    if (!warnings.empty()) {
        p_.notifier.notify(exportWarningsText(saved->name, warnings), ToastKind::Warning);
    }
    return saved;
}

} // namespace pagora::core
