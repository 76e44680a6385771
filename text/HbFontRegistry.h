#pragma once
// The font registry: every face the program can draw with (shipped, installed or embedded in a
// publication), the answers layout needs about them, and the caches behind those answers.
// It lives on the interface thread and takes no locks.

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "text/FaceIndex.h"
#include "text/FaceInfo.h"
#include "text/OfficeFontTable.h"

struct hb_blob_t;
struct hb_face_t;
struct hb_font_t;

namespace pagora::model {
struct Publication;
}

namespace pagora::text {

using FontBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// Why a requested family is drawn with another one.
enum class SubstitutionReason { Equivalent, Generic, Default };

// "equivalent", "generic" or "default".
const char* substitutionReasonName(SubstitutionReason reason);

// A family that is not registered and the family used in its place.
struct FamilySubstitution {
    std::string requested;
    std::string family;
    SubstitutionReason reason = SubstitutionReason::Default;
    GenericClass generic = GenericClass::SansSerif;
    bool originalMetrics = false; // the requested family's line metric ratios are known
    int chars = 0;                // characters set in the requested family (document report)
    bool operator==(const FamilySubstitution&) const = default;
};

// The substitution decision for `family`: none when `isRegistered(family)`, else the first
// registered table substitute (equivalent), else the generic class's shipped family when
// registered (generic), else `defaultFamily` (default, even when that is not registered).
std::optional<FamilySubstitution>
decideSubstitution(std::string_view family,
                   const std::function<bool(std::string_view)>& isRegistered,
                   std::string_view defaultFamily);

// A face chosen for a request, with the line metrics to set it with.
struct ResolvedFace {
    FaceInfo face;
    LineMetrics line;
    bool syntheticBold = false;   // weight >= 600 asked, face lighter than 600
    bool syntheticItalic = false; // italic asked, face upright
};

// A font file whose faces were registered from the face index and whose bytes are read the first
// time one of its faces is used.
struct LazyFontFile;

// The registry's entry for one face. The HarfBuzz objects are owned by the record. A face
// registered from the face index starts without bytes, HarfBuzz objects and feature tags; the
// registry fills them in (once, thread-safely) before it hands the record out. The glyph caches
// are filled by whichever thread asks first: paragraphs are prepared on two threads at once.
struct FaceRecord {
    FaceInfo info;
    mutable FontBytes bytes; // the whole file, shared by all faces of a collection
    int faceIndex = 0;
    mutable hb_face_t* face = nullptr;
    mutable hb_font_t* font = nullptr; // at the face's own scale: positions come back in font units
    mutable std::set<std::string> features; // OpenType feature tags of GSUB and GPOS
    mutable std::mutex glyphMutex;          // guards cmap and paths
    mutable std::unordered_map<char32_t, std::uint32_t> cmap;
    // Whether each of the first 256 code points has a glyph: 0 not known yet, 1 yes, 2 no.
    // Latin text asks about these for every character, so they are read without a lock.
    mutable std::array<std::atomic<std::uint8_t>, 256> latinGlyphs{};
    mutable std::unordered_map<std::uint32_t, std::string> paths;
    // Set for a face registered from the index: its file and the code points it draws.
    std::shared_ptr<LazyFontFile> lazy;
    CodePointRanges coverage;
    mutable std::once_flag loaded;
    mutable std::atomic<bool> read{false}; // set once a lazy face's file has been read

    FaceRecord() = default;
    FaceRecord(const FaceRecord&) = delete;
    FaceRecord& operator=(const FaceRecord&) = delete;
    ~FaceRecord();
};

enum class Subsetting { Enabled, Disabled };

struct FontRegistryOptions {
    std::string defaultFamily = "Noto Sans";
    Subsetting subsetting = Subsetting::Enabled;
};

class HbFontRegistry {
public:
    explicit HbFontRegistry(FontRegistryOptions options = {});
    HbFontRegistry(const HbFontRegistry&) = delete;
    HbFontRegistry& operator=(const HbFontRegistry&) = delete;
    ~HbFontRegistry();

