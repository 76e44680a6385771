#include "app/ExportCommand.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/DocumentSession.h"
#include "core/PublicationFile.h"
#include "host/AtomicFile.h"
#include "model/Json.h"
#include "model/PaperSize.h"
#include "model/PublicationJson.h"
#include "output/ExportPdf.h"
#include "output/PageRanges.h"
#include "text/DataDirectory.h"
#include "text/HbFontRegistry.h"
#include "text/TypesetEngine.h"

namespace pagora::app {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kUsage =
    "usage: pagora export [OPTIONS] IN OUT.pdf\n"
    "Exports IN (a .pdtp publication or a bare document.json) as a print-ready PDF.\n"
    "\n"
    "  --pages RANGE             pages to export, e.g. \"1-3, 5\" (all by default; not with\n"
    "                            printer spreads, which impose every page)\n"
    "  --bleed                   show the bleed area around each page\n"
    "  --crop-marks              crop marks around each page or sheet\n"
    "  --spreads reader|printer  reader spreads (facing pages side by side) or printer spreads\n"
    "  --booklet                 printer spreads imposed as a saddle-stitched booklet\n"
    "  --imposition saddle|side  how printer spreads are imposed (default: the publication's\n"
    "                            binding; side cuts and stacks)\n"
    "  --creep PT                creep of saddle-stitched sheets, 0 to 36 points\n"
    "  --sheet PAPER-ID          paper of the sheets, e.g. iso-a4, us-letter, us-tabloid\n"
    "  --fold-marks              fold marks on spreads\n"
    "  --registration-marks      registration targets on spreads\n"
    "  --scale-to-fit            shrink spreads that do not fit the sheet\n"
    "  --flip-back-sides         rotate the back sides of printer sheets by 180 degrees\n"
    "  --no-subset               embed whole fonts\n"
    "  -h, --help                show this help\n"
    "\n"
    "When SOURCE_DATE_EPOCH is set, every date the PDF records comes from it and exporting the\n"
    "same publication twice gives identical files.\n";

// Inputs larger than this are not read: it is the limit the publication reader applies to the
// uncompressed document.
constexpr std::uintmax_t kMaxInputBytes = core::kMaxUncompressedBytes;
// The largest creep the export dialog accepts (points).
constexpr double kMaxCreep = 36;
// A progress line is shown once an export has run this long, then at most this often.
constexpr auto kProgressDelay = std::chrono::seconds(1);
constexpr auto kProgressInterval = std::chrono::milliseconds(500);

struct Arguments {
    std::string input;
    std::string output;
    std::optional<std::string> pages;
    bool bleed = false;
    bool cropMarks = false;
    std::optional<output::ExportLayout> layout;
    std::optional<output::Imposition> imposition;
    std::optional<double> creep;
    std::optional<std::string> sheet;
    bool foldMarks = false;
    bool registrationMarks = false;
    bool scaleToFit = false;
    bool flipBackSides = false;
    bool noSubset = false;
    bool booklet = false;
    bool help = false;
};

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class InputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::optional<double> parseNumber(std::string_view text) {
    if (text.empty() || text.size() > 32) return std::nullopt;
    const std::string copy(text);
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(copy.c_str(), &end);
    if (errno != 0 || end != copy.c_str() + copy.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

Arguments parseArguments(int argc, const char* const* args) {
    Arguments parsed;
    std::vector<std::string> positional;
    bool onlyPositional = false;
    for (int i = 0; i < argc; ++i) {
        std::string arg = args[i];
        if (onlyPositional || arg.empty() || arg[0] != '-' || arg == "-") {
            positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            onlyPositional = true;
            continue;
        }
        std::optional<std::string> inlineValue;
        if (const auto eq = arg.find('='); arg.starts_with("--") && eq != std::string::npos) {
            inlineValue = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
        }
        auto value = [&]() -> std::string {
            if (inlineValue) return *inlineValue;
            if (i + 1 >= argc) throw UsageError(arg + " needs a value");
            return args[++i];
        };
        auto flag = [&](bool& target) {
            if (inlineValue) throw UsageError(arg + " takes no value");
            target = true;
        };
        if (arg == "-h" || arg == "--help") {
            parsed.help = true;
        } else if (arg == "--pages") {
            parsed.pages = value();
        } else if (arg == "--bleed") {
            flag(parsed.bleed);
        } else if (arg == "--crop-marks") {
            flag(parsed.cropMarks);
        } else if (arg == "--spreads") {
            const std::string kind = value();
            if (kind == "reader")
                parsed.layout = output::ExportLayout::ReaderSpreads;
            else if (kind == "printer")
                parsed.layout = output::ExportLayout::PrinterSpreads;
            else
                throw UsageError("--spreads must be reader or printer, not \"" + kind + "\"");
        } else if (arg == "--booklet") {
            flag(parsed.booklet);
        } else if (arg == "--imposition") {
            const std::string kind = value();
            if (kind == "saddle")
                parsed.imposition = output::Imposition::Saddle;
            else if (kind == "side")
                parsed.imposition = output::Imposition::Side;
            else
                throw UsageError("--imposition must be saddle or side, not \"" + kind + "\"");
        } else if (arg == "--creep") {
            const std::string text = value();
            const auto creep = parseNumber(text);
            if (!creep || *creep < 0 || *creep > kMaxCreep)
                throw UsageError("--creep must be a number of points from 0 to 36, not \"" + text +
                                 "\"");
            parsed.creep = creep;
        } else if (arg == "--sheet") {
            parsed.sheet = value();
        } else if (arg == "--fold-marks") {
            flag(parsed.foldMarks);
        } else if (arg == "--registration-marks") {
            flag(parsed.registrationMarks);
        } else if (arg == "--scale-to-fit") {
            flag(parsed.scaleToFit);
        } else if (arg == "--flip-back-sides") {
            flag(parsed.flipBackSides);
        } else if (arg == "--no-subset") {
            flag(parsed.noSubset);
        } else {
            throw UsageError("unknown option " + arg);
        }
    }
    if (parsed.help) return parsed;
    if (positional.size() != 2)
        throw UsageError(positional.size() < 2 ? "IN and OUT are both needed"
                                               : "too many arguments");
    parsed.input = positional[0];
    parsed.output = positional[1];

    // 1. --booklet and --imposition mean printer spreads; they cannot be reader spreads.
    // 2. Sheet options need spreads; page ranges cannot select from printer spreads.
    if (parsed.booklet || parsed.imposition) {
        if (parsed.layout == output::ExportLayout::ReaderSpreads)
            throw UsageError(std::string(parsed.booklet ? "--booklet" : "--imposition") +
                             " cannot be combined with --spreads reader");
        parsed.layout = output::ExportLayout::PrinterSpreads;
        if (parsed.booklet && !parsed.imposition) parsed.imposition = output::Imposition::Saddle;
    }
    const auto layout = parsed.layout.value_or(output::ExportLayout::Pages);
    if (layout == output::ExportLayout::PrinterSpreads && parsed.pages)
        throw UsageError("--pages cannot be used with printer spreads, which impose every page");
    if (layout != output::ExportLayout::PrinterSpreads) {
        if (parsed.creep) throw UsageError("--creep needs printer spreads (--booklet)");
        if (parsed.flipBackSides)
            throw UsageError("--flip-back-sides needs printer spreads (--booklet)");
    }
    if (layout == output::ExportLayout::Pages) {
        for (const auto& [set, option] :
             {std::pair{parsed.sheet.has_value(), "--sheet"},
              std::pair{parsed.foldMarks, "--fold-marks"},
              std::pair{parsed.registrationMarks, "--registration-marks"},
              std::pair{parsed.scaleToFit, "--scale-to-fit"}}) {
            if (set) throw UsageError(std::string(option) + " needs --spreads or --booklet");
        }
    }
    return parsed;
}

std::vector<std::uint8_t> readInput(const std::string& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) throw InputError("cannot read " + path + ": no such file");
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec) throw InputError("cannot read " + path + ": " + ec.message());
    if (size > kMaxInputBytes) throw InputError(path + " is too large to be a publication");
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    if (!in || !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size)))
        throw InputError("cannot read " + path);
    return bytes;
}

