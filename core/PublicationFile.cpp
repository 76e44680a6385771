/*
 * Reads and writes the publication container and repairs its parsed JSON. The container is a ZIP
 * with a stored mimetype marker, a deflated document.json and one assets/ entry per asset. Reading
 * checks the container and totals the declared uncompressed sizes against a limit before inflating
 * anything. It then checks the marker, parses the JSON, passes it to normalizePublication and
 * loads asset bytes by asset id. normalizePublication rejects a missing format, pages or setup,
 * fixes the root tables itself and leaves stories, item trees and tables to Normalizer, with all
 * counted repairs reported in one warning.
 */
#include "core/PublicationFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string_view>

#include <zip.h>

#include "model/PublicationJson.h"

namespace pagora::core {

using model::Json;

namespace {

// Every container fault is reported with this user-facing message, whatever libzip said.
constexpr const char* kInvalidContainer = "Not a Pagora DTP file (invalid ZIP container).";
constexpr const char* kTooLarge =
    "File is too large or corrupt (uncompressed size exceeds the limit).";
constexpr std::string_view kAssetPrefix = "assets/";
// The deflate level for compressed entries; stored entries pass 0.
constexpr int kDeflateLevel = 6;

// ---- Writing.

struct ZipArchive {
    // The archive is discarded rather than closed when the scope ends, so an archive left behind
    // by an exception writes nothing.
    zip_t* archive = nullptr;
    ~ZipArchive() {
        if (archive) zip_discard(archive);
    }
};

// Releases one reference to a source. When writing, zip_source_keep adds the reference that this
// releases. When reading, the pointer is cleared once the archive owns the source.
struct ZipSource {
    zip_source_t* source = nullptr;
    ~ZipSource() {
        if (source) zip_source_free(source);
    }
};

void addEntry(zip_t* archive, const std::string& name, const void* data, size_t size,
              bool deflate) {
    // The buffer is referenced, not copied (freep is 0), so the caller's data must stay alive
    // until zip_close, which is when libzip reads it.
    zip_source_t* source = zip_source_buffer(archive, data, size, 0);
    if (!source) throw std::runtime_error(zip_strerror(archive));
    zip_int64_t index =
        zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    // A source that was not added still belongs to the caller and is freed here; once added, the
    // archive owns it.
    if (index < 0) {
        zip_source_free(source);
        throw std::runtime_error(zip_strerror(archive));
    }
    auto entry = static_cast<zip_uint64_t>(index);
    // The mimetype entry is stored with level 0; deflated entries use kDeflateLevel.
    if (zip_set_file_compression(archive, entry, deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE,
                                 deflate ? kDeflateLevel : 0) != 0) {
        throw std::runtime_error(zip_strerror(archive));
    }
}

// ---- Normalising a parsed document.

class Normalizer {
public:
    // normalizePublication binds a reference to this counter and adds its own root-level repairs,
    // so everything is counted into one total.
    int repairs = 0;

    // Stories are normalised and stories_ is set before any item is fixed, because
    // fixStoryReference looks up and adds stories in that same object. Assigning the rebuilt table
    // to it keeps its address.
    void run(Json& doc) {
        Json& stories = doc["stories"];
        normalizeStories(stories);
        stories_ = &stories;
        for (auto& page : doc["pages"]) {
            fixItems(page["items"], 0);
            fixGuides(page);
        }
        for (auto& master : doc["masters"]) {
            fixItems(master["items"], 0);
            fixGuides(master);
            // normalizePublication has already nulled left sides that lack items and guides
            // arrays, so only well-formed left sides reach this point.
            if (master["left"].is_object()) {
                fixItems(master["left"]["items"], 0);
                fixGuides(master["left"]);
            }
        }
    }

