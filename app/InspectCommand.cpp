/*
 * Implements `pagora inspect`: it reads a whole file into memory, checks that it is a compound
 * file, and prints one indented JSON object. The object describes first the container (sector
 * size, streams, skipped entries) and then, when the Publisher reader can parse the file, the
 * publication structure with the reader's report. Failures up to and including opening the
 * container go to err with status 1 and print no JSON. A Publisher format error is recorded in the
 * JSON instead, and only a damaged-file error also sets status 1.
 */
#include "app/InspectCommand.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "import/pub/PubFile.h"
#include "model/Json.h"

namespace pagora::app {

namespace {

using model::Json;
namespace pub = import::pub;

constexpr std::string_view kUsage = "usage: pagora inspect FILE\n"
                                    "Prints the inner structure of FILE as JSON.\n";
// 12700 EMU make one point.
constexpr double kEmuPerPoint = 12700.0;
// Files larger than this are not read: no Publisher publication comes near it, and reading
// the whole file into memory is the first thing inspection does.
constexpr std::uintmax_t kMaxFileBytes = std::uintmax_t{1} << 30;

// Converts EMU to points. Example: 7772400 EMU / 12700 = 612 pt, and after rounding to 1/100 pt it
// stays 612. An empty optional gives null.
Json points(std::optional<std::uint32_t> emu) {
    if (!emu) return nullptr;
    // Rounded to 1/100 pt, which is finer than any page size is set.
    return std::floor(*emu / kEmuPerPoint * 100 + 0.5) / 100;
}

// An empty optional becomes null; otherwise the value is written as it is.
Json optionalNumber(const auto& value) {
    if (!value) return nullptr;
    return *value;
}

std::string hexColor(const pub::PubColor& color) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text = "#";
    // Each channel becomes two lower-case hex digits, high nibble first. Example: r = 255, g =
    // 128, b = 0 gives "#ff8000".
    for (std::uint8_t channel : {color.r, color.g, color.b}) {
        text += kDigits[channel >> 4];
        text += kDigits[channel & 15];
    }
    return text;
}

Json containerJson(const pub::CompoundFile& container) {
    Json streams = Json::array();
    for (const pub::CompoundEntry& entry : container.entries()) {
        // Only stream entries are listed; all other entry types are left out.
        if (entry.type != pub::EntryType::Stream) continue;
        streams.push_back({{"path", entry.path}, {"size", entry.size}});
    }
    Json json = Json::object();
    json["sectorSize"] = container.header().sectorSize;
    json["streams"] = std::move(streams);
    json["skipped"] = container.skipped();
    return json;
}

Json structureJson(const pub::PubStructure& s, const pub::PubReport& report) {
    Json json = Json::object();
    json["version"] = s.version ? Json(*s.version) : Json(nullptr);
    // Only records of kind Page are counted, so masters and other kinds are not.
    std::size_t pageCount = 0;
    for (const pub::PubPageRecord& page : s.pages) {
        if (page.kind == pub::PageKind::Page) ++pageCount;
    }
    json["pageCount"] = pageCount;
    auto width = s.pageWidthEmu;
    auto height = s.pageHeightEmu;
    // When the structure lacks either dimension, both are taken from the first layout. The size
    // stays null if that still leaves one missing or there are no layouts.
    if ((!width || !height) && !s.layouts.empty()) {
        width = s.layouts.begin()->second.pageWidthEmu;
        height = s.layouts.begin()->second.pageHeightEmu;
    }
    json["pageSize"] = width && height ? Json{{"width", points(width)}, {"height", points(height)}}
                                       : Json(nullptr);
    Json pages = Json::array();
    Json masters = Json::array();
    for (const pub::PubPageRecord& page : s.pages) {
        Json item = {{"seq", page.seq},
                     {"kind", pub::pageKindName(page.kind)},
                     {"shapes", page.shapes},
                     {"masterSeq", optionalNumber(page.masterSeq)},
                     {"kindValue", optionalNumber(page.kindValue)}};
        // Masters appear twice: in "pages" with the other records, and again in "masters" with
        // their name and description.
        if (page.kind == pub::PageKind::Master) {
            masters.push_back({{"seq", page.seq},
                               {"name", page.name},
                               {"description", page.description},
                               {"shapes", page.shapes.size()}});
        }
        pages.push_back(std::move(item));
    }
    json["pages"] = std::move(pages);
    json["masters"] = std::move(masters);
    Json chains = Json::array();
    for (const auto& [story, seqs] : s.chains)
        chains.push_back({{"story", story}, {"shapes", seqs}});
    json["textChains"] = std::move(chains);
    Json fonts = Json::array();
    for (const pub::PubFont& font : s.fonts) {
        fonts.push_back({{"name", font.name}, {"embedded", font.eot.has_value()}});
    }
    json["fonts"] = std::move(fonts);
    Json palette = Json::array();
    for (const auto& slot : s.palette)
        palette.push_back(slot ? Json(hexColor(*slot)) : Json(nullptr));
    json["palette"] = std::move(palette);
    json["chunkCount"] = s.chunks.size();
    json["shapeCount"] = s.shapes.size();
    Json tables = Json::array();
    for (const auto& [seq, shape] : s.shapes) {
        if (shape.table) {
            tables.push_back(
                {{"seq", seq}, {"rows", shape.table->rows}, {"cols", shape.table->cols}});
        }
    }
    json["tables"] = std::move(tables);
    Json entries = Json::array();
    for (const pub::PubReportEntry& entry : report.entries()) {
        entries.push_back({{"severity", pub::severityName(entry.severity)},
                           {"code", entry.code},
                           {"message", entry.message}});
    }
    json["report"] = std::move(entries);
    return json;
}

} // namespace

