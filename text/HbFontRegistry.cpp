#include "text/HbFontRegistry.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <hb-ot.h>
#include <hb-subset.h>
#include <hb.h>
#include <iostream>
#include <thread>

#include "model/Json.h"
#include "text/BundledFonts.h"
#include "text/DataDirectory.h"
#include "text/FallbackFamilies.h"
#include "text/FontSniffer.h"

namespace pagora::text {

namespace {

std::string featureTagText(hb_tag_t tag) {
    char text[4];
    hb_tag_to_string(tag, text);
    return std::string(text, 4);
}

void collectFeatures(hb_face_t* face, hb_tag_t table, std::set<std::string>& out) {
    // Fonts list at most a few hundred feature records; read them in pages.
    constexpr unsigned PAGE = 64;
    hb_tag_t tags[PAGE];
    unsigned start = 0;
    for (;;) {
        unsigned count = PAGE;
        const unsigned total =
            hb_ot_layout_table_get_feature_tags(face, table, start, &count, tags);
        for (unsigned i = 0; i < count; ++i)
            out.insert(featureTagText(tags[i]));
        start += count;
        if (count == 0 || start >= total) break;
    }
}

// Drawing callbacks that write the outline path string.
void appendPoint(std::string& out, float x, float y) {
    out += model::formatNumber(x);
    out += ',';
    out += model::formatNumber(y);
}

void moveTo(hb_draw_funcs_t*, void* data, hb_draw_state_t*, float x, float y, void*) {
    auto& out = *static_cast<std::string*>(data);
    out += 'M';
    appendPoint(out, x, y);
}
void lineTo(hb_draw_funcs_t*, void* data, hb_draw_state_t*, float x, float y, void*) {
    auto& out = *static_cast<std::string*>(data);
    out += 'L';
    appendPoint(out, x, y);
}
void quadraticTo(hb_draw_funcs_t*, void* data, hb_draw_state_t*, float cx, float cy, float x,
                 float y, void*) {
    auto& out = *static_cast<std::string*>(data);
    out += 'Q';
    appendPoint(out, cx, cy);
    out += ' ';
    appendPoint(out, x, y);
}
void cubicTo(hb_draw_funcs_t*, void* data, hb_draw_state_t*, float c1x, float c1y, float c2x,
             float c2y, float x, float y, void*) {
    auto& out = *static_cast<std::string*>(data);
    out += 'C';
    appendPoint(out, c1x, c1y);
    out += ' ';
    appendPoint(out, c2x, c2y);
    out += ' ';
    appendPoint(out, x, y);
}
void closePath(hb_draw_funcs_t*, void* data, hb_draw_state_t*, void*) {
    *static_cast<std::string*>(data) += 'Z';
}

hb_draw_funcs_t* pathDrawFuncs() {
    static hb_draw_funcs_t* funcs = [] {
        hb_draw_funcs_t* f = hb_draw_funcs_create();
        hb_draw_funcs_set_move_to_func(f, moveTo, nullptr, nullptr);
        hb_draw_funcs_set_line_to_func(f, lineTo, nullptr, nullptr);
        hb_draw_funcs_set_quadratic_to_func(f, quadraticTo, nullptr, nullptr);
        hb_draw_funcs_set_cubic_to_func(f, cubicTo, nullptr, nullptr);
        hb_draw_funcs_set_close_path_func(f, closePath, nullptr, nullptr);
        hb_draw_funcs_make_immutable(f);
        return f;
    }();
    return funcs;
}

// A blob over the shared file bytes; the blob holds a reference to them until HarfBuzz lets go.
hb_blob_t* blobFor(const FontBytes& bytes) {
    auto* owner = new FontBytes(bytes);
    return hb_blob_create(reinterpret_cast<const char*>(bytes->data()),
                          static_cast<unsigned>(bytes->size()), HB_MEMORY_MODE_READONLY, owner,
                          [](void* user) { delete static_cast<FontBytes*>(user); });
}

// The weight distance of the face matching rules: an exact weight wins; between 400 and 500 the
// heavier faces up to 500 come first, then the lighter ones, then the heavier beyond 500; below
// 400 lighter faces come first; above 500 heavier faces come first.
int weightDistance(int wanted, int available) {
    const int w = wanted;
    const int a = available;
    if (a == w) return 0;
    if (w >= 400 && w <= 500) {
        if (a > w && a <= 500) return a - w;
        if (a < w) return 1000 + (w - a);
        return 2000 + (a - w);
    }
    if (w < 400) return a < w ? w - a : 1000 + (a - w);
    return a > w ? a - w : 1000 + (w - a);
}

std::string familyKey(std::string_view family) {
    return normalizeFamily(family);
}

// Makes the HarfBuzz face and font of a record over a blob and collects its feature tags.
void fillHarfBuzz(const FaceRecord& record, hb_blob_t* blob) {
    record.face = hb_face_create(blob, static_cast<unsigned>(record.faceIndex));
    hb_face_make_immutable(record.face);
    record.font = hb_font_create(record.face);
    collectFeatures(record.face, HB_OT_TAG_GSUB, record.features);
    collectFeatures(record.face, HB_OT_TAG_GPOS, record.features);
}

} // namespace

// The bytes of a font file registered from the face index, read on first use and shared by the
// faces of the file. The blob is made once for all of them.
struct LazyFontFile {
    std::filesystem::path path;
    std::uint64_t size = 0;
    std::once_flag once;
    FontBytes bytes;
    hb_blob_t* blob = nullptr;