    // Rebuilds the story table. Non-object stories are dropped, and each kept story's id is forced
    // to match its key. frameIds keeps only strings, and every story ends with at least one
    // paragraph holding at least one run.
    void normalizeStories(Json& stories) {
        Json fixed = Json::object();
        for (auto it = stories.begin(); it != stories.end(); ++it) {
            Json story = it.value();
            if (!story.is_object()) {
                ++repairs;
                continue;
            }
            if (!story.contains("id") || story["id"] != it.key()) {
                story["id"] = it.key();
                ++repairs;
            }
            Json& frameIds = story["frameIds"];
            if (!frameIds.is_array()) {
                frameIds = Json::array();
                ++repairs;
            } else {
                // Dropping non-string frame ids here, and non-object paragraphs below, does not
                // count as a repair.
                keepOnly(frameIds, [](const Json& v) { return v.is_string(); });
            }
            Json& paragraphs = story["paragraphs"];
            if (!paragraphs.is_array()) {
                paragraphs = Json::array();
                ++repairs;
            }
            keepOnly(paragraphs, [](const Json& v) { return v.is_object(); });
            // An emptied story still gets one empty paragraph, so the stories that reach the model
            // all have a paragraph.
            if (paragraphs.empty()) paragraphs.push_back(emptyParagraph());
            for (auto& paragraph : paragraphs)
                normalizeParagraph(paragraph);
            fixed[it.key()] = std::move(story);
        }
        stories = std::move(fixed);
    }

private:
    // Points into the document's stories object. It is null until run sets it, and it is valid
    // only while that document lives.
    Json* stories_ = nullptr;

    // Moves the matching values into a new array in their original order; values that do not match
    // are discarded.
    template <class Keep> static void keepOnly(Json& list, Keep keep) {
        Json kept = Json::array();
        for (auto& value : list) {
            if (keep(value)) kept.push_back(std::move(value));
        }
        list = std::move(kept);
    }

    static Json emptyRun() {
        return {{"text", ""}, {"styleId", nullptr}, {"props", Json::object()}};
    }

    static Json emptyParagraph() {
        return {
            {"styleId", nullptr}, {"props", Json::object()}, {"runs", Json::array({emptyRun()})}};
    }

    // A missing key stays missing and a null stays null; numbers, objects and other non-strings
    // become null, uncounted.
    static void nullUnlessString(Json& object, const char* key) {
        if (object.contains(key) && !object[key].is_null() && !object[key].is_string()) {
            object[key] = nullptr;
        }
    }

    static void normalizeParagraph(Json& paragraph) {
        if (!paragraph["props"].is_object()) paragraph["props"] = Json::object();
        nullUnlessString(paragraph, "styleId");
        Json& runs = paragraph["runs"];
        if (!runs.is_array()) runs = Json::array();
        keepOnly(runs, [](const Json& run) {
            return run.is_object() && run.contains("text") && run["text"].is_string();
        });
        if (runs.empty()) runs.push_back(emptyRun());
        for (auto& run : runs) {
            if (!run["props"].is_object()) run["props"] = Json::object();
            nullUnlessString(run, "styleId");
        }
    }

    // A reference naming an existing story is kept; anything else gets a new empty story.
    void fixStoryReference(Json& holder, const std::string& frameId) {
        Json& reference = holder["storyId"];
        if (reference.is_string() && stories_->contains(reference.get<std::string>())) return;
        // The new id is built from the current story count, and underscores are appended until it
        // is unused. With 3 stories and story_repaired_3 already taken, the id becomes
        // story_repaired_3_.
        std::string id = "story_repaired_" + std::to_string(stories_->size());
        while (stories_->contains(id))
            id += "_";
        Json story = {{"id", id},
                      {"frameIds", frameId.empty() ? Json::array() : Json::array({frameId})},
                      {"paragraphs", Json::array({emptyParagraph()})}};
        (*stories_)[id] = std::move(story);
        // A text frame's new story lists that frame. A table cell passes an empty frame id, so its
        // new story has no frames.
        reference = id;
        ++repairs;
    }

    // Guides that are not an array become empty, and this is not counted.
    void fixGuides(Json& container) {
        if (!container["guides"].is_array()) container["guides"] = Json::array();
    }

