/*
 * Registers the Publisher import with the document session. When the plug-in runs with a session
 * and an editor, it builds one shared DocumentImportFlow from the context's editor, interface,
 * notifier, scheduler, fonts and engine layout. It then installs hooks that claim "pub" files and
 * that ask, cancel and start the flow. Each import runs importPub on the bytes, reading pictures
 * through the Publisher metafile converter, and turns the result into an ImportedDocument. A
 * PubFormatError becomes an ImportRefused carrying a readable message.
 */
#include "app/PublisherImport.h"

#include "import/metafile/PubMetafiles.h"
#include "import/pub/PictureStore.h"

#include <memory>
#include <stdexcept>

#include "core/AppContext.h"
#include "core/DocumentImport.h"
#include "core/DocumentSession.h"
#include "core/EngineServices.h"
#include "import/pub/PubImport.h"

namespace pagora::app {

namespace {

// The typesetting engine's layout of a publication, for placing inline objects; empty when the
// services are not the engine's.
core::PublicationLayout engineLayout(std::shared_ptr<core::Services> services) {
    // With no services an empty PublicationLayout is returned.
    if (!services) return {};
    // The lambda holds its own share of the services. Any layout that is not an EngineLayout makes
    // the call throw instead of returning a result.
    return [services](const model::Publication& publication) -> text::LayoutResult {
        const core::LayoutPtr layout = services->layout(publication);
        if (const auto* engine = dynamic_cast<const core::EngineLayout*>(layout.get()))
            return engine->result();
        throw std::runtime_error("no engine layout");
    };
}

} // namespace

core::ImportPlugin publisherImportPlugin() {
    return {"pagora.import", [](core::AppContext& c) {
                // Without a session or an editor, no hooks are installed.
                if (!c.session || !c.editor) return;
                auto flow =
                    std::make_shared<core::DocumentImportFlow>(core::DocumentImportFlow::Parts{
                        .editor = *c.editor,
                        .ui = c.ui,
                        .notifier = c.notifier,
                        .scheduler = c.scheduler,
                        .fonts = c.fonts.get(),
                        .layout = engineLayout(c.services),
                    });
                core::ImportHooks hooks;
                hooks.importers = {{"Microsoft Publisher", {"pub"}}};
                // Every hook captures the same shared flow, so the flow lives as long as the
                // session keeps the hooks.
                hooks.isRunning = [flow] { return flow->running(); };
                hooks.cancel = [flow] { flow->cancel(); };
                hooks.run = [flow](core::OpenedFile file) {
                    // The worker gets its own copy of the bytes; the file's buffer stays here.
                    auto bytes = std::make_shared<const core::Bytes>(std::move(file.bytes));
                    // The name is copied so the worker closure has it for importPub and for the
                    // refusal message.
                    const std::string name = file.name;
                    return flow->start(name, [bytes, name](const import::CancelToken& token) {
                        try {
                            import::pub::PubImportOptions options;
                            // The flow's token is passed on so that cancelling through the hook
                            // reaches the importer.
                            options.cancel = token;
                            options.readPictures = import::pub::pictureStoreReader(
                                metafile::publisherMetafileConverter());
                            import::pub::PubImportResult result =
                                import::pub::importPub(*bytes, name, options);
                            core::ImportedDocument document{std::move(result.doc),
                                                            {},
                                                            std::move(result.report),
                                                            std::move(result.inlineObjects)};
                            // Assets are moved in one by one; if an id repeats, the last data
                            // wins.
                            for (auto& [id, data] : result.assets)
                                document.assets[id] = std::move(data);
                            return document;
                        } catch (const import::pub::PubFormatError& e) {
                            // Only PubFormatError is translated here; any other exception leaves
                            // the worker unchanged.
                            throw core::ImportRefused(import::pub::pubFormatErrorMessage(e, name));
                        }
                    });
                };
                c.session->setImports(std::move(hooks));
            }};
}

} // namespace pagora::app