// The publication in a .pdtp container, or in a bare document.json (without pictures or
// embedded fonts, whose bytes live only in the container).
core::PublicationReadResult readPublication(const std::string& path) {
    const std::vector<std::uint8_t> bytes = readInput(path);
    try {
        if (bytes.size() >= 4 && bytes[0] == 'P' && bytes[1] == 'K')
            return core::readPublicationFile(bytes);
        const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        core::NormalizedPublication normalized = core::normalizePublication(model::parseJson(text));
        core::PublicationReadResult result;
        result.publication = std::move(normalized.publication);
        result.warnings = std::move(normalized.warnings);
        return result;
    } catch (const model::JsonParseError& e) {
        throw InputError(path + " is neither a publication file nor a document.json (" + e.what() +
                         ")");
    } catch (const std::exception& e) {
        throw InputError("could not open " + path + ": " + e.what());
    }
}

std::optional<std::chrono::sys_seconds> sourceDateEpoch() {
    const char* value = std::getenv("SOURCE_DATE_EPOCH");
    if (!value) return std::nullopt;
    const std::string_view text(value);
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != text.npos)
        throw UsageError("SOURCE_DATE_EPOCH must be a whole number of seconds since 1970, not \"" +
                         std::string(text.substr(0, 40)) + "\"");
    return std::chrono::sys_seconds(std::chrono::seconds(std::stoll(std::string(text))));
}