    // Clamps a numeric member, replacing non-numbers by the default; each change is a repair.
    void clampMember(Json& item, const char* key, double lo, double hi, double fallback) {
        Json& value = item[key];
        // A missing member reads as null here and gets the fallback, as do NaN and infinities. For
        // example, width -5 becomes 0, opacity 2 becomes 1 and a string x becomes 0.
        double number = value.is_number() ? value.get<double>() : NAN;
        double fixed = std::isfinite(number) ? std::clamp(number, lo, hi) : fallback;
        // A value that is already in range is not rewritten, so it keeps its JSON type; only
        // changed values count.
        if (!value.is_number() || fixed != number) {
            value = fixed;
            ++repairs;
        }
    }

    // depth is the group nesting level, 0 for a page's or master's own item list.
    void fixItems(Json& list, int depth) {
        // A missing or non-array list, including a group without children, becomes empty and
        // counts as one repair.
        if (!list.is_array()) {
            list = Json::array();
            ++repairs;
            return;
        }
        Json fixed = Json::array();
        for (auto& item : list) {
            // An item without a string id and a string type is dropped and counted.
            if (!item.is_object() || !item.contains("id") || !item["id"].is_string() ||
                !item.contains("type") || !item["type"].is_string()) {
                ++repairs;
                continue;
            }
            clampMember(item, "x", -1000000, 1000000, 0);
            clampMember(item, "y", -1000000, 1000000, 0);
            clampMember(item, "width", 0, 1000000, 1);
            clampMember(item, "height", 0, 1000000, 1);
            clampMember(item, "rotation", -360, 360, 0);
            clampMember(item, "opacity", 0, 1, 1);
            // A non-object wrap becomes no wrapping with zero offset, uncounted.
            if (!item["wrap"].is_object()) item["wrap"] = {{"mode", "none"}, {"offset", 0}};
            if (item.contains("altText") && !item["altText"].is_string()) {
                item.erase("altText");
                ++repairs;
            }
            const std::string type = item["type"].get<std::string>();
            if (type == "group") {
                if (item.contains("angle")) clampMember(item, "angle", -360, 360, 0);
                // Children are fixed first at depth + 1, so any too-deep groups among them are
                // already flattened when this group's children are hoisted.
                fixItems(item["children"], depth + 1);
                if (depth >= model::kMaxGroupDepth) {
                    // Too deep: the group goes and its children take its place.
                    ++repairs;
                    for (auto& child : item["children"])
                        fixed.push_back(std::move(child));
                    continue;
                }
            } else if (type == "text") {
                // A text frame passes its own id, so a replacement story lists this frame.
                fixStoryReference(item, item["id"].get<std::string>());
            } else if (type == "table") {
                // Tables without non-empty rows and cols arrays and a cells array are removed,
                // with one repair counted.
                if (!fixTable(item)) {
                    ++repairs;
                    continue;
                }
            }
            fixed.push_back(std::move(item));
        }
        list = std::move(fixed);
    }