int runInspect(int argc, const char* const* args, std::ostream& out, std::ostream& err) {
    // Help is shown only when it is the sole argument; any other argument count is a usage error
    // with status 2.
    if (argc == 1 && (std::string_view(args[0]) == "--help" || std::string_view(args[0]) == "-h")) {
        out << kUsage;
        return 0;
    }
    if (argc != 1) {
        err << kUsage;
        return 2;
    }
    const std::string path = args[0];
    std::error_code sizeError;
    // The size is checked before reading, so an oversized file is never loaded.
    const auto fileSize = std::filesystem::file_size(path, sizeError);
    if (sizeError) {
        err << "pagora inspect: " << path << ": cannot read the file\n";
        return 1;
    }
    if (fileSize > kMaxFileBytes) {
        err << "pagora inspect: " << path << ": the file is too large\n";
        return 1;
    }
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    // Reading to the end sets eof along with failbit, so only a failure that stops before the end
    // counts as an error.
    if (!in && !in.eof()) {
        err << "pagora inspect: " << path << ": cannot read the file\n";
        return 1;
    }

    Json json = Json::object();
    json["file"] = path;
    json["size"] = bytes.size();
    // A file that is not a compound file is rejected before any parsing, and the JSON built so far
    // is not printed.
    if (!pub::isCompoundFile(bytes)) {
        err << "pagora inspect: " << path << ": not a compound file\n";
        return 1;
    }
    try {
        const pub::CompoundFile container = pub::openCompoundFile(bytes);
        json["compoundFile"] = containerJson(container);
    } catch (const pub::CfbError& error) {
        err << "pagora inspect: " << path << ": The file is damaged: " << error.what() << "\n";
        return 1;
    }

    int status = 0;
    try {
        pub::PubReport report;
        pub::ImportBudget budget(report);
        // The budget is bound to the same report, so its entries appear in the "report" list.
        const pub::PubFile file = pub::openPubFile(bytes, report, budget);
        json["publisher"] = structureJson(file.structure, report);
    } catch (const pub::PubFormatError& error) {
        json["publisher"] = {{"error", error.what()},
                             {"kind", pub::pubFormatErrorKindName(error.kind())}};
        // Format errors of any other kind leave the status at 0, and the JSON still records the
        // error and its kind.
        if (error.kind() == pub::PubFormatErrorKind::Damaged) {
            err << "pagora inspect: " << path << ": " << error.what() << "\n";
            status = 1;
        }
    }
    out << model::writeJson(json, model::JsonStyle::Indented) << "\n";
    return status;
}

} // namespace pagora::app
