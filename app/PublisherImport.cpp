#include "app/PublisherImport.h"

#include "import/metafile/PubMetafiles.h"
#include "import/pub/PictureStore.h"

#include <memory>

#include "core/AppContext.h"
#include "core/DocumentImport.h"
#include "core/DocumentSession.h"
#include "import/pub/PubImport.h"

namespace pagora::app {

core::ImportPlugin publisherImportPlugin() {
    return {"pagora.import", [](core::AppContext& c) {
                if (!c.session || !c.editor) return;
                auto flow =
                    std::make_shared<core::DocumentImportFlow>(core::DocumentImportFlow::Parts{
                        .editor = *c.editor,
                        .ui = c.ui,
                        .notifier = c.notifier,
                        .scheduler = c.scheduler,
                        .fonts = c.fonts.get(),
                    });
                core::ImportHooks hooks;
                hooks.importers = {{"Microsoft Publisher", {"pub"}}};
                hooks.isRunning = [flow] { return flow->running(); };
                hooks.cancel = [flow] { flow->cancel(); };
                hooks.run = [flow](core::OpenedFile file) {
                    // The worker gets its own copy of the bytes; the file's buffer stays here.
                    auto bytes = std::make_shared<const core::Bytes>(std::move(file.bytes));
                    const std::string name = file.name;
                    return flow->start(name, [bytes, name](const import::CancelToken& token) {
                        try {
                            import::pub::PubImportOptions options;
                            options.cancel = token;
                            options.readPictures = import::pub::pictureStoreReader(
                                metafile::publisherMetafileConverter());
                            import::pub::PubImportResult result =
                                import::pub::importPub(*bytes, name, options);
                            core::ImportedDocument document{
                                std::move(result.doc), {}, std::move(result.report)};
                            for (auto& [id, data] : result.assets)
                                document.assets[id] = std::move(data);
                            return document;
                        } catch (const import::pub::PubFormatError& e) {
                            throw core::ImportRefused(import::pub::pubFormatErrorMessage(e, name));
                        }
                    });
                };
                c.session->setImports(std::move(hooks));
            }};
}

} // namespace pagora::app