    // Reads the file once. An unreadable file, or one that is no longer the file the index
    // describes, gives an empty blob: its faces then draw nothing instead of failing layout.
    hb_blob_t* read() {
        std::call_once(once, [this] {
            try {
                auto data = readFontFile(path);
                if (data.size() != size)
                    throw FontError("the file changed since the face index was written");
                bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(data));
            } catch (const std::exception& e) {
                std::cerr << "[pagora] font file " << path.string()
                          << " could not be read: " << e.what() << "\n";
                bytes = std::make_shared<const std::vector<std::uint8_t>>();
            }
            blob = blobFor(bytes);
        });
        return blob;
    }

    LazyFontFile() = default;
    LazyFontFile(const LazyFontFile&) = delete;
    LazyFontFile& operator=(const LazyFontFile&) = delete;
    ~LazyFontFile() {
        if (blob) hb_blob_destroy(blob);
    }
};

FaceRecord::~FaceRecord() {
    if (font) hb_font_destroy(font);
    if (face) hb_face_destroy(face);
}

HbFontRegistry::HbFontRegistry(FontRegistryOptions options)
    : defaultFamily_(std::move(options.defaultFamily)), subsetting_(options.subsetting) {}

HbFontRegistry::~HbFontRegistry() = default;

void HbFontRegistry::clearDependentCaches() {
    const std::lock_guard lock(cacheMutex_);
    fallbackCache_.clear();
    substitutionCache_.clear();
    lineMetricsCache_.clear();
    ++version_;
}

FaceInfo HbFontRegistry::addFace(FaceInfo info, FaceSource source,
                                 const std::function<void(FaceRecord&)>& fill) {
    info.source = source;
    const auto existing = std::find_if(records_.begin(), records_.end(), [&](const auto& r) {
        return r->info.postscriptName == info.postscriptName && r->info.family == info.family;
    });
    if (existing != records_.end()) return (*existing)->info;
    const std::string baseId =
        info.family + "|" + std::to_string(info.weight) + "|" + styleName(info.style);
    info.id = baseId;
    for (int n = 2; byId_.contains(info.id); ++n)
        info.id = baseId + "#" + std::to_string(n);

    auto record = std::make_unique<FaceRecord>();
    record->info = info;
    record->faceIndex = info.faceIndex;
    fill(*record);

    const std::string key = familyKey(info.family);
    auto& familyList = byFamily_[key];
    if (familyList.empty()) familyOrder_.push_back(info.family);
    familyList.push_back(record.get());
    if (!info.legacyFamily.empty())
        byLegacyFamily_[familyKey(info.legacyFamily)].push_back(record.get());
    byId_.emplace(info.id, record.get());
    records_.push_back(std::move(record));
    return info;
}

