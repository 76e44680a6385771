#pragma once
// The ".pdtp" publication file: a ZIP container with "mimetype", "document.json" and one
// "assets/<id>" entry per asset with bytes.

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/AssetStore.h"
#include "import/ImportReport.h"
#include "model/Json.h"
#include "model/Publication.h"

namespace pagora::core {

inline constexpr const char* kPublicationMimeType = "application/vnd.pagora.dtp";
inline constexpr const char* kPublicationExtension = "pdtp";
inline constexpr std::uint64_t kMaxUncompressedBytes = 1073741824; // 1 GiB per file read

// Raised by the reader with one of the messages shown inside "Could not open “{name}”: {error}".
class PublicationFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct PublicationReadResult {
    model::Publication publication;
    AssetStore assets;
    std::vector<std::string> warnings;
    // Set when the file was imported from a foreign format.
    std::optional<import::ImportReport> importReport;
};

struct NormalizedPublication {
    model::Publication publication;
    std::vector<std::string> warnings;
};

// The container's bytes: "mimetype" stored, "document.json" deflated (level 6), then each asset
// with bytes in the order of the publication's asset table, stored for JPEG and deflated otherwise.
Bytes writePublicationFile(const model::Publication& publication, const AssetStore& assets);

struct PublicationReadOptions {
    std::uint64_t maxUncompressedBytes = kMaxUncompressedBytes;
};

// Reads a container. The size limit is checked from the ZIP directory before anything is
// inflated, and no entry is inflated past its declared size.
PublicationReadResult readPublicationFile(std::span<const std::uint8_t> bytes,
                                          const PublicationReadOptions& options = {});

// Checks and repairs a parsed document and reads it; counts repaired values into a warning.
NormalizedPublication normalizePublication(const model::Json& document);

} // namespace pagora::core
