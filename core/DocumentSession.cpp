/*
 * Implements the flows that create, open and save the open publication, all of which report their
 * outcome either through an optional Done callback or a bool. Any flow that would drop edits first
 * goes through confirmUnsaved, whose continuation receives true to proceed. openWithDialog,
 * openPath and pickAndOpen all end in openFile, which either hands the file to a matching importer
 * or reads the container. It then registers the container's embedded fonts, replaces the editor's
 * document, and updates the save target and recent list in the UI store. saveFlow may embed
 * installed faces into copies before writing, then marks the editor saved and records where the
 * file went.
 */
#include "core/DocumentSession.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <set>

#include "core/InstalledFonts.h"
#include "core/Log.h"
#include "core/PublicationFile.h"
#include "model/Ids.h"
#include "model/Styles.h"

namespace pagora::core {

namespace {

// Compares the suffix against the tail of the text character by character after tolower, so
// "Flyer.PDTP" ends with ".pdtp"; the cast to unsigned char keeps tolower defined for bytes above
// 127.
bool endsWithNoCase(std::string_view text, std::string_view suffix) {
    if (text.size() < suffix.size()) return false;
    return std::equal(suffix.begin(), suffix.end(), text.end() - suffix.size(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) ==
               std::tolower(static_cast<unsigned char>(b));
    });
}

// Returns the text after the last dot, lowercased: "a.b.DOCX" gives "docx", while "readme" and
// "name." both give an empty string.
std::string lowerExtension(std::string_view name) {
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos) return {};
    std::string extension(name.substr(dot + 1));
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

// Done parameters default to empty functions, so this guard lets every flow report its result
// without checking first.
void finish(const Done& done, bool result) {
    if (done) done(result);
}

} // namespace

// ---- Font embedding
// -------------------------------------------------------------------------------

EmbeddedPublication embedInstalledFonts(const model::PublicationPtr& publication,
                                        const AssetStore& assets,
                                        const text::HbFontRegistry& registry) {
    // 1. Collect the installed faces the text is set in, each once, in order of first use.
    // 2. Copy the publication's asset table and the asset store.
    // 3. Add one font asset per face whose bytes are new, small enough and not yet embedded.
    EmbeddedPublication unchanged{publication, assets};
    // With no registered faces, match has nothing to choose from, so the inputs are returned as
    // they came.
    if (!registry.hasFaces()) return unchanged;
    std::vector<text::FaceInfo> faces;
    std::set<std::string> seen;
    for (const auto& [storyId, story] : publication->stories) {
        for (const auto& paragraph : story->paragraphs) {
            for (const model::Run& run : paragraph->runs) {
                const model::CharacterAttributes attributes =
                    model::resolveRun(*publication, *paragraph, run);
                const text::FaceInfo& face = registry.match(
                    attributes.fontFamily, attributes.fontWeight, attributes.fontStyle);
                // Only faces from the system count, because document fonts are already inside the
                // file; seen is keyed by face id, so a face used by hundreds of runs is collected
                // once and faces keeps first-use order.
                if (face.source == text::FaceSource::System && seen.insert(face.id).second) {
                    faces.push_back(face);
                }
            }
        }
    }
    if (faces.empty()) return unchanged;

    // The publication and the asset store are copied, so the caller's committed publication and
    // store stay as they were; only the returned copies gain font assets.
    auto copy = std::make_shared<model::Publication>(*publication);
    AssetStore store = assets;
    std::set<std::string> embeddedNames;
    // Collects the names of font assets the publication already carries, for example from a file
    // that was opened with embedded fonts, so those faces are not embedded a second time.
    for (const auto& [id, asset] : copy->assets) {
        if (asset->kind == model::AssetKind::Font) embeddedNames.insert(asset->name);
    }
    // Buffers are tracked by pointer: when two faces return the same buffer from getBytes, only
    // the first becomes an asset.
    std::set<const Bytes*> added;
    for (const text::FaceInfo& face : faces) {
        text::FontBytes bytes;
        // A face whose bytes cannot be read is skipped, so one unreadable font does not make the
        // whole save fail.
        try {
            bytes = registry.getBytes(face.id);
        } catch (const std::exception&) {
            continue;
        }
        if (!bytes || bytes->empty() || added.contains(bytes.get())) continue;
        if (bytes->size() > kMaxEmbeddedFontBytes) continue;
        if (!face.postscriptName.empty() && embeddedNames.contains(face.postscriptName)) continue;
        added.insert(bytes.get());
        model::Asset asset;
        asset.id = model::makeId("font");
        asset.kind = model::AssetKind::Font;
        asset.mime = face.isCFF ? "font/otf" : "font/ttf";
        // Faces without a PostScript name are stored under their full name; the check above only
        // compares PostScript names, so such faces are never matched against existing assets.
        asset.name = face.postscriptName.empty() ? face.fullName : face.postscriptName;
        asset.byteLength = static_cast<double>(bytes->size());
        // Recording the new name here makes a later face in this same pass with an equal
        // PostScript name get skipped.
        embeddedNames.insert(asset.name);
        copy->assets.put(asset.id, std::make_shared<const model::Asset>(asset));
        store[asset.id] = bytes;
    }
    // When every face was skipped, the copies are dropped and the original pointers come back,
    // exactly as in the early returns.
    if (added.empty()) return unchanged;
    return {std::move(copy), std::move(store)};
}

