#pragma once
// The drawing layer's picture store: the list of picture entries in the drawing stream, whose
// data lies there or in the delay stream. Only the pictures the publication uses are decoded,
// each delivered as bytes the rest of the program embeds (PNG, JPEG, or SVG for metafiles), and
// all of that work is charged to the import's byte budget.

#include "import/pub/PubDocument.h"
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "import/pub/ImportBudget.h"
#include "import/pub/PubReport.h"

namespace pagora::import::pub {

// One decoded picture, keyed by its 1-based position in the store ("1", "2", …).
struct PubImage {
    std::string id;
    std::string sourceType; // emf, wmf, pict, jpeg, png, dib, tiff or "unknown"
    std::optional<std::string> name;
    std::string mime; // image/png, image/jpeg or image/svg+xml
    std::vector<std::uint8_t> bytes;
    int pixelWidth = 0;
    int pixelHeight = 0;
};

// A metafile (already inflated) to convert to SVG.
struct MetafileInput {
    std::string_view kind; // "emf" or "wmf"
    std::span<const std::uint8_t> data;
    double widthPt = 0; // from the picture header, 0 when unknown
    double heightPt = 0;
    std::optional<std::array<std::int32_t, 4>> bounds; // left, top, right, bottom
};

// What the metafile converter made of one metafile.
struct MetafileSvg {
    std::string svg;                  // UTF-8
    double widthPt = 0, heightPt = 0; // the drawing's size in points
    bool empty = false;               // no element could be converted
    std::vector<std::string> skipped; // names of the record types skipped, in order
};

// Converts a metafile to SVG, or none when it cannot; it keeps its own budget across calls.
using MetafileConverter = std::function<std::optional<MetafileSvg>(const MetafileInput&)>;

// The most bytes the pictures of one file may decode to, before the import's own budget.
inline constexpr std::uint64_t kPictureBytesCap = 536870912;

// Reads the store of `drawingStream` ("Escher/EscherStm"; `delayStream` is
// "Escher/EscherDelayStm" when the file has one) and decodes the pictures whose ids are in
// `wantedIds`. Report entries are added to `report` (one per occurrence); the bytes produced
// are charged to the DecodedBytes counter of `budget`, of which at most kPictureBytesCap are
// used. Metafiles go through `convertMetafile`; without one they are reported as not decoded.
// Never throws for bad input.
std::map<std::string, PubImage>
readPictures(std::span<const std::uint8_t> drawingStream,
             std::optional<std::span<const std::uint8_t>> delayStream, PubReport& report,
             const std::set<std::string>& wantedIds, ImportBudget& budget,
             const MetafileConverter& convertMetafile = {});

// The picture store as the importer's picture reader: the request's streams read by readPictures
// within the request's byte budget (metafiles through the converter when one is given).
PictureReader pictureStoreReader(MetafileConverter convertMetafile = {});

} // namespace pagora::import::pub