std::vector<FaceInfo> HbFontRegistry::registerFont(std::span<const std::uint8_t> bytes,
                                                   FaceSource source) {
    // 1. Sniff the file: the collection header and face offsets are checked before anything else.
    // 2. Keep one copy of the file; every face of a collection shares it through one blob.
    // 3. For each face: read and validate its tables, reuse an identical registered face, or add
    //    a record with its HarfBuzz face, font and feature tags.
    // 4. Clear the caches that depend on the set of faces, also when a later face failed.
    const CacheReset reset{*this};

    const std::vector<std::uint32_t> offsets = locateFaces(bytes);
    auto shared = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
    hb_blob_t* blob = blobFor(shared);
    struct BlobRelease {
        hb_blob_t* blob;
        ~BlobRelease() { hb_blob_destroy(blob); }
    } release{blob};

    std::vector<FaceInfo> result;
    for (std::size_t index = 0; index < offsets.size(); ++index) {
        FaceInfo info = readFace(*shared, offsets[index], static_cast<int>(index));
        result.push_back(addFace(std::move(info), source, [&](FaceRecord& record) {
            record.bytes = shared;
            fillHarfBuzz(record, blob);
            std::call_once(record.loaded, [] {});
        }));
    }
    return result;
}

std::vector<FaceInfo> HbFontRegistry::registerIndexedFile(std::span<const IndexedFace> faces,
                                                          std::filesystem::path path,
                                                          FaceSource source) {
    const CacheReset reset{*this};
    auto file = std::make_shared<LazyFontFile>();
    file->path = std::move(path);
    file->size = faces.empty() ? 0 : faces.front().size;
    std::vector<FaceInfo> result;
    for (const IndexedFace& face : faces) {
        result.push_back(addFace(face.info, source, [&](FaceRecord& record) {
            record.lazy = file;
            record.coverage = face.coverage;
        }));
    }
    return result;
}

const FaceRecord& HbFontRegistry::loaded(const FaceRecord& record) const {
    std::call_once(record.loaded, [&] {
        hb_blob_t* blob = record.lazy->read();
        record.bytes = record.lazy->bytes;
        fillHarfBuzz(record, blob);
        record.read.store(true, std::memory_order_release);
    });
    return record;
}

std::size_t HbFontRegistry::loadedFaceCount() const {
    return static_cast<std::size_t>(std::count_if(
        records_.begin(), records_.end(), [](const auto& r) { return r->face != nullptr; }));
}

std::vector<FaceInfo> HbFontRegistry::faces() const {
    std::vector<FaceInfo> result;
    result.reserve(records_.size());
    for (const auto& r : records_)
        result.push_back(r->info);
    return result;
}

bool HbFontRegistry::hasFamily(std::string_view family) const {
    return familyFaces(family) != nullptr;
}

const std::vector<const FaceRecord*>* HbFontRegistry::familyFaces(std::string_view family) const {
    // A typographic family wins over a legacy name that happens to be spelt the same.
    const std::string key = familyKey(family);
    if (const auto it = byFamily_.find(key); it != byFamily_.end()) return &it->second;
    const auto legacy = byLegacyFamily_.find(key);
    return legacy == byLegacyFamily_.end() ? nullptr : &legacy->second;
}

const FaceRecord* HbFontRegistry::findRecord(std::string_view faceId) const {
    const auto it = byId_.find(faceId);
    return it == byId_.end() ? nullptr : it->second;
}

const FaceRecord& HbFontRegistry::knownRecord(std::string_view faceId) const {
    if (const FaceRecord* r = findRecord(faceId)) return *r;
    throw FontError("Unknown font id " + std::string(faceId));
}

const FaceRecord& HbFontRegistry::record(std::string_view faceId) const {
    return loaded(knownRecord(faceId));
}

const FaceInfo& HbFontRegistry::info(std::string_view faceId) const {
    return knownRecord(faceId).info;
}

std::optional<FamilySubstitution> HbFontRegistry::substitution(std::string_view family) const {
    const std::string key = familyKey(family);
    {
        const std::lock_guard lock(cacheMutex_);
        if (const auto it = substitutionCache_.find(key); it != substitutionCache_.end()) {
            // Spellings that differ only in case or spacing share the entry; each caller gets
            // its own spelling back as the requested family.
            auto cached = it->second;
            if (cached) cached->requested = std::string(family);
            return cached;
        }
    }
    auto decision = decideSubstitution(
        family, [this](std::string_view name) { return hasFamily(name); }, defaultFamily_);
    const std::lock_guard lock(cacheMutex_);
    substitutionCache_.emplace(key, decision);
    return decision;
}