void registerEmbeddedFonts(const model::Publication& publication, const AssetStore& assets,
                           text::HbFontRegistry& registry) {
    for (const auto& [id, asset] : publication.assets) {
        if (asset->kind != model::AssetKind::Font) continue;
        const auto bytes = assets.find(id);
        // Assets with no entry in the store, or with a null buffer, are passed over without a log
        // line; only a throwing registration is logged.
        if (bytes == assets.end() || !bytes->second) continue;
        try {
            registry.registerFont(*bytes->second, text::FaceSource::Document);
        } catch (const std::exception&) {
            logLine("[pagora] embedded font " + asset->name + " failed to register");
        }
    }
}

// ---- Names
// ---------------------------------------------------------------------------------------

std::string safeFileName(std::string_view displayName) {
    // Trace for "a<>b: c": the run "<>" becomes one "_", ':' becomes another, and the spaces stay,
    // giving "a_b_ c".
    static constexpr std::string_view kForbidden = "\\/:*?\"<>|";
    std::string out;
    bool inRun = false;
    for (char c : displayName) {
        if (kForbidden.find(c) != std::string_view::npos) {
            if (!inRun) out += '_';
            inRun = true;
        } else {
            out += c;
            inRun = false;
        }
    }
    const auto isBlank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    const auto first = std::find_if_not(out.begin(), out.end(), isBlank);
    // The reverse search's base() points one past the last non-blank character; when every
    // character is blank, first is end and last is begin, so first < last fails and the result is
    // "Untitled".
    const auto last = std::find_if_not(out.rbegin(), out.rend(), isBlank).base();
    std::string trimmed = first < last ? std::string(first, last) : std::string();
    return trimmed.empty() ? "Untitled" : trimmed;
}

std::string DocumentSession::displayName() const {
    const UiState& state = p_.ui.get();
    if (state.saveTarget) {
        std::string name = state.saveTarget->name;
        // The five characters of ".pdtp" are cut in whatever case they appear, so "Flyer.PDTP" is
        // shown as "Flyer".
        if (endsWithNoCase(name, ".pdtp")) name.resize(name.size() - 5);
        return name;
    }
    // An untitled name set by an import takes precedence over the publication's own title.
    if (state.untitledName) return *state.untitledName;
    if (!p_.editor.publication()->meta.title.empty()) return p_.editor.publication()->meta.title;
    return message("app.untitled");
}

FileFilter DocumentSession::publicationFilter() {
    return FileFilter{"Pagora DTP Publication", {kPublicationExtension}};
}

