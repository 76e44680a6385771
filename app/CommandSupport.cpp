/*
 * Shared machinery for the command-line subcommands: splitting arguments against a table of
 * options, running a subcommand in two phases so that every exception becomes a message and an
 * exit status, and opening input files. openInputBytes picks an importer by file name and leading
 * bytes. Text documents go through the text importer into a fresh publication, and compound or
 * .pub files go through the Publisher importer, which may lay the publication out to place inline
 * objects. ZIP containers go through the publication reader and everything else through the JSON
 * parser. startTypesetting builds the font registry and engine that any layout needs, and
 * writeOutputFile turns atomic-write failures into plain runtime errors.
 */
#include "app/CommandSupport.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>

#include "core/AtomicFile.h"
#include "core/Bootstrap.h"
#include "core/DocumentSession.h"
#include "core/InlinePlacement.h"
#include "core/SystemLocale.h"
#include "import/metafile/PubMetafiles.h"
#include "import/pub/CompoundHeader.h"
#include "import/pub/PictureStore.h"
#include "import/pub/PubImport.h"
#include "import/text/TextFile.h"
#include "import/text/TextImport.h"
#include "model/Json.h"
#include "text/DataDirectory.h"

namespace pagora::app {

namespace fs = std::filesystem;

namespace {

// Publisher files import with their pictures from the picture store.
import::pub::PubImportOptions pubOptions(){import::pub::PubImportOptions options;
// readPictures is the only option changed from its defaults; the picture store reader is handed
// the Publisher metafile converter.
options.readPictures = import::pub::pictureStoreReader(metafile::publisherMetafileConverter());
return options;
} // namespace

// Inputs larger than this are not read: it is the limit the publication reader applies to the
// uncompressed document.
constexpr std::uintmax_t kMaxInputBytes = core::kMaxUncompressedBytes;

// Only the first two bytes are compared with the ZIP signature letters, and fewer than four bytes
// never count as ZIP, so a two-byte file falls through to the JSON parser.
bool isZip(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= 4 && bytes[0] == 'P' && bytes[1] == 'K';
}

// Whether the name ends in ".pub", in any letter case.
bool hasPubExtension(std::string_view name) {
    constexpr std::string_view kSuffix = ".pub";
    // A name that is just ".pub", or shorter, is not a Publisher name.
    if (name.size() <= kSuffix.size()) return false;
    // Only the name's characters are lowered before comparing with the lower-case suffix, so
    // "REPORT.PUB" and "report.pub" both match.
    return std::equal(
        kSuffix.begin(), kSuffix.end(), name.end() - kSuffix.size(),
        [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

// The file's name without its folders, as messages about it show it.
std::string baseName(const std::string& path) {
    // Both slash kinds count as folder separators, so "C:\docs\a.pub" and "docs/a.pub" both give
    // "a.pub"; a path with neither is returned whole.
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Text documents, by their extension (a .docx may be an encrypted compound file, which the
// DOCX reader refuses with its own message).
bool isTextDocument(std::string_view name) {
    const std::string ext = import::text::lowerExtension(name);
    const auto& known = import::text::TEXT_EXTENSIONS;
    // A name without any dot is never a text document. "doc" and "docm" are accepted on top of
    // TEXT_EXTENSIONS, so such files reach the text importer instead of the Publisher check in
    // openInputBytes.
    return name.find('.') != std::string_view::npos &&
           (std::find(known.begin(), known.end(), ext) != known.end() || ext == "docm" ||
            ext == "doc");
}

// A new publication in the system's language holding the document's text in a text box on its
// first page, as the window's import into an empty publication makes it.
core::PublicationReadResult importTextDocument(std::span<const std::uint8_t> bytes,
                                               const std::string& name) {
    model::NewPublicationOptions options;
    options.locale = systemLocale();
    // The editor starts from an empty publication in the system locale; the text importer adds its
    // item through this editor, and the publication is copied out of it afterwards.
    core::Editor editor(std::make_shared<const model::Publication>(model::newPublication(options)));
    // Only the file name without folders is passed to the importer, while the messages below still
    // use the name as given.
    const std::string fileName = fs::path(name).filename().string();
    core::ContentImportResult imported =
        import::text::importTextFile(editor, bytes, fileName, std::nullopt);
    // No item id means nothing was placed: the first warning explains why when there is one,
    // otherwise the message says the file holds no text.
    if (!imported.itemId)
        throw InputError(
            "could not import " + name + ": " +
            (imported.warnings.empty() ? "it holds no text" : imported.warnings.front()));
    core::PublicationReadResult result;
    result.publication = *editor.publication();
    result.warnings = std::move(imported.warnings);
    return result;
}

core::PublicationReadResult importPublisher(std::span<const std::uint8_t> bytes,
                                            const std::string& name) {
    // Only PubFormatError is translated here; any other exception from the importer or the inline
    // placement leaves this function unchanged and reaches the caller.
    try {
        import::pub::PubImportResult imported =
            import::pub::importPub(bytes, baseName(name), pubOptions());
        core::PublicationReadResult result;
        result.publication = std::move(imported.doc);
        // Each asset is moved into the result's store under the same id.
        for (auto& [id, data] : imported.assets)
            result.assets[id] = std::move(data);
        result.importReport = std::move(imported.report);
        // Objects that sat inline in text go where their text lands, which takes a layout.
        if (!imported.inlineObjects.empty()) {
            // Font and hyphenation warnings of this temporary typesetting go to a stream that is
            // thrown away, so none of them is printed during the import.
            std::ostringstream ignored;
            const std::unique_ptr<Typesetting> typesetting =
                startTypesetting(result.publication, result.assets, ignored);
            // placeInlineObjects takes the publication by value and calls the callback for each
            // layout it needs; the callback reuses the one engine, whose registry was filled from
            // the publication as it stood before placement.
            core::InlinePlacementResult placed =
                core::placeInlineObjects(std::move(result.publication), imported.inlineObjects,
                                         [&typesetting](const model::Publication& publication) {
                                             return typesetting->engine.layout(publication);
                                         });
            result.publication = std::move(placed.publication);
            // importReport is dereferenced without a check, so the importer's report must be
            // present whenever there are inline objects.
            core::addInlineEntries(*result.importReport, placed.placements);
        }
        return result;
    } catch (const import::pub::PubFormatError& e) {
        throw InputError(import::pub::pubFormatErrorMessage(e, baseName(name)));
    }
}

} // namespace pagora::app

// True if the option was given at least once, with or without a value.
bool CommandLine::has(std::string_view name) const {
    return std::any_of(options.begin(), options.end(),
                       [name](const auto& option) { return option.first == name; });
}

std::optional<std::string> CommandLine::value(std::string_view name) const {
    // Searching from the back makes the last occurrence win: "--page 2 --page 5" gives "5".
    // Options that take no value are stored with an empty string, so they yield "" here.
    for (auto it = options.rbegin(); it != options.rend(); ++it) {
        if (it->first == name) return it->second;
    }
    return std::nullopt;
}

CommandLine splitArguments(int argc, const char* const* args,
                           std::span<const CommandOption> options) {
    CommandLine parsed;
    bool onlyPositional = false;
    // Every entry from index 0 is examined; no program or subcommand name is skipped.
    for (int i = 0; i < argc; ++i) {
        std::string arg = args[i];
        // An empty argument, one not starting with a dash and the lone "-" are positional; after
        // "--" every argument is, even "--help".
        if (onlyPositional || arg.empty() || arg[0] != '-' || arg == "-") {
            parsed.positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            onlyPositional = true;
            continue;
        }
        // Help is only noted and parsing goes on, so a later unknown option still throws and the
        // caller prints a usage error instead of the help.
        if (arg == "-h" || arg == "--help") {
            parsed.help = true;
            continue;
        }
        std::optional<std::string> inlineValue;
        // Only long options are split, at the first "=": "--pages=1-3" becomes "--pages" with
        // "1-3", and "--sheet=a=b" keeps "a=b" as the value. A short option with "=" is looked up
        // whole and so is unknown.
        if (const auto eq = arg.find('='); arg.starts_with("--") && eq != std::string::npos) {
            inlineValue = arg.substr(eq + 1);
            arg.resize(eq);
        }
        const auto known = std::find_if(options.begin(), options.end(),
                                        [&arg](const CommandOption& o) { return o.name == arg; });
        // Names must match a table entry exactly; there are no abbreviations.
        if (known == options.end()) throw UsageError("unknown option " + arg);
        if (known->value == OptionValue::None) {
            if (inlineValue) throw UsageError(arg + " takes no value");
            parsed.options.emplace_back(arg, std::string());
        } else if (inlineValue) {
            parsed.options.emplace_back(arg, *inlineValue);
        } else {
            if (i + 1 >= argc) throw UsageError(arg + " needs a value");
            // The next argument is taken as the value whatever it looks like, so "--pages --bleed"
            // gives --pages the value "--bleed".
            parsed.options.emplace_back(arg, args[++i]);
        }
    }
    return parsed;
}

int runCommand(std::string_view name, std::string_view usage,
               std::span<const CommandOption> options, int argc, const char* const* args,
               std::ostream& out, std::ostream& err,
               const std::function<CommandWork(const CommandLine&)>& prepare) {
    // Declared before the first try so that the work can run after it; a failure while splitting
    // or preparing returns before any work exists.
    CommandWork work;
    try {
        const CommandLine line = splitArguments(argc, args, options);
        if (line.help) {
            out << usage;
            return kExitSuccess;
        }
        work = prepare(line);
    } catch (const UsageError& e) {
        // Usage errors found while splitting or preparing are followed by the full usage text; the
        // same error thrown by the work below prints only its message.
        err << "pagora " << name << ": " << e.what() << "\n" << usage;
        return kExitUsage;
    } catch (const std::exception& e) {
        err << "pagora " << name << ": " << e.what() << "\n";
        return kExitFailure;
    }
    try {
        // The work's return value is the exit status; exceptions it throws are mapped the same way
        // as before, minus the usage text.
        return work();
    } catch (const UsageError& e) {
        err << "pagora " << name << ": " << e.what() << "\n";
        return kExitUsage;
    } catch (const std::exception& e) {
        err << "pagora " << name << ": " << e.what() << "\n";
        return kExitFailure;
    }
}

bool hasPublicationExtension(std::string_view path) {
    constexpr std::string_view kSuffix = ".pdtp";
    // Same test as for ".pub": a bare ".pdtp" is refused, and only the path's letters are lowered.
    if (path.size() <= kSuffix.size()) return false;
    return std::equal(
        kSuffix.begin(), kSuffix.end(), path.end() - kSuffix.size(),
        [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

bool isSameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    // The error_code overloads keep this from throwing; a path that does not exist or cannot be
    // checked gives false, so an OUT that does not exist yet never matches IN.
    return fs::exists(a, ec) && fs::exists(b, ec) && fs::equivalent(a, b, ec);
}

std::string systemLocale() {
    return core::systemLocaleTag();
}

std::vector<std::uint8_t> readInputFile(const std::string& path) {
    std::error_code ec;
    // Existence, kind and size are checked before opening, so a missing path, a directory or an
    // oversized file fails with its own message without a byte being read.
    if (!fs::exists(path, ec)) throw InputError("cannot read " + path + ": no such file");
    if (!fs::is_regular_file(path, ec)) throw InputError("cannot read " + path + ": not a file");
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec) throw InputError("cannot read " + path + ": " + ec.message());
    if (size > kMaxInputBytes) throw InputError(path + " is too large to be a publication");
    std::ifstream in(path, std::ios::binary);
    // The buffer is sized from the size found above; a read that delivers fewer bytes fails the
    // stream and is reported as unreadable.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    if (!in || !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size)))
        throw InputError("cannot read " + path);
    return bytes;
}

core::PublicationReadResult openInputFile(const std::string& path) {
    // Files opened by path always use the default read options.
    return openInputBytes(readInputFile(path), path);
}

core::PublicationReadResult openInputBytes(std::span<const std::uint8_t> bytes,
                                           const std::string& name,
                                           const core::PublicationReadOptions& options) {
    // A ZIP container is a publication file, a compound file or a name ending in ".pub" a
    // Publisher file; anything else is read as a document.json.
    if (isTextDocument(name)) return importTextDocument(bytes, name);
    // The text check comes first, so a name like "notes.txt" is imported as text whatever its
    // bytes hold, and a compound file goes to the Publisher importer whatever its name.
    if (import::pub::isCompoundFile(bytes) || hasPubExtension(name))
        return importPublisher(bytes, name);
    // The importers above already throw InputError and are outside this try; only the publication
    // reader and the JSON path are translated here.
    try {
        if (isZip(bytes)) return core::readPublicationFile(bytes, options);
        const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        // The whole buffer is taken as JSON text; normalizePublication returns the publication
        // together with the warnings of the repairs it made.
        core::NormalizedPublication normalized = core::normalizePublication(model::parseJson(text));
        core::PublicationReadResult result;
        result.publication = std::move(normalized.publication);
        result.warnings = std::move(normalized.warnings);
        return result;
    } catch (const model::JsonParseError& e) {
        // A JSON syntax error means the file is neither format, while any other failure, such as a
        // damaged publication file, is reported as failing to open.
        throw InputError(name + " is neither a publication file nor a document.json (" + e.what() +
                         ")");
    } catch (const std::exception& e) {
        throw InputError("could not open " + name + ": " + e.what());
    }
}

std::unique_ptr<Typesetting> startTypesetting(const model::Publication& publication,
                                              const core::AssetStore& assets, std::ostream& err,
                                              text::TypesetOptions options) {
    // 1. The shipped fonts (from the face index), then the publication's own; no face at all
    //    fails.
    // 2. Hyphenation for every language of the publication, loaded before the first layout.
    auto typesetting = std::make_unique<Typesetting>(std::move(options));
    // Each shipped font that fails is only a warning; only the complete absence of faces below is
    // fatal.
    const text::BundledLoadResult fonts = text::loadShippedFaces(typesetting->registry);
    for (const text::BundledLoadFailure& failure : fonts.failed)
        err << "warning: shipped font " << failure.file << " is not available (" << failure.error
            << ")\n";
    core::registerEmbeddedFonts(publication, assets, typesetting->registry);
    // Without a single face nothing can be set: a PDF without its text is no export.
    if (!typesetting->registry.hasFaces())
        throw std::runtime_error("no usable font: no shipped font was found in " +
                                 (text::dataDirectory() / "fonts").string() +
                                 " and the publication embeds none");
    // get() blocks until hyphenation is loaded for every language, and pattern errors come back as
    // warnings instead of exceptions.
    const text::HyphenationLoadResult hyphenation = typesetting->engine.prepare(publication).get();
    for (const std::string& error : hyphenation.errors)
        err << "warning: " << error << "\n";
    // The heap object keeps registry and engine at one address for as long as the caller holds the
    // pointer.
    return typesetting;
}

void writeOutputFile(const std::string& path, std::span<const std::uint8_t> bytes) {
    try {
        // Only AtomicWriteError is rewrapped with the path; any other exception passes through
        // unchanged.
        core::replaceFileAtomically(path, bytes);
    } catch (const core::AtomicWriteError& e) {
        throw std::runtime_error("cannot write " + path + ": " + e.what());
    }
}

} // namespace pagora::app