LineMetrics HbFontRegistry::lineMetrics(std::string_view requestedFamily,
                                        std::string_view faceId) const {
    const std::string key = familyKey(requestedFamily) + "|" + std::string(faceId);
    {
        const std::lock_guard lock(cacheMutex_);
        if (const auto it = lineMetricsCache_.find(key); it != lineMetricsCache_.end())
            return it->second;
    }
    // 1. The office family itself is installed: its own Windows metrics, which office programs
    //    use for line height.
    // 2. Set in its metric-compatible substitute: the office family's ratios, so lines break as
    //    in the source document.
    // 3. Otherwise the face's own ascender, descender and line gap.
    const FaceInfo& face = info(faceId);
    const double em = face.unitsPerEm;
    const std::optional<LineMetrics> known = knownLineMetrics(requestedFamily);
    const bool sameFamily = familyKey(face.family) == familyKey(requestedFamily);
    LineMetrics result;
    if (sameFamily && known && face.winMetrics) {
        result = {face.winMetrics->ascent / em, face.winMetrics->descent / em,
                  face.winMetrics->lineGap / em};
    } else if (!sameFamily && known && [&] {
                   const auto sub = substitution(requestedFamily);
                   return sub && sub->family == face.family;
               }()) {
        result = *known;
    } else {
        result = {face.ascender / em, -face.descender / em, std::max(0, face.lineGap) / em};
    }
    const std::lock_guard lock(cacheMutex_);
    lineMetricsCache_.emplace(key, result);
    return result;
}

const FaceInfo& HbFontRegistry::match(std::string_view family, int weight,
                                      model::FontStyle style) const {
    // 1. Candidates: the family's faces, else its substitute's, else the default family's, else
    //    the first registered family's.
    const std::vector<const FaceRecord*>* candidates = familyFaces(family);
    if (!candidates) {
        if (const auto sub = substitution(family)) candidates = familyFaces(sub->family);
    }
    if (!candidates) candidates = familyFaces(defaultFamily_);
    if (!candidates && !familyOrder_.empty()) candidates = familyFaces(familyOrder_.front());
    if (!candidates || candidates->empty()) throw FontError("FontRegistry has no fonts registered");

    // 2. Prefer the requested style; 3. then the nearest weight, earliest registered on ties.
    const bool anyStyle = std::none_of(candidates->begin(), candidates->end(),
                                       [&](const FaceRecord* r) { return r->info.style == style; });
    const FaceRecord* best = nullptr;
    int bestDistance = 0;
    for (const FaceRecord* r : *candidates) {
        if (!anyStyle && r->info.style != style) continue;
        const int distance = weightDistance(weight, r->info.weight);
        if (!best || distance < bestDistance) {
            best = r;
            bestDistance = distance;
        }
    }
    return best->info;
}

bool HbFontRegistry::recordHasGlyph(const FaceRecord& record, char32_t codePoint) const {
    // The coverage answers as the file would until the file has been read; from then on the
    // face's own cmap (also for a file that could not be read).
    if (record.lazy && !record.read.load(std::memory_order_acquire))
        return covers(record.coverage, codePoint);
    if (codePoint < record.latinGlyphs.size()) {
        std::atomic<std::uint8_t>& known = record.latinGlyphs[codePoint];
        std::uint8_t answer = known.load(std::memory_order_relaxed);
        if (answer == 0) {
            answer = recordGlyph(record, codePoint) != 0 ? 1 : 2;
            known.store(answer, std::memory_order_relaxed);
        }
        return answer == 1;
    }
    return recordGlyph(record, codePoint) != 0;
}

std::uint32_t HbFontRegistry::recordGlyph(const FaceRecord& record, char32_t codePoint) const {
    const FaceRecord& r = loaded(record);
    const std::lock_guard lock(r.glyphMutex);
    if (const auto it = r.cmap.find(codePoint); it != r.cmap.end()) return it->second;
    hb_codepoint_t glyph = 0;
    if (!hb_font_get_nominal_glyph(r.font, codePoint, &glyph)) glyph = 0;
    r.cmap.emplace(codePoint, glyph);
    return glyph;
}

bool HbFontRegistry::hasGlyph(std::string_view faceId, char32_t codePoint) const {
    return recordHasGlyph(knownRecord(faceId), codePoint);
}