std::vector<FileFilter> DocumentSession::openFilters() const {
    const auto& importers = p_.imports.importers;
    // Without importers the only choice is the publication filter, with no "all supported" entry.
    if (importers.empty()) return {publicationFilter()};
    // The combined filter starts with the publication extension and adds each importer extension
    // once, in order of first appearance.
    FileFilter all{message("filter.allSupported"), {kPublicationExtension}};
    for (const DocumentImporter& importer : importers) {
        for (const std::string& extension : importer.extensions) {
            if (std::find(all.extensions.begin(), all.extensions.end(), extension) ==
                all.extensions.end()) {
                all.extensions.push_back(extension);
            }
        }
    }
    // The order is: the combined filter first, then the publication filter, then one filter per
    // importer with its own label.
    std::vector<FileFilter> filters{all, publicationFilter()};
    for (const DocumentImporter& importer : importers) {
        filters.push_back({importer.label, importer.extensions});
    }
    return filters;
}

// ---- Flows
// ---------------------------------------------------------------------------------------

void DocumentSession::confirmUnsaved(Done done) {
    if (!p_.editor.dirty()) {
        finish(done, true);
        return;
    }
    model::Json props = {
        {"title", message("dlg.confirm.unsaved.title")},
        {"body", message("dlg.confirm.unsaved.body", {{"name", displayName()}})},
        {"hint", message("dlg.confirm.unsaved.hint")},
        {"buttons", model::Json::array(
                        {model::Json{{"id", kAnswerDontSave}, {"label", message("ui.dontSave")}},
                         model::Json{{"id", kAnswerCancel}, {"label", message("ui.cancel")}},
                         model::Json{{"id", kAnswerSave}, {"label", message("ui.save")}}})}};
    // The continuation compares the answer with the button ids; any other value, such as a closed
    // dialog, counts as cancel and stops the flow.
    p_.ui.showDialog(kConfirmUnsavedDialog, std::move(props),
                     [this, done = std::move(done)](const model::Json& answer) {
                         if (answer == kAnswerDontSave) {
                             finish(done, true);
                         } else if (answer == kAnswerSave) {
                             // Save runs in SaveMode::Save, which shows the save dialog for a
                             // publication never saved; cancelling that dialog makes saveFlow
                             // return false, so the waiting flow stops too.
                             finish(done, saveFlow(SaveMode::Save));
                         } else {
                             finish(done, false);
                         }
                     });
}

void DocumentSession::newPublicationFlow(NewPublicationRequest request, SkipConfirm skip,
                                         Done done) {
    // The request is moved into proceed and done is copied, because proceed is either called at
    // once or handed to confirmUnsaved as its continuation.
    auto proceed = [this, request = std::move(request), done](bool confirmed) {
        if (!confirmed) {
            finish(done, false);
            return;
        }
        // The variant holds a whole Publication for a template or booklet, and the options for a
        // new blank one otherwise.
        if (const auto* whole = std::get_if<model::Publication>(&request)) {
            // A template or booklet gets the default-units setting like a blank publication.
            model::Publication fresh = *whole;
            // With the setting left at "auto", the template keeps its own units.
            if (p_.settings.current().units != "auto") fresh.units = p_.settings.current().units;
            p_.editor.replaceDocument(std::make_shared<const model::Publication>(std::move(fresh)),
                                      {}, std::nullopt);
        } else {
            // The options are copied so a missing locale can be filled from the system locale
            // without changing the request.
            model::NewPublicationOptions options = std::get<model::NewPublicationOptions>(request);
            if (!options.locale) options.locale = p_.systemLocale;
            model::Publication fresh = model::newPublication(options);
            if (p_.settings.current().units != "auto") fresh.units = p_.settings.current().units;
            // A fresh publication replaces the old one whole: its history starts empty, which
            // counts as saved.
            p_.editor.replaceDocument(std::make_shared<const model::Publication>(std::move(fresh)),
                                      {}, std::nullopt);
        }
        // Clearing the save target makes the next Save ask for a location; clearing the untitled
        // name lets displayName fall back to the title or the untitled message.
        p_.ui.set([](UiState& state) {
            state.saveTarget.reset();
            state.untitledName.reset();
            state.backstage = false;
        });
        finish(done, true);
    };
    if (skip == SkipConfirm::Yes) {
        proceed(true);
    } else {
        confirmUnsaved(std::move(proceed));
    }
}

void DocumentSession::openWithDialog(Done done) {
    // The busy check comes before the confirmation, so the user is never asked about unsaved
    // changes for an open that would then be refused.
    if (importRunning()) {
        p_.notifier.notify(message("toast.busy"), ToastKind::Warning);
        finish(done, false);
        return;
    }
    confirmUnsaved([this, done](bool confirmed) {
        if (!confirmed) {
            finish(done, false);
            return;
        }
        pickAndOpen(done);
    });
}