    // Rebuilds cells as an exact rows × cols grid. An existing object cell keeps its position, and
    // a missing or non-object cell gets a default and counts a repair. Extra old rows or columns
    // are discarded uncounted.
    bool fixTable(Json& table) {
        const Json& rows = table["rows"];
        const Json& cols = table["cols"];
        if (!rows.is_array() || rows.empty() || !cols.is_array() || cols.empty() ||
            !table["cells"].is_array()) {
            return false;
        }
        const int rowCount = static_cast<int>(rows.size());
        const int colCount = static_cast<int>(cols.size());
        const Json& oldCells = table["cells"];
        Json cells = Json::array();
        for (int r = 0; r < rowCount; ++r) {
            const Json* oldRow = size_t(r) < oldCells.size() && oldCells[size_t(r)].is_array()
                                     ? &oldCells[size_t(r)]
                                     : nullptr;
            Json line = Json::array();
            for (int c = 0; c < colCount; ++c) {
                Json cell;
                if (oldRow && size_t(c) < oldRow->size() && (*oldRow)[size_t(c)].is_object()) {
                    cell = (*oldRow)[size_t(c)];
                } else {
                    cell = {{"storyId", ""},
                            {"rowSpan", 1},
                            {"colSpan", 1},
                            {"merged", false},
                            {"fill", {{"type", "none"}}},
                            {"insets", {{"top", 3}, {"right", 4}, {"bottom", 3}, {"left", 4}}},
                            {"verticalAlign", "top"}};
                    ++repairs;
                }
                // Every cell ends with a valid story; a default cell's empty storyId always
                // creates one.
                fixStoryReference(cell, "");
                // Spans are limited to the cells left in the row or column. In a 4-column table, a
                // colSpan of 7 at column 2 becomes 2.
                cell["rowSpan"] = spanValue(cell, "rowSpan", rowCount - r);
                cell["colSpan"] = spanValue(cell, "colSpan", colCount - c);
                line.push_back(std::move(cell));
            }
            cells.push_back(std::move(line));
        }
        table["cells"] = std::move(cells);

        // One border per grid line is needed: rows + 1 horizontal and cols + 1 vertical, so a 3 ×
        // 2 table gets 4 and 3. Missing or non-object entries become zero-width borders, and none
        // of this is counted.
        Json& borders = table["borders"];
        if (!borders.is_object())
            borders = {{"horizontal", Json::array()}, {"vertical", Json::array()}};
        auto rebuild = [](Json& list, size_t count) {
            Json out = Json::array();
            for (size_t i = 0; i < count; ++i) {
                if (list.is_array() && i < list.size() && list[i].is_object()) {
                    out.push_back(list[i]);
                } else {
                    out.push_back({{"color", nullptr}, {"width", 0}});
                }
            }
            list = std::move(out);
        };
        rebuild(borders["horizontal"], size_t(rowCount) + 1);
        rebuild(borders["vertical"], size_t(colCount) + 1);
        return true;
    }

