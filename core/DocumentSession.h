#pragma once
// The open publication as a file: creating, opening and saving it, asking before unsaved changes
// are dropped, the name shown for it, and embedding installed fonts into what is saved.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/AssetStore.h"
#include "core/Editor.h"
#include "core/Messages.h"
#include "core/Notifications.h"
#include "core/Platform.h"
#include "core/Settings.h"
#include "core/UiState.h"
#include "model/NewPublication.h"
#include "model/Publication.h"
#include "text/HbFontRegistry.h"

namespace pagora::core {

class InstalledFonts;

// Fonts larger than this are not embedded: they would make every save slow and the file huge.
inline constexpr std::size_t kMaxEmbeddedFontBytes = 31457280; // 30 MiB
// The dialog id of the unsaved-changes confirmation and its answers.
inline constexpr const char* kConfirmUnsavedDialog = "confirmUnsaved";
inline constexpr const char* kAnswerSave = "save";
inline constexpr const char* kAnswerDontSave = "dontSave";
inline constexpr const char* kAnswerCancel = "cancel";

struct EmbeddedPublication {
    model::PublicationPtr publication;
    AssetStore assets;
};

// Copies of the publication and asset store with every installed (system) face that some run is
// set in added as a font asset. Faces without bytes, bytes already added in this pass, files over
// kMaxEmbeddedFontBytes and faces whose PostScript name an existing font asset has are skipped.
// Without any installed face in use the inputs come back unchanged (the same pointers).
EmbeddedPublication embedInstalledFonts(const model::PublicationPtr& publication,
                                        const AssetStore& assets,
                                        const text::HbFontRegistry& registry);

// Registers every font asset that has bytes with the registry as a document font; one that fails
// is logged as "[pagora] embedded font {name} failed to register" and skipped.
void registerEmbeddedFonts(const model::Publication& publication, const AssetStore& assets,
                           text::HbFontRegistry& registry);

// The name with every run of \ / : * ? " < > | replaced by one "_", trimmed; "Untitled" when
// nothing is left.
std::string safeFileName(std::string_view displayName);

// A file kind another part of the program imports (pictures, text, Publisher files).
struct DocumentImporter {
    std::string label;
    std::vector<std::string> extensions; // without dots, lower case
};

// Hooks into the import framework; all optional.
struct ImportHooks {
    std::vector<DocumentImporter> importers;
    // Whether an import is running (opening then waits).
    std::function<bool()> isRunning;
    // Runs the import flow for a file an importer claims.
    std::function<bool(OpenedFile file)> run;
    // Stops the running import, if any (the busy overlay's "Cancel" and Escape).
    std::function<void()> cancel;
};

enum class SkipConfirm { No, Yes };
enum class SaveMode { Save, SaveAs };

// A whole publication (from a template) or the options for a new one.
using NewPublicationRequest = std::variant<model::NewPublicationOptions, model::Publication>;

using Done = std::function<void(bool)>;

class DocumentSession {
public:
    struct Parts {
        Editor& editor;
        Platform& platform;
        UiStore& ui;
        Notifier& notifier;
        UserSettings& settings;
        const Messages& messages;
        text::HbFontRegistry* fonts = nullptr;    // absent when the engine could not start
        InstalledFonts* installedFonts = nullptr; // absent without a registry
        std::function<void()> fontsChanged;       // clears layout caches, invalidates layout
        std::string systemLocale = "en-GB";
        ImportHooks imports;
    };

    explicit DocumentSession(Parts parts) : p_(std::move(parts)) {}

    // The save target's file name without a final ".pdtp" (any case), else the untitled name an
    // import set, else the publication's title, else "Untitled publication".
    std::string displayName() const;

    // Calls `done(true)` at once for a clean publication. Otherwise asks "Save changes?": "Don't
    // Save" passes, "Save" passes when the save flow saved, "Cancel" or closing the dialog stops.
    void confirmUnsaved(Done done);

    // Replaces the publication with a new one (or the template's) after confirming unless told
    // to skip; a `units` setting other than "auto" applies to a new one.
    void newPublicationFlow(NewPublicationRequest request, SkipConfirm skip, Done done = {});
    // The open dialog, then openFile.
    void openWithDialog(Done done = {});
    // Reads the path through the platform, then openFile with its last component as name; the
    // fallback platform, which cannot read paths, shows the open dialog instead.
    void openPath(const std::string& path, SkipConfirm skip, Done done = {});
    // Opens the bytes of a publication file, or hands another kind of file to its importer.
    // Shows what went wrong and returns false on failure; the open publication then stays.
    bool openFile(OpenedFile file);
    // Whether openFile takes the file as the new publication (a publication file, or a file of a
    // document importer such as a Publisher file) rather than refusing it.
    bool opensAsPublication(const std::string& name) const;
    // Writes the publication (with installed fonts embedded when the setting is on) to the save
    // target, or through the save dialog for save-as or a publication never saved. Returns whether
    // it was written; errors are shown as notifications.
    bool saveFlow(SaveMode mode = SaveMode::Save);
    // Opens each path handed over at start without asking, once the installed-font listing the
    // publications' fonts depend on has finished. `handedOver` runs once every path was handed
    // to its opening (an import of one may still be running), also when there were none.
    void openStartupFiles(std::vector<std::string> paths, std::function<void()> handedOver = {});

    // The dialog filters for opening, and the one for saving.
    std::vector<FileFilter> openFilters() const;
    static FileFilter publicationFilter();

    // Re-reads the recent list from the platform into the interface state (failures ignored).
    void refreshRecent();

    // Plugs in the import framework (an import plug-in does this when it is activated).
    void setImports(ImportHooks imports) { p_.imports = std::move(imports); }

    // Whether a document import is running.
    bool importRunning() const { return p_.imports.isRunning && p_.imports.isRunning(); }
    // Whether the running import can be stopped, and stopping it.
    bool importCancellable() const { return importRunning() && p_.imports.cancel != nullptr; }
    void cancelImport() {
        if (importCancellable()) p_.imports.cancel();
    }

private:
    std::string message(std::string_view key, const MessageParams& params = {}) const {
        return p_.messages.message(key, params);
    }
    void addRecent(const std::string& pathOrName);
    // The open dialog and openFile, without confirming.
    void pickAndOpen(const Done& done);

    Parts p_;
};

} // namespace pagora::core