// A throwing platform dialog shows its error; a dialog closed without a file returns nullopt and
// ends the flow quietly with false.
void DocumentSession::pickAndOpen(const Done& done) {
    std::optional<OpenedFile> file;
    try {
        file = p_.platform.openFile(OpenOptions{"Open", openFilters()});
    } catch (const std::exception& error) {
        p_.notifier.notify(error.what(), ToastKind::Error);
        finish(done, false);
        return;
    }
    if (!file) {
        finish(done, false);
        return;
    }
    finish(done, openFile(std::move(*file)));
}

void DocumentSession::openPath(const std::string& path, SkipConfirm skip, Done done) {
    // The busy check runs before confirming here as well, for the same reason as in
    // openWithDialog.
    if (importRunning()) {
        p_.notifier.notify(message("toast.busy"), ToastKind::Warning);
        finish(done, false);
        return;
    }
    auto proceed = [this, path, done](bool confirmed) {
        if (!confirmed) {
            finish(done, false);
            return;
        }
        // The fallback platform cannot read paths: the user picks the file instead.
        if (p_.platform.kind() == "web") {
            pickAndOpen(done);
            return;
        }
        // The last path component becomes the file name used for importer dispatch, messages and
        // the save target.
        const std::string name = lastPathComponent(path);
        Bytes bytes;
        try {
            bytes = p_.platform.readFile(path);
        } catch (const std::exception& error) {
            p_.notifier.notify(
                message("toast.openFailed", {{"name", name}, {"error", error.what()}}),
                ToastKind::Error);
            finish(done, false);
            return;
        }
        // A file read by path has no platform handle; the path alone identifies it for later
        // saves.
        finish(done, openFile(OpenedFile{name, path, std::move(bytes), nullptr}));
    };
    if (skip == SkipConfirm::Yes) {
        proceed(true);
    } else {
        confirmUnsaved(std::move(proceed));
    }
}

bool DocumentSession::opensAsPublication(const std::string& name) const {
    // Files ending in ".pdtp" or "document.json" are always accepted; importer extensions only
    // count while the run hook is set.
    if (endsWithNoCase(name, ".pdtp") || endsWithNoCase(name, "document.json")) return true;
    if (!p_.imports.run) return false;
    const std::string extension = lowerExtension(name);
    for (const DocumentImporter& importer : p_.imports.importers)
        if (std::find(importer.extensions.begin(), importer.extensions.end(), extension) !=
            importer.extensions.end())
            return true;
    return false;
}

bool DocumentSession::openFile(OpenedFile file) {
    // This repeats the busy check because callers can reach openFile directly, not only through
    // openPath or the dialog.
    if (importRunning()) {
        p_.notifier.notify(message("toast.busy"), ToastKind::Warning);
        return false;
    }
    // A ".pdtp" name never reaches an importer, even if one lists that extension; a matching
    // importer's result becomes the result of the open.
    if (!endsWithNoCase(file.name, ".pdtp") && p_.imports.run) {
        const std::string extension = lowerExtension(file.name);
        for (const DocumentImporter& importer : p_.imports.importers) {
            if (std::find(importer.extensions.begin(), importer.extensions.end(), extension) !=
                importer.extensions.end()) {
                return p_.imports.run(std::move(file));
            }
        }
    }

    // 1. Read the container; nothing of the open publication changes when that fails.
    PublicationReadResult read;
    try {
        read = readPublicationFile(file.bytes);
    } catch (const std::exception& error) {
        p_.notifier.notify(
            message("toast.openFailed", {{"name", file.name}, {"error", error.what()}}),
            ToastKind::Error);
        return false;
    }
    // 2. Register embedded fonts, then show the publication as saved.
    if (p_.fonts) registerEmbeddedFonts(read.publication, read.assets, *p_.fonts);
    // The path given here becomes the editor's file path; replaceDocument also clears the undo
    // history.
    p_.editor.replaceDocument(
        std::make_shared<const model::Publication>(std::move(read.publication)),
        std::move(read.assets), file.path);
    // Capturing by reference is fine because the callback runs before file goes out of scope;
    // storing name, path and handle lets a later Save write back without a dialog.
    p_.ui.set([&](UiState& state) {
        state.saveTarget = SaveTarget{file.name, file.path, file.handle};
        state.untitledName.reset();
        state.backstage = false;
    });
    // 3. Warnings go to the log in full and to the user as a count.
    if (!read.warnings.empty()) {
        std::string line = "[pagora] open warnings";
        for (const std::string& warning : read.warnings)
            line += "\n  " + warning;
        logLine(line);
        p_.notifier.notify(message("toast.warnings", {{"n", read.warnings.size()}}),
                           ToastKind::Warning);
    }
    // 4. Installed fonts the text needs, and what stands in for missing ones.
    if (p_.installedFonts) {
        p_.installedFonts->ensurePublicationFonts(p_.editor, p_.notifier, p_.fontsChanged);
    }
    // 5. Recent files.
    addRecent(file.path.value_or(file.name));
    return true;
}