    // Rounds half up and clamps to 1..max, with a max below 1 treated as 1. Non-numbers and
    // non-finite values become 1. For example, 2.5 becomes 3 and 0 becomes 1. Changes here are not
    // counted.
    static int spanValue(const Json& cell, const char* key, int max) {
        const Json* value = cell.contains(key) ? &cell[key] : nullptr;
        double number = value && value->is_number() ? value->get<double>() : 1;
        if (!std::isfinite(number)) number = 1;
        return static_cast<int>(
            std::clamp(std::floor(number + 0.5), 1.0, double(std::max(1, max))));
    }
};

// Decides whether a master's left side is kept: both named members must exist and be arrays.
bool isObjectWithList(const Json& value, const char* a, const char* b) {
    return value.is_object() && value.contains(a) && value[a].is_array() && value.contains(b) &&
           value[b].is_array();
}

} // namespace

NormalizedPublication normalizePublication(const Json& input) {
    // 1. The format tag.
    if (!input.is_object() || !input.contains("format") ||
        input["format"] != model::kPublicationFormat) {
        throw PublicationFileError("Not a Pagora DTP document.");
    }
    // Repairs are made on a copy, so the caller's JSON is left unchanged.
    Json doc = input;
    Normalizer normalizer;
    // Root-level repairs go into the normalizer's counter, so the final warning gives one total.
    int& repairs = normalizer.repairs;
    std::vector<std::string> warnings;

    // 2. Newer versions are read with a warning.
    if (doc.contains("version") && doc["version"].is_number() &&
        doc["version"].get<double>() > model::kPublicationVersion) {
        // Only a warning is added here. Step 11 raises only missing or older versions, so a newer
        // version number stays in the document.
        warnings.push_back("Document was created by a newer version (v" +
                           model::formatNumber(doc["version"].get<double>()) +
                           "); some features may be lost.");
    }
    // 3. Pages.
    if (!doc.contains("pages") || !doc["pages"].is_array() || doc["pages"].empty()) {
        // A document without a non-empty pages array is refused before any repair. Later, removing
        // non-object pages can still leave the list empty.
        throw PublicationFileError("Document has no pages.");
    }
    // 4. Tables and lists of the root.
    for (const char* key : {"stories", "paragraphStyles", "characterStyles", "assets"}) {
        // doc[key] creates a missing key as null, so an absent table counts as a repair just like
        // one of the wrong type.
        if (!doc[key].is_object()) {
            doc[key] = Json::object();
            ++repairs;
        }
    }
    for (const char* key : {"swatches", "masters"}) {
        if (!doc[key].is_array()) {
            doc[key] = Json::array();
            ++repairs;
        }
    }
    if (!doc["meta"].is_object()) {
        // A missing or non-object meta is replaced whole; the fields of an existing meta object
        // are not checked.
        doc["meta"] = {
            {"title", ""}, {"author", ""}, {"lang", "en"}, {"created", ""}, {"modified", ""}};
        ++repairs;
    }
    // 5. Assets and styles.
    {
        Json assets = Json::object();
        for (auto it = doc["assets"].begin(); it != doc["assets"].end(); ++it) {
            const Json& asset = it.value();
            // Assets without a string mime are dropped and counted; asset bytes are later loaded
            // only for the ids that remain.
            if (!asset.is_object() || !asset.contains("mime") || !asset["mime"].is_string()) {
                ++repairs;
                continue;
            }
            assets[it.key()] = asset;
        }
        doc["assets"] = std::move(assets);
        for (const char* table : {"paragraphStyles", "characterStyles"}) {
            Json styles = Json::object();
            for (auto it = doc[table].begin(); it != doc[table].end(); ++it) {
                Json style = it.value();
                if (!style.is_object()) {
                    ++repairs;
                    continue;
                }
                // Only paragraph styles get a para object, while both kinds get a char object.
                // Adding either is not counted.
                if (std::string_view(table) == "paragraphStyles" && !style["para"].is_object()) {
                    style["para"] = Json::object();
                }
                if (!style["char"].is_object()) style["char"] = Json::object();
                styles[it.key()] = std::move(style);
            }
            doc[table] = std::move(styles);
        }
    }
    // 6. Page setup.
    if (!doc.contains("setup") || !doc["setup"].is_object()) {
        throw PublicationFileError("Document has no page setup.");
    }
    Json& setup = doc["setup"];
    // 7. Page size.
    {
        bool changed = false;
        // Both dimensions are clamped to 1..14400, with fallbacks of 612 and 792 for non-numbers.
        // Fixing one or both counts as a single repair.
        auto fixSize = [&](const char* key, double fallback) {
            Json& value = setup[key];
            double number = value.is_number() ? value.get<double>() : NAN;
            double fixed = std::isfinite(number) ? std::clamp(number, 1.0, 14400.0) : fallback;
            if (!value.is_number() || fixed != number) {
                value = fixed;
                changed = true;
            }
        };
        fixSize("width", 612);
        fixSize("height", 792);
        if (changed) ++repairs;
    }
    // 8. Binding (not counted).
    {
        const Json& binding = setup["binding"];
        // An unknown binding becomes none, and any edge other than right becomes left; neither is
        // counted.
        if (!(binding == "none" || binding == "saddle" || binding == "side"))
            setup["binding"] = "none";
        if (setup["bindingEdge"] != "right") setup["bindingEdge"] = "left";
        const Json& booklet = setup["booklet"];
        auto finite = [&](const char* key) {
            return booklet.contains(key) && booklet[key].is_number() &&
                   std::isfinite(booklet[key].get<double>());
        };
        // A booklet without finite numeric sheetWidth, sheetHeight and creep is cleared to null.
        if (!(booklet.is_object() && finite("sheetWidth") && finite("sheetHeight") &&
              finite("creep"))) {
            setup["booklet"] = nullptr;
        }
        // Facing pages are on when the flag is exactly true or when any binding is set.
        setup["facingPages"] = setup["facingPages"] == true || setup["binding"] != "none";
    }
    // 9. Pages' folio suppression and masters' left sides.
    for (auto& page : doc["pages"]) {
        // suppressFolio becomes a strict boolean: only true stays true, and a missing flag becomes
        // false.
        if (page.is_object()) page["suppressFolio"] = page["suppressFolio"] == true;
    }
    for (auto& master : doc["masters"]) {
        if (!master.is_object()) continue;
        if (!isObjectWithList(master["left"], "items", "guides")) master["left"] = nullptr;
    }
    // 10. Sections: invalid ones are dropped without counting.
    {
        // A section is kept only if it has a string id, a startPageId naming an existing page, a
        // finite numeric numberStart and one of the five formats. numberStart is rounded and
        // clamped to 0..99999, so 3.6 becomes 4 and -2 becomes 0.
        Json sections = Json::array();
        const Json& list = doc["sections"];
        if (list.is_array()) {
            for (const auto& entry : list) {
                if (!entry.is_object() || !entry.contains("id") || !entry["id"].is_string())
                    continue;
                const Json& start = entry.contains("startPageId") ? entry["startPageId"] : Json();
                bool pageExists =
                    std::any_of(doc["pages"].begin(), doc["pages"].end(), [&](const Json& p) {
                        return p.is_object() && p.contains("id") && p["id"] == start;
                    });
                const Json& numberStart =
                    entry.contains("numberStart") ? entry["numberStart"] : Json();
                const Json& format = entry.contains("format") ? entry["format"] : Json();
                bool formatKnown = format == "decimal" || format == "lower-roman" ||
                                   format == "upper-roman" || format == "lower-alpha" ||
                                   format == "upper-alpha";
                if (!start.is_string() || !pageExists || !numberStart.is_number() ||
                    !std::isfinite(numberStart.get<double>()) || !formatKnown) {
                    continue;
                }
                Json section = entry;
                if (!section["name"].is_string()) section["name"] = "";
                section["numberStart"] =
                    std::clamp(std::floor(numberStart.get<double>() + 0.5), 0.0, 99999.0);
                sections.push_back(std::move(section));
            }
        }
        doc["sections"] = std::move(sections);
    }
    // 11. Version.
    if (!doc["version"].is_number() || doc["version"].get<double>() < model::kPublicationVersion) {
        // Missing, non-numeric or older versions are raised to the current one.
        doc["version"] = model::kPublicationVersion;
    }
    // 12, 14, 15. Stories, pages and masters, item lists.
    {
        Json pages = Json::array();
        // Non-object pages and masters are dropped without counting. If no page was an object, the
        // document is refused.
        for (auto& page : doc["pages"]) {
            if (page.is_object()) pages.push_back(std::move(page));
        }
        if (pages.empty()) throw PublicationFileError("Document has no pages.");
        doc["pages"] = std::move(pages);
        Json masters = Json::array();
        for (auto& master : doc["masters"]) {
            if (master.is_object()) masters.push_back(std::move(master));
        }
        doc["masters"] = std::move(masters);
    }
    // Runs only after every root table is known to have the right JSON type, because Normalizer
    // iterates them without checking.
    normalizer.run(doc);
    // 16. One warning for all repairs.
    if (repairs > 0) {
        // All counted repairs become one warning, which follows the newer-version warning when
        // both apply.
        warnings.push_back("The document contained " + std::to_string(repairs) +
                           " invalid or out-of-range value(s) that were repaired.");
    }
    return {model::publicationFromJson(doc), std::move(warnings)};
}

Bytes writePublicationFile(const model::Publication& publication, const AssetStore& assets) {
    // These strings must outlive zip_close, because the entries only reference their buffers.
    const std::string document = model::writePublicationJson(publication);
    const std::string mimeType = kPublicationMimeType;

    zip_error_t error;
    zip_error_init(&error);
    // An empty in-memory buffer source that the archive writes into.
    ZipSource buffer{zip_source_buffer_create(nullptr, 0, 0, &error)};
    if (!buffer.source) throw std::runtime_error(zip_error_strerror(&error));
    // The extra reference keeps zip_close from freeing the buffer, so its bytes can be read back
    // afterwards; ZipSource releases that reference on return.
    zip_source_keep(buffer.source);
    ZipArchive archive{zip_open_from_source(buffer.source, ZIP_TRUNCATE, &error)};
    if (!archive.archive) throw std::runtime_error(zip_error_strerror(&error));

    // The type marker is written first and stored uncompressed.
    addEntry(archive.archive, "mimetype", mimeType.data(), mimeType.size(), false);
    addEntry(archive.archive, "document.json", document.data(), document.size(), true);
    for (const auto& [id, asset] : publication.assets) {
        auto found = assets.find(id);
        // An asset missing from the store, or with null bytes, is left out of the file; reading
        // the file back then warns about the missing asset data.
        if (found == assets.end() || !found->second) continue;
        // A mime starting with image/jpeg is stored as is, while every other type, such as
        // image/png, is deflated.
        const bool jpeg = asset->mime.rfind("image/jpeg", 0) == 0;
        addEntry(archive.archive, std::string(kAssetPrefix) + id, found->second->data(),
                 found->second->size(), !jpeg);
    }
    // zip_close writes the archive and frees it on success, so the pointer is cleared to keep the
    // destructor from discarding it. On failure the destructor discards it.
    if (zip_close(archive.archive) != 0) throw std::runtime_error(zip_strerror(archive.archive));
    archive.archive = nullptr;

    Bytes bytes;
    if (zip_source_open(buffer.source) != 0)
        throw std::runtime_error("cannot read the written container");
    // Seeking to the end gives the written size, and the bytes are then read from the start.
    zip_source_seek(buffer.source, 0, SEEK_END);
    zip_int64_t size = zip_source_tell(buffer.source);
    zip_source_seek(buffer.source, 0, SEEK_SET);
    bytes.resize(size > 0 ? static_cast<size_t>(size) : 0);
    zip_int64_t read =
        bytes.empty() ? 0 : zip_source_read(buffer.source, bytes.data(), bytes.size());
    zip_source_close(buffer.source);
    // A read shorter than the written size is treated as a failure.
    if (read != static_cast<zip_int64_t>(bytes.size()))
        throw std::runtime_error("cannot read the written container");
    return bytes;
}

namespace {

// Inflates one entry, never past its declared size: more data than declared is damage.
Bytes readEntry(zip_t* archive, zip_uint64_t index, zip_uint64_t declaredSize) {
    std::unique_ptr<zip_file_t, decltype(&zip_fclose)> file(zip_fopen_index(archive, index, 0),
                                                            &zip_fclose);
    if (!file) throw PublicationFileError(kInvalidContainer);
    Bytes bytes;
    std::uint8_t chunk[65536];
    while (true) {
        zip_int64_t count = zip_fread(file.get(), chunk, sizeof chunk);
        if (count < 0) throw PublicationFileError(kInvalidContainer);
        if (count == 0) break;
        // The check runs before each append, so an entry that exceeds its declared size fails at
        // the first chunk that crosses it.
        if (bytes.size() + static_cast<size_t>(count) > declaredSize)
            throw PublicationFileError(kInvalidContainer);
        bytes.insert(bytes.end(), chunk, chunk + count);
    }
    // Fewer bytes than declared also counts as damage.
    if (bytes.size() != declaredSize) throw PublicationFileError(kInvalidContainer);
    return bytes;
}

} // namespace

PublicationReadResult readPublicationFile(std::span<const std::uint8_t> bytes,
                                          const PublicationReadOptions& options) {
    // libzip takes an empty buffer for an empty archive; a file without an end-of-central-directory
    // record (22 bytes at least) is no ZIP container at all.
    if (bytes.size() < 22) throw PublicationFileError(kInvalidContainer);
    zip_error_t error;
    zip_error_init(&error);
    // The source references the caller's bytes without copying them, so those bytes must stay
    // valid until the archive is discarded on return.
    ZipSource source{zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error)};
    if (!source.source) throw PublicationFileError(kInvalidContainer);
    ZipArchive archive{zip_open_from_source(source.source, ZIP_RDONLY, &error)};
    if (!archive.archive) throw PublicationFileError(kInvalidContainer);
    source.source = nullptr; // the archive owns it now