    // Registers every face of a font file or collection and returns one FaceInfo per face. A
    // face already registered (same PostScript name and family) is not added again; its
    // FaceInfo is returned. Throws FontError for a file that is not a usable font; faces added
    // before the failing one stay. Every call clears the fallback, substitution and line metric
    // caches and increments version().
    std::vector<FaceInfo> registerFont(std::span<const std::uint8_t> bytes,
                                       FaceSource source = FaceSource::Document);

    // Registers the faces of one file from the face index without reading it; the file is read
    // from `path` the first time a face of it is shaped, measured, drawn or embedded. Faces are
    // matched, resolved and tested for glyphs (through their coverage) exactly as if the file
    // had been read; same rules for repeated faces and ids as registerFont. A file that turns
    // out unreadable later leaves its faces without glyphs (logged once).
    std::vector<FaceInfo> registerIndexedFile(std::span<const IndexedFace> faces,
                                              std::filesystem::path path, FaceSource source);

    // All faces in registration order.
    std::vector<FaceInfo> faces() const;
    // Display family names in the order each was first registered.
    std::vector<std::string> families() const { return familyOrder_; }
    // Case-insensitive; a face's legacy family name (FaceInfo::legacyFamily) counts too.
    bool hasFamily(std::string_view family) const;
    // False when no face is registered; layout then treats the engine as unavailable.
    bool hasFaces() const { return !records_.empty(); }
    // The face's record with its file read and HarfBuzz objects made. Throws FontError
    // "Unknown font id {id}".
    const FaceRecord& record(std::string_view faceId) const;
    // The face's description; never reads its file. Throws like record.
    const FaceInfo& info(std::string_view faceId) const;
    // How many faces have had their file read so far (shipped faces are read on first use).
    std::size_t loadedFaceCount() const;
    // The whole file of a face (also for a face of a collection).
    FontBytes getBytes(std::string_view faceId) const { return record(faceId).bytes; }

    // Which family stands in for an unregistered one; none for a registered family. Cached.
    std::optional<FamilySubstitution> substitution(std::string_view family) const;
    // Line metrics, as ratios of the em, for text asking for `requestedFamily` set in a face.
    // Cached.
    LineMetrics lineMetrics(std::string_view requestedFamily, std::string_view faceId) const;
    // The best face for a request; never fails while any face is registered, otherwise throws
    // FontError "FontRegistry has no fonts registered".
    const FaceInfo& match(std::string_view family, int weight, model::FontStyle style) const;

    // The nominal glyph of a code point, 0 when the face has none. Cached per face.
    std::uint32_t glyphFor(std::string_view faceId, char32_t codePoint) const;
    // Whether the face draws a code point; answered from the face index's coverage while the
    // face's file has not been read.
    bool hasGlyph(std::string_view faceId, char32_t codePoint) const;
    // Whether the face draws every code point of `text` for which `exempt` (when given) is false.
    // Itemization asks this for every cluster, so the face is looked up once per call.
    bool hasGlyphs(std::string_view faceId, std::u16string_view text,
                   bool (*exempt)(char32_t) = nullptr) const;
    // A face that draws a code point the chosen face lacks, or none. Cached.
    std::optional<FaceInfo> fallbackFor(char32_t codePoint, int weight, model::FontStyle style,
                                        std::string_view language) const;
    // The glyph outline in font units, y up, as "M x,y L x,y Q … C … Z" without blanks between
    // commands (for example "M10,0L10,700Z"). Empty for a glyph without outline. Cached per face.
    const std::string& glyphPath(std::string_view faceId, std::uint32_t glyphId) const;
    // A subset of the face's file keeping the glyph ids (glyph 0 is always kept), or the whole
    // file when subsetting is disabled or fails.
    std::vector<std::uint8_t> subset(std::string_view faceId,
                                     std::span<const std::uint32_t> glyphIds) const;
    bool canSubset() const { return subsetting_ == Subsetting::Enabled; }

    const std::string& defaultFamily() const { return defaultFamily_; }
    // Incremented by every registration; layout caches key on it.
    int version() const { return version_; }

private:
    struct FallbackKey {
        char32_t codePoint;
        int weight;
        model::FontStyle style;
        std::string language;
        auto operator<=>(const FallbackKey&) const = default;
    };