bool DocumentSession::saveFlow(SaveMode mode) {
    const std::optional<SaveTarget> target =
        mode == SaveMode::SaveAs ? std::nullopt : p_.ui.get().saveTarget;
    std::optional<SaveTarget> saved;
    try {
        EmbeddedPublication output{p_.editor.committedPublication(), p_.editor.assets()};
        // Embedding needs both the setting and a running registry; the embedded fonts only go into
        // the written bytes, not into the editor's publication or store.
        if (p_.settings.current().embedFonts && p_.fonts) {
            output = embedInstalledFonts(output.publication, output.assets, *p_.fonts);
        }
        const Bytes bytes = writePublicationFile(*output.publication, output.assets);
        SaveOptions options;
        // For a display name of "Q1: Report", safeFileName gives "Q1_ Report", and then "." and
        // kPublicationExtension are added.
        options.suggestedName = safeFileName(displayName()) + "." + kPublicationExtension;
        options.filters = {publicationFilter()};
        options.target = target;
        options.mimeType = kPublicationMimeType;
        saved = p_.platform.saveFile(bytes, options);
    } catch (const std::exception& error) {
        p_.notifier.notify(error.what(), ToastKind::Error);
        return false;
    }
    // No target returned means nothing was written, so nothing is marked saved and no toast is
    // shown.
    if (!saved) return false;
    // markSaved changes the editor's path only when the platform reported one.
    p_.editor.markSaved(saved->path);
    p_.ui.set([&](UiState& state) {
        state.saveTarget = *saved;
        state.untitledName.reset();
    });
    p_.notifier.notify(message("toast.saved", {{"name", saved->name}}), ToastKind::Success);
    addRecent(saved->path.value_or(saved->name));
    return true;
}

void DocumentSession::openStartupFiles(std::vector<std::string> paths,
                                       std::function<void()> handedOver) {
    if (paths.empty()) {
        // handedOver still runs with no paths, so the caller always gets its signal.
        if (handedOver) handedOver();
        return;
    }
    auto openAll = [this, paths = std::move(paths), handedOver = std::move(handedOver)] {
        for (const std::string& path : paths)
            openPath(path, SkipConfirm::Yes);
        if (handedOver) handedOver();
    };
    if (p_.installedFonts) {
        // Opening waits for the installed-font listing to finish; without installed-font handling,
        // it happens immediately.
        p_.installedFonts->afterListing(std::move(openAll));
    } else {
        openAll();
    }
}

void DocumentSession::addRecent(const std::string& pathOrName) {
    try {
        p_.platform.addRecentFile(pathOrName);
    } catch (const std::exception&) {
        // The recent list is a convenience; a store that cannot be written changes nothing else.
    }
    // The list is re-read even when adding failed, so the interface always shows what the platform
    // holds.
    refreshRecent();
}

void DocumentSession::refreshRecent() {
    std::vector<std::string> recent;
    try {
        recent = p_.platform.recentFiles();
    } catch (const std::exception&) {
        // A failed read leaves the previously shown list in place.
        return;
    }
    p_.ui.set([&](UiState& state) { state.recent = std::move(recent); });
}

} // namespace pagora::core
