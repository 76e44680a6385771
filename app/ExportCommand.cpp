/*
 * Implements the export subcommand, which writes a publication as a PDF, as one SVG page or as PNG
 * pages, picked by OUT's extension. parseArguments turns the split command line into Arguments and
 * refuses options that do not belong to the chosen format or PDF layout; it runs in runCommand's
 * prepare step. exportPublication then reads SOURCE_DATE_EPOCH, opens IN, and either hands off to
 * exportImages or fills PdfExportOptions. Both paths set up typesetting, report substituted fonts,
 * lay the publication out once and write through writeOutputFile, with PNG pixels coming from the
 * caller's PngRenderer.
 */
#include "app/ExportCommand.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/CommandSupport.h"
#include "model/PaperSize.h"
#include "output/ExportPdf.h"
#include "output/PageRanges.h"
#include "output/SvgExport.h"
#include "text/HbFontRegistry.h"

namespace pagora::app {

namespace {

constexpr std::string_view kUsage =
    "usage: pagora export [OPTIONS] IN OUT.pdf\n"
    "       pagora export [--page N] IN OUT.svg\n"
    "       pagora export [--pages RANGE] [--dpi N] IN OUT.png\n"
    "Exports IN (a .pdtp publication, a bare document.json or a Publisher .pub file) as a\n"
    "print-ready PDF, one page as an SVG image, or pages as PNG images; the name of OUT says\n"
    "which.\n"
    "\n"
    "SVG and PNG:\n"
    "  --page N                  the page written as SVG (default 1)\n"
    "  --pages RANGE             pages written as PNG (default 1); several pages give files\n"
    "                            named OUT-1.png, OUT-2.png … (numbers padded to equal width)\n"
    "  --dpi N                   PNG resolution, 1 to 2400 dots per inch (default 150)\n"
    "\n"
    "PDF:\n"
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

// The largest creep the export dialog accepts (points).
constexpr double kMaxCreep = 36;
// A progress line is shown once an export has run this long, then at most this often.
constexpr auto kProgressDelay = std::chrono::seconds(1);
constexpr auto kProgressInterval = std::chrono::milliseconds(500);

// The largest resolution a PNG may be asked for; the pixel budget limits big pages further.
constexpr double kMaxDpi = 2400;

// Options marked Required consume a value, after "=" or as the next argument. The table is also
// used by exportWritesPng, so both read a command line the same way.
constexpr CommandOption kOptions[] = {
    {"--pages", OptionValue::Required},
    {"--page", OptionValue::Required},
    {"--dpi", OptionValue::Required},
    {"--bleed"},
    {"--crop-marks"},
    {"--spreads", OptionValue::Required},
    {"--booklet"},
    {"--imposition", OptionValue::Required},
    {"--creep", OptionValue::Required},
    {"--sheet", OptionValue::Required},
    {"--fold-marks"},
    {"--registration-marks"},
    {"--scale-to-fit"},
    {"--flip-back-sides"},
    {"--no-subset"},
};

enum class Format { Pdf, Svg, Png };

// The format the output's name asks for, by its extension in any letter case.
Format formatOf(std::string_view path) {
    // Compares the path's last characters, lowered, with a lower-case suffix, so "Page.SVG" is
    // SVG.
    auto endsWith = [path](std::string_view suffix) {
        if (path.size() < suffix.size()) return false;
        for (std::size_t i = 0; i < suffix.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(path[path.size() - suffix.size() + i])) !=
                suffix[i])
                return false;
        return true;
    };
    if (endsWith(".svg")) return Format::Svg;
    if (endsWith(".png")) return Format::Png;
    // Any other name, ending in ".pdf" or not, exports a PDF.
    return Format::Pdf;
}

struct Arguments {
    std::string input;
    std::string output;
    Format format = Format::Pdf;
    std::optional<std::string> pages;
    std::optional<std::string> page;
    // dpiGiven tells an explicit "--dpi 150" apart from the default, so the option can be refused
    // for SVG and PDF.
    double dpi = 150;
    bool dpiGiven = false;
    bool bleed = false;
    bool cropMarks = false;
    // Unset when --spreads is absent; parseArguments may still fill it for --booklet or
    // --imposition.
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
};

std::optional<double> parseNumber(std::string_view text) {
    // Texts longer than 32 characters are refused before conversion.
    if (text.empty() || text.size() > 32) return std::nullopt;
    const std::string copy(text);
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(copy.c_str(), &end);
    // The whole text must be consumed and the value finite: "150dpi", "nan" and "1e999" (out of
    // range, errno set) are refused, while "1e3" gives 1000.
    if (errno != 0 || end != copy.c_str() + copy.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

Arguments parseArguments(const CommandLine& line) {
    Arguments parsed;
    // Options are applied in the order given, so a repeated option keeps its last value, and a
    // flag stays set however often it appears.
    for (const auto& [option, value] : line.options) {
        if (option == "--pages") {
            parsed.pages = value;
        } else if (option == "--page") {
            parsed.page = value;
        } else if (option == "--dpi") {
            const auto dpi = parseNumber(value);
            // Zero and negative values are refused; the upper bound is kMaxDpi.
            if (!dpi || *dpi <= 0 || *dpi > kMaxDpi)
                throw UsageError("--dpi must be a number from 1 to 2400, not \"" + value + "\"");
            parsed.dpi = *dpi;
            parsed.dpiGiven = true;
        } else if (option == "--bleed") {
            parsed.bleed = true;
        } else if (option == "--crop-marks") {
            parsed.cropMarks = true;
        } else if (option == "--spreads") {
            if (value == "reader")
                parsed.layout = output::ExportLayout::ReaderSpreads;
            else if (value == "printer")
                parsed.layout = output::ExportLayout::PrinterSpreads;
            else
                throw UsageError("--spreads must be reader or printer, not \"" + value + "\"");
        } else if (option == "--booklet") {
            parsed.booklet = true;
        } else if (option == "--imposition") {
            if (value == "saddle")
                parsed.imposition = output::Imposition::Saddle;
            else if (value == "side")
                parsed.imposition = output::Imposition::Side;
            else
                throw UsageError("--imposition must be saddle or side, not \"" + value + "\"");
        } else if (option == "--creep") {
            const auto creep = parseNumber(value);
            if (!creep || *creep < 0 || *creep > kMaxCreep)
                throw UsageError("--creep must be a number of points from 0 to 36, not \"" + value +
                                 "\"");
            parsed.creep = creep;
        } else if (option == "--sheet") {
            parsed.sheet = value;
        } else if (option == "--fold-marks") {
            parsed.foldMarks = true;
        } else if (option == "--registration-marks") {
            parsed.registrationMarks = true;
        } else if (option == "--scale-to-fit") {
            parsed.scaleToFit = true;
        } else if (option == "--flip-back-sides") {
            parsed.flipBackSides = true;
        } else if (option == "--no-subset") {
            parsed.noSubset = true;
        }
    }
    // Positional arguments are checked after the options, so a bad option value is reported first.
    if (line.positional.size() != 2)
        throw UsageError(line.positional.size() < 2 ? "IN and OUT are both needed"
                                                    : "too many arguments");
    parsed.input = line.positional[0];
    parsed.output = line.positional[1];
    parsed.format = formatOf(parsed.output);
    // 0. Each format takes its own options.
    if (parsed.format != Format::Pdf) {
        const bool pdfOptions = parsed.bleed || parsed.cropMarks || parsed.layout ||
                                parsed.booklet || parsed.imposition || parsed.creep ||
                                parsed.sheet || parsed.foldMarks || parsed.registrationMarks ||
                                parsed.scaleToFit || parsed.flipBackSides || parsed.noSubset;
        if (pdfOptions) throw UsageError("only --page, --pages and --dpi apply to SVG and PNG");
        // For SVG both --pages and an explicit --dpi are refused, leaving only --page.
        if (parsed.format == Format::Svg && (parsed.pages || parsed.dpiGiven))
            throw UsageError("an SVG holds one page: use --page N");
        if (parsed.format == Format::Png && parsed.page)
            throw UsageError("PNG pages are chosen with --pages RANGE");
        return parsed;
    }
    // Both options are image-only; when both are given the message names --page.
    if (parsed.page || parsed.dpiGiven)
        throw UsageError(std::string(parsed.page ? "--page" : "--dpi") +
                         " applies to SVG and PNG only");
    // 1. --booklet and --imposition mean printer spreads; they cannot be reader spreads.
    // 2. Sheet options need spreads; page ranges cannot select from printer spreads.
    if (parsed.booklet || parsed.imposition) {
        if (parsed.layout == output::ExportLayout::ReaderSpreads)
            throw UsageError(std::string(parsed.booklet ? "--booklet" : "--imposition") +
                             " cannot be combined with --spreads reader");
        // Setting the layout here makes the checks below treat --booklet as printer spreads, so
        // --creep and --flip-back-sides are accepted with it.
        parsed.layout = output::ExportLayout::PrinterSpreads;
        if (parsed.booklet && !parsed.imposition) parsed.imposition = output::Imposition::Saddle;
    }
    // Without --spreads, --booklet or --imposition the layout is single pages.
    const auto layout = parsed.layout.value_or(output::ExportLayout::Pages);
    if (layout == output::ExportLayout::PrinterSpreads && parsed.pages)
        throw UsageError("--pages cannot be used with printer spreads, which impose every page");
    if (layout != output::ExportLayout::PrinterSpreads) {
        // Example: "--creep 2" with single pages or reader spreads is refused.
        if (parsed.creep) throw UsageError("--creep needs printer spreads (--booklet)");
        if (parsed.flipBackSides)
            throw UsageError("--flip-back-sides needs printer spreads (--booklet)");
    }
    // The list is checked in order, so the first option on it that is set names the error.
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

std::optional<std::chrono::sys_seconds> sourceDateEpoch() {
    const char* value = std::getenv("SOURCE_DATE_EPOCH");
    if (!value) return std::nullopt;
    const std::string_view text(value);
    // Only digits pass, so no sign, space or fraction, and at most 18 of them keep std::stoll
    // within range; the message quotes at most 40 characters of the value.
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != text.npos)
        throw UsageError("SOURCE_DATE_EPOCH must be a whole number of seconds since 1970, not \"" +
                         std::string(text.substr(0, 40)) + "\"");
    // The count is taken as seconds since the system clock's epoch.
    return std::chrono::sys_seconds(std::chrono::seconds(std::stoll(std::string(text))));
}

// Names each family the text asks for that no registered face provides, with the family set in
// its place: the families the application's substituted-fonts notice lists (those set in at
// least one character), each once.
void reportSubstitutedFonts(const model::Publication& publication,
                            const text::HbFontRegistry& registry, std::ostream& err) {
    // With no face registered, no function call is made and nothing is reported.
    if (!registry.hasFaces()) return;
    for (const text::FamilySubstitution& substitution :
         text::fontSubstitutions(publication, registry)) {
        // Substitutions that set no character are left out.
        if (substitution.chars <= 0) continue;
        err << "warning: font “" << substitution.requested << "” is not available; using “"
            << substitution.family << "”\n";
    }
}

output::AssetLookup assetLookup(const core::PublicationReadResult& read) {
    // The lookup holds a reference to `read`, so it must not be used once the read result is gone;
    // in this file both live within one export call.
    return [&read](const std::string& id) -> std::optional<std::span<const std::uint8_t>> {
        const auto it = read.assets.find(id);
        // A missing id and an id stored without bytes both look absent to the exporters.
        if (it == read.assets.end() || !it->second) return std::nullopt;
        return std::span<const std::uint8_t>(*it->second);
    };
}

// OUT for one page; for several, OUT's stem with "-" and the page number (padded to the width
// of the last page's number) before its extension.
std::string numberedPath(const std::string& path, int pageNumber, int lastPageNumber,
                         bool several) {
    if (!several) return path;
    // Only '/' separates folders. A dot before the last slash, or no dot at all, puts the number
    // at the end. Example: "out/p.png", page 3 with 12 as the last page gives "out/p-03.png", and
    // "out.d/p" gives "out.d/p-03".
    const std::size_t slash = path.find_last_of('/');
    std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) dot = path.size();
    std::string number = std::to_string(pageNumber);
    const std::size_t width = std::to_string(lastPageNumber).size();
    if (number.size() < width) number.insert(0, width - number.size(), '0');
    return path.substr(0, dot) + "-" + number + path.substr(dot);
}

// One page as SVG, or pages as PNG, through the same layout as the PDF.
int exportImages(const Arguments& args, const core::PublicationReadResult& read,
                 const PngRenderer& png, std::ostream& err) {
    const model::Publication& publication = read.publication;
    const int pageCount = static_cast<int>(publication.pages.size());
    // Page indices are zero-based: the default {0} is the first page, and file names add one.
    std::vector<int> pages = {0};
    if (args.format == Format::Svg && args.page) {
        const output::PageRangeResult range = output::parsePageRanges(*args.page, pageCount);
        if (!range.valid()) throw UsageError("--page: " + range.error);
        // A range naming several pages, such as "1-2", is refused for SVG.
        if (range.pages.size() != 1) throw UsageError("--page takes one page number");
        pages = range.pages;
    } else if (args.format == Format::Png && args.pages) {
        const output::PageRangeResult range = output::parsePageRanges(*args.pages, pageCount);
        if (!range.valid()) throw UsageError("--pages: " + range.error);
        pages = range.pages;
    }
    if (args.format == Format::Png) {
        // A renderer without a render function means PNG output is missing from this program; the
        // failure exits with status 1.
        if (!png.render) throw std::runtime_error("PNG export is not available in this program");
        // A page beyond the pixel budget fails before any layout is done.
        for (int page : pages)
            png.check(publication, page, args.dpi);
    }
    // The images use the same typesetting setup as the PDF; fonts and hyphenation are loaded only
    // after every requested page has passed the pixel budget check.
    const std::unique_ptr<Typesetting> typesetting =
        startTypesetting(publication, read.assets, err);
    const text::HbFontRegistry& registry = typesetting->registry;
    reportSubstitutedFonts(publication, registry, err);
    const text::LayoutResult layout = typesetting->engine.layout(publication);
    const output::AssetLookup assets = assetLookup(read);
    if (args.format == Format::Svg) {
        const std::string svg = output::exportSvg(publication, layout, registry, assets, pages[0]);
        // The SVG text is written as its raw bytes; only pages[0] is used.
        writeOutputFile(args.output,
                        std::span(reinterpret_cast<const std::uint8_t*>(svg.data()), svg.size()));
        return kExitSuccess;
    }
    // A single page keeps OUT's name as given, while several pages each get a numbered name. Each
    // file is written as soon as it is rendered, so a failure midway leaves the earlier pages
    // written.
    const bool several = pages.size() > 1;
    for (int page : pages) {
        const std::vector<std::uint8_t> bytes =
            png.render(publication, layout, registry, assets, page, args.dpi);
        writeOutputFile(numberedPath(args.output, page + 1, pages.back() + 1, several), bytes);
    }
    return kExitSuccess;
}

int exportPublication(const Arguments& args, const PngRenderer& png, std::ostream& err) {
    // Read before anything else, so a malformed SOURCE_DATE_EPOCH fails before IN is opened; this
    // runs in the work step, so no usage text follows.
    const auto epoch = sourceDateEpoch();
    // Both files must already exist to match; the format only chooses the word in the message.
    if (isSameFile(args.input, args.output))
        throw UsageError("OUT is the input file; choose another name for the " +
                         std::string(args.format == Format::Pdf   ? "PDF"
                                     : args.format == Format::Svg ? "SVG"
                                                                  : "PNG"));
    const core::PublicationReadResult read = openInputFile(args.input);
    const model::Publication& publication = read.publication;
    for (const std::string& warning : read.warnings)
        err << "warning: " << warning << "\n";
    // Image exports take the read result whole and never see the PDF options below.
    if (args.format != Format::Pdf) return exportImages(args, read, png, err);

    output::PdfExportOptions options;
    options.layout = args.layout.value_or(output::ExportLayout::Pages);
    // --pages was already refused for printer spreads, so here it selects pages for single pages
    // or reader spreads; the range can only be checked against the page count now that IN is read.
    if (args.pages) {
        const output::PageRangeResult range =
            output::parsePageRanges(*args.pages, static_cast<int>(publication.pages.size()));
        if (!range.valid()) throw UsageError("--pages: " + range.error);
        options.pages = range.pages;
    }
    if (args.sheet) {
        const model::PaperSize* paper = model::paperSize(*args.sheet);
        // Paper ids are looked up as given; an unknown one is a usage error raised while the work
        // runs, so no usage text follows.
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
    // With a fixed epoch, the PDF's dates come from it and the export is marked deterministic.
    if (epoch) {
        options.fixedDate = epoch;
        options.deterministic = true;
    }

    // 1. The layout with the shipped fonts and the publication's own; each family the text asks
    //    for that no face provides is named once with the family set in its place.
    text::TypesetOptions typeset;
    // The typesetting clock is pinned to the same instant, so anything the layout takes from the
    // current time matches as well.
    if (epoch)
        typeset.now = [when = *epoch] { return std::chrono::system_clock::time_point(when); };
    const std::unique_ptr<Typesetting> typesetting =
        startTypesetting(publication, read.assets, err, std::move(typeset));
    const text::HbFontRegistry& registry = typesetting->registry;
    reportSubstitutedFonts(publication, registry, err);
    const text::LayoutResult layout = typesetting->engine.layout(publication);

    // 2. The PDF, with warnings and, for long exports, progress as it goes.
    const output::AssetLookup assets = assetLookup(read);
    const auto started = std::chrono::steady_clock::now();
    auto lastShown = started;
    bool shown = false;
    // Called by the exporter with pages done and the total. Nothing is shown in the first second;
    // after that a line appears at most every half second, but neither the first line nor the
    // final one (done equals total) waits for the interval. Example: 3 of 10 at 1.2 s is shown, 4
    // of 10 at 1.5 s is not, and 10 of 10 at 1.6 s is.
    options.onProgress = [&](int done, int total) {
        const auto now = std::chrono::steady_clock::now();
        if (now - started < kProgressDelay) return;
        if (done < total && shown && now - lastShown < kProgressInterval) return;
        err << "exporting: " << done << " of " << total << " PDF pages\n";
        // Flushed so that each line appears while the export is still running.
        err.flush();
        lastShown = now;
        shown = true;
    };
    options.onWarning = [&err](const std::string& warning) {
        err << "warning: " << warning << "\n";
    };
    // The whole PDF is built in memory before anything is written.
    const output::PdfExportResult pdf =
        output::exportPdf(publication, layout, registry, assets, options);

    // 3. The file, replaced in one step.
    writeOutputFile(args.output, pdf.bytes);
    return kExitSuccess;
}

} // namespace

int runExport(int argc, const char* const* args, std::ostream& out, std::ostream& err,
              const PngRenderer& png) {
    // Arguments are parsed in the prepare step and copied into the work, while `err` and the
    // renderer are captured by reference; runCommand runs the work before returning, so both
    // outlive it.
    return runCommand("export", kUsage, kOptions, argc, args, out, err,
                      [&err, &png](const CommandLine& line) -> CommandWork {
                          return [args = parseArguments(line), &err, &png] {
                              return exportPublication(args, png, err);
                          };
                      });
}

int runExport(int argc, const char* const* args, std::ostream& out, std::ostream& err) {
    // With an empty PngRenderer, SVG and PDF export as usual while a PNG export fails with status
    // 1.
    return runExport(argc, args, out, err, PngRenderer{});
}

// True only when the arguments split cleanly, ask for no help and give exactly IN and an OUT
// ending in .png; a usage error gives false instead of an exception.
bool exportWritesPng(int argc, const char* const* args) {
    try {
        const CommandLine line = splitArguments(argc, args, kOptions);
        return !line.help && line.positional.size() == 2 &&
               formatOf(line.positional[1]) == Format::Png;
    } catch (const UsageError&) {
        return false;
    }
}

} // namespace pagora::app