bool sameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    return fs::exists(b, ec) && fs::equivalent(a, b, ec);
}

int exportPublication(const Arguments& args, std::ostream& err) {
    const auto epoch = sourceDateEpoch();
    if (sameFile(args.input, args.output))
        throw UsageError("OUT is the input file; choose another name for the PDF");
    core::PublicationReadResult read = readPublication(args.input);
    const model::Publication& publication = read.publication;
    for (const std::string& warning : read.warnings)
        err << "warning: " << warning << "\n";

    output::PdfExportOptions options;
    options.layout = args.layout.value_or(output::ExportLayout::Pages);
    if (args.pages) {
        const output::PageRangeResult range =
            output::parsePageRanges(*args.pages, static_cast<int>(publication.pages.size()));
        if (!range.valid()) throw UsageError("--pages: " + range.error);
        options.pages = range.pages;
    }
    if (args.sheet) {
        const model::PaperSize* paper = model::paperSize(*args.sheet);
        if (!paper) throw UsageError("--sheet: unknown paper size \"" + *args.sheet + "\"");
        options.sheet = output::SheetSize{paper->width, paper->height};
    }
    options.includeBleed = args.bleed;
    options.cropMarks = args.cropMarks;
    options.marks.fold = args.foldMarks;
    options.marks.registration = args.registrationMarks;
    options.scaleToFit = args.scaleToFit;
    options.creep = args.creep;
    options.flipBackSides = args.flipBackSides;
    options.imposition = args.imposition;
    options.subsetting =
        args.noSubset ? output::FontSubsetting::Disabled : output::FontSubsetting::Enabled;
    if (epoch) {
        options.fixedDate = epoch;
        options.deterministic = true;
    }

    // 1. The shipped fonts and the publication's own; the layout once hyphenation is loaded.
    text::HbFontRegistry registry;
    const text::BundledLoadResult fonts = text::loadShippedFaces(registry);
    for (const text::BundledLoadFailure& failure : fonts.failed)
        err << "warning: shipped font " << failure.file << " is not available (" << failure.error
            << ")\n";
    core::registerEmbeddedFonts(publication, read.assets, registry);
    // Without a single face nothing could be set: a PDF without its text is no export.
    if (!registry.hasFaces())
        throw std::runtime_error("no usable font: no shipped font was found in " +
                                 (text::dataDirectory() / "fonts").string() +
                                 " and the publication embeds none");
    text::TypesetOptions typeset;
    if (epoch)
        typeset.now = [when = *epoch] { return std::chrono::system_clock::time_point(when); };
    text::TypesetEngine engine(registry, typeset);
    const text::HyphenationLoadResult hyphenation = engine.prepare(publication).get();
    for (const std::string& error : hyphenation.errors)
        err << "warning: " << error << "\n";
    const text::LayoutResult layout = engine.layout(publication);

    // 2. The PDF, with warnings and, for long exports, progress as it goes.
    const output::AssetLookup assets =
        [&read](const std::string& id) -> std::optional<std::span<const std::uint8_t>> {
        const auto it = read.assets.find(id);
        if (it == read.assets.end() || !it->second) return std::nullopt;
        return std::span<const std::uint8_t>(*it->second);
    };
    const auto started = std::chrono::steady_clock::now();
    auto lastShown = started;
    bool shown = false;
    options.onProgress = [&](int done, int total) {
        const auto now = std::chrono::steady_clock::now();
        if (now - started < kProgressDelay) return;
        if (done < total && shown && now - lastShown < kProgressInterval) return;
        err << "exporting: " << done << " of " << total << " PDF pages\n";
        err.flush();
        lastShown = now;
        shown = true;
    };
    options.onWarning = [&err](const std::string& warning) {
        err << "warning: " << warning << "\n";
    };
    const output::PdfExportResult pdf =
        output::exportPdf(publication, layout, registry, assets, options);

    // 3. The file, replaced in one step.
    try {
        host::replaceFileAtomically(args.output, pdf.bytes);
    } catch (const host::AtomicWriteError& e) {
        throw std::runtime_error("cannot write " + args.output + ": " + e.what());
    }
    return 0;
}

} // namespace

int runExport(int argc, const char* const* args, std::ostream& out, std::ostream& err) {
    Arguments parsed;
    try {
        parsed = parseArguments(argc, args);
        if (parsed.help) {
            out << kUsage;
            return 0;
        }
        return exportPublication(parsed, err);
    } catch (const UsageError& e) {
        err << "pagora export: " << e.what() << "\n";
        if (!parsed.help && parsed.input.empty()) err << kUsage;
        return 2;
    } catch (const std::exception& e) {
        err << "pagora export: " << e.what() << "\n";
        return 1;
    }
}

} // namespace pagora::app