bool HbFontRegistry::hasGlyphs(std::string_view faceId, std::u16string_view text,
                               bool (*exempt)(char32_t)) const {
    const FaceRecord& r = knownRecord(faceId);
    for (std::size_t i = 0; i < text.size();) {
        char32_t c = text[i++];
        if (c >= 0xD800 && c <= 0xDBFF && i < text.size() && text[i] >= 0xDC00 && text[i] <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (char32_t(text[i++]) - 0xDC00);
        if (exempt && exempt(c)) continue;
        if (!recordHasGlyph(r, c)) return false;
    }
    return true;
}

std::uint32_t HbFontRegistry::glyphFor(std::string_view faceId, char32_t codePoint) const {
    return recordGlyph(knownRecord(faceId), codePoint);
}

std::optional<FaceInfo> HbFontRegistry::fallbackFor(char32_t codePoint, int weight,
                                                    model::FontStyle style,
                                                    std::string_view language) const {
    FallbackKey key{codePoint, weight, style, fallbackLanguageKey(codePoint, language)};
    {
        const std::lock_guard lock(cacheMutex_);
        if (const auto it = fallbackCache_.find(key); it != fallbackCache_.end()) return it->second;
    }

    // 1. Candidate families: the script's (or Han language order, or Noto Emoji first), then
    //    every registered family in registration order.
    // 2. In each registered candidate, the matched face if it has the glyph, else the first face
    //    of the family that has it.
    std::vector<std::string> candidates = fallbackFamilies(codePoint, language);
    candidates.insert(candidates.end(), familyOrder_.begin(), familyOrder_.end());
    std::optional<FaceInfo> answer;
    std::set<std::string> tried;
    for (const std::string& family : candidates) {
        const auto* faces = familyFaces(family);
        if (!faces || !tried.insert(familyKey(family)).second) continue;
        const FaceInfo& matched = match(family, weight, style);
        if (hasGlyph(matched.id, codePoint)) {
            answer = matched;
            break;
        }
        const auto it = std::find_if(faces->begin(), faces->end(), [&](const FaceRecord* r) {
            return hasGlyph(r->info.id, codePoint);
        });
        if (it != faces->end()) {
            answer = (*it)->info;
            break;
        }
    }
    const std::lock_guard lock(cacheMutex_);
    fallbackCache_.emplace(std::move(key), answer);
    return answer;
}

const std::string& HbFontRegistry::glyphPath(std::string_view faceId, std::uint32_t glyphId) const {
    const FaceRecord& r = record(faceId);
    const std::lock_guard lock(r.glyphMutex);
    if (const auto it = r.paths.find(glyphId); it != r.paths.end()) return it->second;
    std::string path;
    hb_font_get_glyph_shape(r.font, glyphId, pathDrawFuncs(), &path);
    // The map's nodes never move, so the reference stays valid after the lock is released.
    return r.paths.emplace(glyphId, std::move(path)).first->second;
}

std::vector<std::uint8_t> HbFontRegistry::subset(std::string_view faceId,
                                                 std::span<const std::uint32_t> glyphIds) const {
    const FaceRecord& r = record(faceId);
    if (subsetting_ == Subsetting::Disabled) return *r.bytes;
    // 1. Glyph 0 and the requested glyphs; 2. keep glyph ids (RETAIN_GIDS) and the .notdef
    //    outline so the ids in the page content stay valid; 3. the whole file on any failure.
    hb_subset_input_t* input = hb_subset_input_create_or_fail();
    if (!input) return *r.bytes;
    hb_set_t* glyphs = hb_subset_input_glyph_set(input);
    hb_set_add(glyphs, 0);
    for (std::uint32_t glyph : glyphIds)
        hb_set_add(glyphs, glyph);
    hb_subset_input_set_flags(input, hb_subset_input_get_flags(input) |
                                         HB_SUBSET_FLAGS_RETAIN_GIDS |
                                         HB_SUBSET_FLAGS_NOTDEF_OUTLINE);
    hb_face_t* subsetFace = hb_subset_or_fail(r.face, input);
    hb_subset_input_destroy(input);
    if (!subsetFace) return *r.bytes;
    hb_blob_t* blob = hb_face_reference_blob(subsetFace);
    unsigned length = 0;
    const char* data = hb_blob_get_data(blob, &length);
    std::vector<std::uint8_t> result;
    if (data && length > 0) result.assign(data, data + length);
    hb_blob_destroy(blob);
    hb_face_destroy(subsetFace);
    return result.empty() ? *r.bytes : result;
}

ResolvedFace resolveFace(const HbFontRegistry& registry, std::string_view family, int weight,
                         model::FontStyle style) {
    ResolvedFace resolved;
    resolved.face = registry.match(family, weight, style);
    resolved.line = registry.lineMetrics(family, resolved.face.id);
    resolved.syntheticBold = weight >= 600 && resolved.face.weight < 600;
    resolved.syntheticItalic =
        style == model::FontStyle::Italic && resolved.face.style != model::FontStyle::Italic;
    return resolved;
}

std::vector<std::uint8_t> readFontFile(const std::filesystem::path& path) {
    // The largest shipped file (a CJK family) is about 17 MB; anything far beyond is not a font.
    constexpr std::uintmax_t MAX_FONT_FILE = 64u << 20;
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) throw FontError("Cannot read " + path.string());
    const auto size = static_cast<std::uintmax_t>(in.tellg());
    if (size > MAX_FONT_FILE) throw FontError("Font file too large: " + path.string());
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size)))
        throw FontError("Cannot read " + path.string());
    return bytes;
}