    // 1. List the accepted entries and add up their declared sizes before inflating anything.
    struct Entry {
        zip_uint64_t index;
        std::string name;
        zip_uint64_t size;
    };
    std::vector<Entry> entries;
    std::uint64_t total = 0;
    bool tooLarge = false;
    const zip_int64_t count = zip_get_num_entries(archive.archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive.archive, static_cast<zip_uint64_t>(i), 0, &stat) != 0 ||
            !(stat.valid & ZIP_STAT_NAME) || !(stat.valid & ZIP_STAT_SIZE)) {
            throw PublicationFileError(kInvalidContainer);
        }
        std::string name = stat.name;
        // Entries other than mimetype, document.json and names starting with assets/ are skipped,
        // without being inflated or counted toward the limit.
        if (name != "mimetype" && name != "document.json" && name.rfind(kAssetPrefix, 0) != 0)
            continue;
        // Each accepted entry must be stored or deflated; any other method rejects the whole file.
        if (!(stat.valid & ZIP_STAT_COMP_METHOD) ||
            (stat.comp_method != ZIP_CM_STORE && stat.comp_method != ZIP_CM_DEFLATE)) {
            throw PublicationFileError(kInvalidContainer);
        }
        // Once the limit is exceeded, later entries are still checked for method, so a bad method
        // there reports an invalid container instead of too large.
        if (tooLarge) continue;
        // These are the declared uncompressed sizes; readEntry enforces each one while inflating,
        // so the limit holds even when a header understates its data.
        total += stat.size;
        if (total > options.maxUncompressedBytes) {
            tooLarge = true;
            continue;
        }
        entries.push_back({static_cast<zip_uint64_t>(i), std::move(name), stat.size});
    }
    // 2. The limit.
    if (tooLarge) throw PublicationFileError(kTooLarge);

    // A linear search, so the first accepted entry with a given name wins when names repeat.
    auto findEntry = [&](std::string_view name) -> const Entry* {
        for (const auto& entry : entries) {
            if (entry.name == name) return &entry;
        }
        return nullptr;
    };
    // 3. The type marker, when present.
    if (const Entry* mimetype = findEntry("mimetype")) {
        Bytes text = readEntry(archive.archive, mimetype->index, mimetype->size);
        if (std::string_view(reinterpret_cast<const char*>(text.data()), text.size()) !=
            kPublicationMimeType) {
            throw PublicationFileError("Unknown file type.");
        }
    }
    // 4, 5. The document.
    const Entry* documentEntry = findEntry("document.json");
    if (!documentEntry) throw PublicationFileError("Missing document.json.");
    Bytes documentBytes = readEntry(archive.archive, documentEntry->index, documentEntry->size);
    Json document;
    try {
        document = model::parseJson(std::string_view(
            reinterpret_cast<const char*>(documentBytes.data()), documentBytes.size()));
    } catch (const model::JsonParseError&) {
        throw PublicationFileError("document.json is not valid JSON.");
    }
    // 6. Checks and repairs.
    NormalizedPublication normalized = normalizePublication(document);
    PublicationReadResult result{
        std::move(normalized.publication), {}, std::move(normalized.warnings), std::nullopt};
    // 7. Asset bytes.
    for (const auto& [id, asset] : result.publication.assets) {
        // Ids come from the repaired document, so assets/ entries that no asset names are never
        // read.
        const Entry* entry = findEntry(std::string(kAssetPrefix) + id);
        if (!entry) {
            // A missing entry only adds a warning and leaves that asset without bytes in the
            // result.
            result.warnings.push_back("Missing asset data for \"" + asset->name + "\".");
            continue;
        }
        result.assets[id] =
            std::make_shared<const Bytes>(readEntry(archive.archive, entry->index, entry->size));
    }
    return result;
}

} // namespace pagora::core