    const std::vector<const FaceRecord*>* familyFaces(std::string_view family) const;
    const FaceRecord* findRecord(std::string_view faceId) const;
    // The record of a registered face, not necessarily read yet; throws for an unknown id.
    const FaceRecord& knownRecord(std::string_view faceId) const;
    // Clears the caches that depend on the set of faces when a registration ends, also when it
    // ends by an exception after some faces were added.
    struct CacheReset {
        HbFontRegistry& registry;
        ~CacheReset() { registry.clearDependentCaches(); }
    };
    const FaceRecord& loaded(const FaceRecord& record) const;
    bool recordHasGlyph(const FaceRecord& record, char32_t codePoint) const;
    std::uint32_t recordGlyph(const FaceRecord& record, char32_t codePoint) const;
    // Adds a face unless an identical one (same PostScript name and family) is registered;
    // returns the FaceInfo registered or found.
    FaceInfo addFace(FaceInfo info, FaceSource source,
                     const std::function<void(FaceRecord&)>& fill);
    void clearDependentCaches();

    std::string defaultFamily_;
    Subsetting subsetting_;
    std::vector<std::unique_ptr<FaceRecord>> records_;
    // Looked up per character during itemization: found by string_view without a copy.
    struct IdHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view id) const noexcept {
            return std::hash<std::string_view>{}(id);
        }
    };
    std::unordered_map<std::string, const FaceRecord*, IdHash, std::equal_to<>> byId_;
    std::unordered_map<std::string, std::vector<const FaceRecord*>> byFamily_;
    // Legacy family names (name id 1) that differ from every typographic family.
    std::unordered_map<std::string, std::vector<const FaceRecord*>> byLegacyFamily_;
    std::vector<std::string> familyOrder_;
    int version_ = 0;

    // The answers below are computed outside the lock (computing one may ask for another) and
    // stored under it; two threads computing the same answer store equal values.
    mutable std::mutex cacheMutex_;
    mutable std::map<FallbackKey, std::optional<FaceInfo>> fallbackCache_;
    mutable std::unordered_map<std::string, std::optional<FamilySubstitution>> substitutionCache_;
    mutable std::unordered_map<std::string, LineMetrics> lineMetricsCache_;
};

// The face, line metrics and synthetic styles for a request (see HbFontRegistry::match and
// lineMetrics).
ResolvedFace resolveFace(const HbFontRegistry& registry, std::string_view family, int weight,
                         model::FontStyle style);

// Reads one shipped font file by name; throws on failure.
using FontFetch = std::function<std::vector<std::uint8_t>(const std::string& file)>;

struct BundledLoadFailure {
    std::string file;
    std::string error;
};

struct BundledLoadResult {
    std::vector<FaceInfo> faces;
    std::vector<BundledLoadFailure> failed;
};

// Fetches every shipped file (a few at a time on worker threads; `fetch` must be safe to call
// concurrently), then registers the fetched ones in table order with source bundled on the
// calling thread. A failed fetch or registration is recorded and does not stop the others.
BundledLoadResult loadBundledFonts(HbFontRegistry& registry, const FontFetch& fetch);

// Registers every shipped face in table order from the face index ("FACES.tsv" in `fontsFolder`)
// without reading the font files: start-up costs one small file read and a directory check per
// file. A file missing from the folder is recorded in `failed`; a file the index does not
// describe, or whose size differs from the index, is read and registered at once; without a
// usable index every file is read (as loadBundledFonts does), and the reason is logged.
BundledLoadResult loadShippedFaces(HbFontRegistry& registry,
                                   const std::filesystem::path& fontsFolder);
// The same for the data folder's "fonts" directory.
BundledLoadResult loadShippedFaces(HbFontRegistry& registry);

// Reads a shipped font file from the data folder's "fonts" directory.
std::vector<std::uint8_t> readBundledFontFile(const std::string& file);
// Reads a font file, refusing anything larger than a font could reasonably be (64 MiB).
std::vector<std::uint8_t> readFontFile(const std::filesystem::path& path);

// The families a publication's text uses but the registry lacks, with the family used instead
// and the number of characters concerned; most characters first, then by requested name in
// collation order.
std::vector<FamilySubstitution> fontSubstitutions(const model::Publication& publication,
                                                  const HbFontRegistry& registry);

} // namespace pagora::text
