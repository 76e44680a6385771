/*
 * Implements `pagora info`: it opens the input, typesets it once, and gathers what it holds into
 * one JSON report, which is either printed indented or turned into readable lines. runInfo passes
 * parsing to runCommand and returns work that calls describe. describe opens the file, starts
 * typesetting and lays the publication out. For an imported file it then adds the layout's
 * findings to the import report, and only after that does report build the JSON. Each helper under
 * report reads the publication, plus the layout, font registry or asset store where it needs them,
 * and returns one JSON field. writeText reads nothing but that JSON, so the text and JSON forms
 * come from the same facts.
 */
#include "app/InfoCommand.h"

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <string_view>

#include "app/CommandSupport.h"
#include "core/PostImport.h"
#include "model/Json.h"
#include "model/PaperSize.h"
#include "model/Structure.h"
#include "model/Styles.h"
#include "model/Units.h"
#include "text/LayoutResult.h"

namespace pagora::app {

namespace {

using model::Json;

constexpr std::string_view kUsage =
    "usage: pagora info [--json] IN\n"
    "Describes IN (a .pdtp publication, a bare document.json or a Publisher .pub file): its pages\n"
    "and their size, masters, stories whose text does not fit their frames, fonts used and\n"
    "substituted, embedded fonts, the repairs made while opening it and, for an imported file,\n"
    "the import report.\n"
    "\n"
    "  --json       the report as JSON\n"
    "  -h, --help   show this help\n";

// Flags accepted besides help, given to runCommand; the chosen format is later read back through
// line.has("--json").
constexpr CommandOption kOptions[] = {{"--json"}};

enum class Format { Text, Json };

struct Arguments {
    std::string input;
    Format format = Format::Text;
};

// Exactly one positional argument is allowed. Zero or several throw UsageError, and the message
// tells which of the two cases it was.
Arguments parseArguments(const CommandLine& line) {
    if (line.positional.size() != 1)
        throw UsageError(line.positional.empty() ? "IN is needed" : "too many arguments");
    return {line.positional[0], line.has("--json") ? Format::Json : Format::Text};
}

// Rounded half up to `decimals` places, as lengths are shown.
double rounded(double value, int decimals) {
    const double scale = std::pow(10.0, decimals);
    // Adding 0.5 before flooring sends ties upward, toward positive infinity. Examples:
    // rounded(12.3456, 2) gives floor(1235.06) / 100 = 12.35, and rounded(-1.25, 1) gives
    // floor(-12.0) / 10 = -1.2.
    return std::floor(value * scale + 0.5) / scale;
}

// A length in the publication's unit (at the unit's display precision) and in points.
Json lengthJson(double points, model::Unit unit) {
    // The value is converted into the publication's unit and rounded to that unit's own number of
    // decimals, while the points figure is always rounded to 2 places.
    return {{"value", rounded(model::fromPoints(points, unit), model::unitDecimals(unit))},
            {"points", rounded(points, 2)}};
}

Json pageSizeJson(const model::Publication& publication, model::Unit unit) {
    const model::PageSetup& setup = publication.setup;
    // paperSize gives null for a paper id it does not know; that becomes "paper": null, which the
    // text form prints as "custom size".
    const model::PaperSize* paper = model::paperSize(setup.paperId);
    // Orientation is worked out from the stored width and height rather than read from the setup.
    return {{"paper", paper ? Json(paper->name) : Json(nullptr)},
            {"orientation", model::orientationId(model::orientationOf(setup.width, setup.height))},
            {"width", lengthJson(setup.width, unit)},
            {"height", lengthJson(setup.height, unit)}};
}

Json pagesJson(const model::Publication& publication) {
    Json pages = Json::array();
    for (std::size_t i = 0; i < publication.pages.size(); ++i) {
        const model::Page& page = *publication.pages[i];
        // A page whose masterId matches no master gets "master": null.
        const model::MasterPagePtr master = model::masterById(publication, page.masterId);
        // "number" is the page's 1-based position. The label is asked for with suppression
        // ignored, so every page gets a label, not just pages that print their folio.
        pages.push_back({{"number", i + 1},
                         {"label", model::folioText(publication, static_cast<int>(i),
                                                    model::FolioSuppression::Ignore)},
                         {"id", page.id},
                         {"master", master ? Json(master->name) : Json(nullptr)},
                         {"items", model::allItems(page.items).size()}});
    }
    return pages;
}

Json mastersJson(const model::Publication& publication) {
    Json masters = Json::array();
    for (const model::MasterPagePtr& master : publication.masters) {
        // Counts the pages that name this master by id, scanning every page once for each master.
        const auto pages = std::count_if(
            publication.pages.begin(), publication.pages.end(),
            [&master](const model::PagePtr& page) { return page->masterId == master->id; });
        // A master counts as two-sided when it has a left side.
        masters.push_back({{"id", master->id},
                           {"name", master->name},
                           {"twoSided", master->left.has_value()},
                           {"items", model::allItems(master->items).size()},
                           {"pages", pages}});
    }
    return masters;
}

// The UTF-16 units of the story after a position: the text that did not fit.
int charactersAfter(const model::Story& story, model::TextPosition end) {
    // Clamping keeps a layout end that lies beyond the story's text inside it, so the loop below
    // starts at an existing paragraph.
    const model::TextPosition at = model::clampPosition(story, end);
    int count = 0;
    for (std::size_t p = static_cast<std::size_t>(at.para); p < story.paragraphs.size(); ++p) {
        count += model::paragraphLength(*story.paragraphs[p]);
        // Only the first paragraph counted loses the units before the end offset. Example:
        // paragraph lengths 10, 4 and 7 with the end at paragraph 1, offset 3, give (4 - 3) + 7 =
        // 8.
        if (static_cast<int>(p) == at.para) count -= at.offset;
    }
    return count;
}

// The 1-based number of the page with this id, or null.
Json pageNumberJson(const model::Publication& publication, const std::optional<std::string>& id) {
    // Returns the 1-based number; null both when there is no id and when no page has it.
    if (!id) return nullptr;
    for (std::size_t i = 0; i < publication.pages.size(); ++i) {
        if (publication.pages[i]->id == *id) return i + 1;
    }
    return nullptr;
}

// Every story whose chain ended before its text did, as the typesetting engine laid it out.
Json oversetJson(const model::Publication& publication, const text::LayoutResult& layout) {
    Json overset = Json::array();
    for (const auto& [id, story] : layout.stories) {
        // Only stories that overflowed and were given at least one frame are reported.
        if (!story.overflow || story.frameIds.empty()) continue;
        const model::StoryPtr* record = publication.stories.find(id);
        const text::FrameLayout* last = text::getFrameLayout(layout, story.frameIds.back());
        // A story that is in the layout but not in the publication, or whose last frame has no
        // frame layout, is skipped instead of reported.
        if (!record || !last) continue;
        overset.push_back({{"story", id},
                           {"frames", story.frameIds.size()},
                           {"lastFrame", last->frameId},
                           {"page", pageNumberJson(publication, last->pageId)},
                           {"oversetChars", charactersAfter(**record, last->end)}});
    }
    return overset;
}

// The families the text is set in, with their UTF-16 units, in order of first use; an empty
// paragraph counts its own family with none, as the substitution report counts them.
Json usedFamiliesJson(const model::Publication& publication) {
    // A vector with a linear search keeps families in order of first use, which a map would not.
    std::vector<std::pair<std::string, int>> families;
    auto add = [&families](const std::string& family, int chars) {
        // Text whose family resolves to an empty name is not counted.
        if (family.empty()) return;
        auto it = std::find_if(families.begin(), families.end(),
                               [&family](const auto& entry) { return entry.first == family; });
        // A family seen for the first time is appended with 0 units, so the += below works the
        // same for new and known entries.
        if (it == families.end()) it = families.insert(families.end(), {family, 0});
        it->second += chars;
    };
    for (const auto& [id, story] : publication.stories) {
        for (const auto& paragraph : story->paragraphs) {
            // An empty paragraph still adds its resolved family with 0 units, so a family used
            // only on empty paragraphs appears with "chars": 0.
            if (model::paragraphLength(*paragraph) == 0)
                add(model::resolveParagraphChar(publication, *paragraph).fontFamily, 0);
            for (const model::Run& run : paragraph->runs) {
                // Empty runs are skipped, so they cannot add a family that sets no text.
                if (run.text.empty()) continue;
                add(model::resolveRun(publication, *paragraph, run).fontFamily,
                    static_cast<int>(run.text.size()));
            }
        }
    }
    Json used = Json::array();
    for (const auto& [family, chars] : families)
        used.push_back({{"family", family}, {"chars", chars}});
    return used;
}

Json substitutedJson(const model::Publication& publication, const text::HbFontRegistry& registry) {
    Json substituted = Json::array();
    // With no faces loaded nothing can be substituted meaningfully, so the list stays empty.
    if (!registry.hasFaces()) return substituted;
    for (const text::FamilySubstitution& substitution :
         text::fontSubstitutions(publication, registry)) {
        substituted.push_back({{"requested", substitution.requested},
                               {"family", substitution.family},
                               {"reason", text::substitutionReasonName(substitution.reason)},
                               {"chars", substitution.chars}});
    }
    return substituted;
}

Json embeddedFontsJson(const model::Publication& publication, const core::AssetStore& assets) {
    Json fonts = Json::array();
    for (const auto& [id, asset] : publication.assets) {
        if (asset->kind != model::AssetKind::Font) continue;
        const auto bytes = assets.find(id);
        // Bytes count as present only when the store has an entry for the asset id and that entry
        // is non-null; otherwise "bytes" is null and the text form prints "bytes missing".
        const bool present = bytes != assets.end() && bytes->second;
        fonts.push_back({{"id", id},
                         {"name", asset->name},
                         {"mime", asset->mime},
                         {"bytes", present ? Json(bytes->second->size()) : Json(nullptr)}});
    }
    return fonts;
}

Json importReportJson(const import::ImportReport& report) {
    Json entries = Json::array();
    for (const import::ReportEntry& entry : report.entries) {
        entries.push_back({{"severity", import::severityName(entry.severity)},
                           {"code", entry.code},
                           {"message", entry.message},
                           {"pages", entry.pages},
                           {"count", entry.count}});
    }
    // A source without a Publisher version gives null for it.
    return {{"fileName", report.source.fileName},
            {"publisherVersion", report.source.publisherVersion
                                     ? Json(*report.source.publisherVersion)
                                     : Json(nullptr)},
            {"entries", std::move(entries)}};
}

Json report(const std::string& path, const core::PublicationReadResult& read,
            const text::HbFontRegistry& registry, const text::LayoutResult& layout) {
    const model::Publication& publication = read.publication;
    // A units id that unitFromId does not recognise falls back to points for every length in the
    // report.
    const model::Unit unit = model::unitFromId(publication.units).value_or(model::Unit::Pt);
    Json json = Json::object();
    json["file"] = path;
    json["title"] = publication.meta.title;
    json["lang"] = publication.meta.lang;
    json["units"] = model::unitId(unit);
    json["pageSize"] = pageSizeJson(publication, unit);
    json["facingPages"] = publication.setup.facingPages;
    json["pages"] = pagesJson(publication);
    json["masters"] = mastersJson(publication);
    json["stories"] = publication.stories.size();
    json["overset"] = oversetJson(publication, layout);
    json["fonts"] = {{"used", usedFamiliesJson(publication)},
                     {"substituted", substitutedJson(publication, registry)},
                     {"embedded", embeddedFontsJson(publication, read.assets)}};
    // Repairs are the warnings gathered while reading the input.
    json["repairs"] = read.warnings;
    // The key exists only for imported files. It carries the entries addLayoutEntries added,
    // because describe calls that first.
    if (read.importReport) json["importReport"] = importReportJson(*read.importReport);
    return json;
}

std::string number(const Json& value) {
    return model::formatNumber(value.get<double>());
}

// "{title}: none" for an empty list, else "{title}:" followed by the list's lines.
void listTitle(std::ostream& out, std::string_view title, const Json& list) {
    // Writes only the heading; each caller then writes the list's lines itself.
    out << title << ":" << (list.empty() ? " none" : "") << "\n";
}

// Example: plural(1, "item", "items") gives "1 item", and plural(0, ...) gives "0 items".
std::string plural(std::size_t n, std::string_view one, std::string_view many) {
    return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

// The readable form of the report, one fact per line.
void writeText(const Json& json, std::ostream& out) {
    const std::string unit = json["units"].get<std::string>();
    const Json& size = json["pageSize"];
    out << "File: " << json["file"].get<std::string>() << "\n";
    out << "Title: " << json["title"].get<std::string>() << "\n";
    out << "Language: " << json["lang"].get<std::string>() << "\n";
    out << "Page size: " << number(size["width"]["value"]) << " × "
        << number(size["height"]["value"]) << " " << unit << " (" << number(size["width"]["points"])
        << " × " << number(size["height"]["points"]) << " pt), "
        << (size["paper"].is_null() ? "custom size" : size["paper"].get<std::string>()) << ", "
        << size["orientation"].get<std::string>()
        << (json["facingPages"].get<bool>() ? ", facing pages" : "") << "\n";

    const Json& pages = json["pages"];
    out << "Pages: " << pages.size() << "\n";
    for (const Json& page : pages) {
        out << "  " << page["number"] << " (" << page["label"].get<std::string>()
            << "): " << page["id"].get<std::string>() << ", master "
            << (page["master"].is_null() ? "none" : page["master"].get<std::string>()) << ", "
            << plural(page["items"].get<std::size_t>(), "item", "items") << "\n";
    }
    out << "Masters: " << json["masters"].size() << "\n";
    for (const Json& master : json["masters"]) {
        out << "  " << master["name"].get<std::string>() << " (" << master["id"].get<std::string>()
            << "): " << (master["twoSided"].get<bool>() ? "two-sided, " : "")
            << plural(master["items"].get<std::size_t>(), "item", "items") << ", used by "
            << plural(master["pages"].get<std::size_t>(), "page", "pages") << "\n";
    }

    const Json& overset = json["overset"];
    out << "Stories: " << json["stories"] << ", " << overset.size() << " with overset text\n";
    for (const Json& story : overset) {
        out << "  " << story["story"].get<std::string>() << ": "
            << plural(story["oversetChars"].get<std::size_t>(), "character", "characters")
            << " do not fit; last frame " << story["lastFrame"].get<std::string>();
        // The page is left out when the last frame's page id is missing or matches no page.
        if (!story["page"].is_null()) out << " on page " << story["page"];
        out << "\n";
    }

    const Json& fonts = json["fonts"];
    listTitle(out, "Fonts used", fonts["used"]);
    for (const Json& font : fonts["used"]) {
        out << "  " << font["family"].get<std::string>() << ": "
            << plural(font["chars"].get<std::size_t>(), "character", "characters") << "\n";
    }
    listTitle(out, "Fonts substituted", fonts["substituted"]);
    for (const Json& font : fonts["substituted"]) {
        out << "  " << font["requested"].get<std::string>() << " → "
            << font["family"].get<std::string>() << " (" << font["reason"].get<std::string>()
            << ", " << plural(font["chars"].get<std::size_t>(), "character", "characters") << ")\n";
    }
    listTitle(out, "Embedded fonts", fonts["embedded"]);
    for (const Json& font : fonts["embedded"]) {
        out << "  " << font["name"].get<std::string>() << " (" << font["id"].get<std::string>()
            << ", " << font["mime"].get<std::string>() << ", "
            << (font["bytes"].is_null() ? std::string("bytes missing")
                                        : plural(font["bytes"].get<std::size_t>(), "byte", "bytes"))
            << ")\n";
    }
    listTitle(out, "Repairs on open", json["repairs"]);
    for (const Json& repair : json["repairs"])
        out << "  " << repair.get<std::string>() << "\n";
}

int describe(const Arguments& args, std::ostream& out, std::ostream& err) {
    core::PublicationReadResult read = openInputFile(args.input);
    const std::unique_ptr<Typesetting> typesetting =
        startTypesetting(read.publication, read.assets, err);
    // This single layout feeds both the import report's layout entries and the overset list, so
    // the two agree.
    const text::LayoutResult layout = typesetting->engine.layout(read.publication);
    // An imported file's report learns the substituted fonts and overset text from the layout.
    if (read.importReport)
        core::addLayoutEntries(*read.importReport, read.publication, typesetting->registry, layout);
    const Json json = report(args.input, read, typesetting->registry, layout);
    if (args.format == Format::Json) {
        out << model::writeJson(json, model::JsonStyle::Indented) << "\n";
    } else {
        writeText(json, out);
        // In text mode the import report follows as its own text after a blank line; in JSON mode
        // it is already carried in the "importReport" key.
        if (read.importReport) {
            out << "\n"
                << import::reportText(*read.importReport,
                                      static_cast<int>(read.publication.pages.size()));
        }
    }
    return kExitSuccess;
}

} // namespace

int runInfo(int argc, const char* const* args, std::ostream& out, std::ostream& err) {
    return runCommand("info", kUsage, kOptions, argc, args, out, err,
                      [&out, &err](const CommandLine& line) -> CommandWork {
                          // parseArguments runs when the outer lambda is called, before the work
                          // is built, so a usage error is thrown before any file is opened.
                          return [args = parseArguments(line), &out, &err] {
                              return describe(args, out, err);
                          };
                      });
}

} // namespace pagora::app