std::vector<std::uint8_t> readBundledFontFile(const std::string& file) {
    return readFontFile(dataDirectory() / "fonts" / file);
}

BundledLoadResult loadShippedFaces(HbFontRegistry& registry) {
    return loadShippedFaces(registry, dataDirectory() / "fonts");
}

BundledLoadResult loadShippedFaces(HbFontRegistry& registry,
                                   const std::filesystem::path& fontsFolder) {
    // 1. Read the index; without a usable one, read every file as before.
    // 2. In table order: a file that is missing fails; a file the index describes at its
    //    present size is registered from the index; any other file is read and registered now.
    const auto readFrom = [&fontsFolder](const std::string& file) {
        return readFontFile(fontsFolder / file);
    };
    std::vector<IndexedFace> index;
    try {
        const std::vector<std::uint8_t> text = readFontFile(fontsFolder / "FACES.tsv");
        index = parseFaceIndex(
            std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
    } catch (const std::exception& e) {
        std::cerr << "[pagora] no usable face index, reading every shipped font: " << e.what()
                  << "\n";
        return loadBundledFonts(registry, readFrom);
    }

    BundledLoadResult result;
    for (const BundledFont& row : bundledFonts()) {
        const std::string file(row.file);
        const std::filesystem::path path = fontsFolder / file;
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(path, error);
        if (error) {
            result.failed.push_back({file, "Cannot read " + path.string()});
            continue;
        }
        std::vector<IndexedFace> faces;
        for (const IndexedFace& face : index)
            if (face.file == file) faces.push_back(face);
        try {
            std::vector<FaceInfo> added;
            if (!faces.empty() && faces.front().size == size)
                added = registry.registerIndexedFile(faces, path, FaceSource::Bundled);
            else
                added = registry.registerFont(readFrom(file), FaceSource::Bundled);
            result.faces.insert(result.faces.end(), added.begin(), added.end());
        } catch (const std::exception& e) {
            result.failed.push_back({file, e.what()});
        }
    }
    return result;
}

BundledLoadResult loadBundledFonts(HbFontRegistry& registry, const FontFetch& fetch) {
    // 1. Fetch every file on a few worker threads (reading is I/O bound; two to four threads
    //    keep the disk busy without crowding the machine).
    // 2. Register the fetched files in table order on this thread.
    const auto rows = bundledFonts();
    struct Fetched {
        std::vector<std::uint8_t> bytes;
        std::string error;
    };
    std::vector<Fetched> fetched(rows.size());
    std::atomic<std::size_t> next{0};
    auto worker = [&] {
        for (std::size_t i = next++; i < rows.size(); i = next++) {
            try {
                fetched[i].bytes = fetch(std::string(rows[i].file));
            } catch (const std::exception& e) {
                fetched[i].error = e.what();
            } catch (...) {
                fetched[i].error = "Unknown error";
            }
        }
    };
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 2u, 4u);
    std::vector<std::jthread> pool;
    for (unsigned t = 0; t < threads; ++t)
        pool.emplace_back(worker);
    pool.clear(); // joins

    BundledLoadResult result;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::string file(rows[i].file);
        if (!fetched[i].error.empty()) {
            result.failed.push_back({file, fetched[i].error});
            continue;
        }
        try {
            auto faces = registry.registerFont(fetched[i].bytes, FaceSource::Bundled);
            result.faces.insert(result.faces.end(), faces.begin(), faces.end());
        } catch (const std::exception& e) {
            result.failed.push_back({file, e.what()});
        }
        fetched[i].bytes = {};
    }
    return result;
}

} // namespace pagora::text
