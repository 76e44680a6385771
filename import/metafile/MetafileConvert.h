#pragma once
// Converting Windows metafiles (EMF, WMF with or without the placeable header) to SVG by playing
// their records against a simulated device context. Records that cannot be expressed are counted
// and named; the drawing is still produced. Every record, point, element and output byte counts
// against fixed limits, and optionally against a budget shared by all metafiles of one file.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace pagora::metafile {

// A conversion that cannot go on; the message is the one shown to people.
class MetafileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Limits of one metafile.
inline constexpr std::uint64_t kMaxRecords = 2000000;
inline constexpr std::uint64_t kMaxElements = 200000;
inline constexpr std::uint64_t kMaxPoints = 4000000;
inline constexpr std::uint64_t kMaxSvgBytes = 67108864;
inline constexpr int kMaxSavedContexts = 1024;
inline constexpr std::uint32_t kMaxObjects = 65535;

// What all metafiles of one file may produce together: four times one metafile's limits.
struct MetafileBudget {
    std::uint64_t elements = 0, points = 0, svgBytes = 0;
    static constexpr std::uint64_t kElements = 4 * kMaxElements;
    static constexpr std::uint64_t kPoints = 4 * kMaxPoints;
    static constexpr std::uint64_t kSvgBytes = 4 * kMaxSvgBytes;
};

struct MetafileOptions {
    MetafileBudget* budget = nullptr;
    // WMF only: the picture size and bounds a container states (0 and none when unknown).
    double widthPt = 0, heightPt = 0;
    std::optional<std::array<std::int32_t, 4>> bounds; // left, top, right, bottom
};

struct MetafileResult {
    std::string svg;
    double widthPt = 0, heightPt = 0;
    std::uint64_t elements = 0;
    std::uint64_t records = 0;
    std::uint64_t unsupported = 0;
    std::vector<std::string> unsupportedTypes; // first-seen order
};

// At least 88 bytes, record type 1 at byte 0 and " EMF" at byte 40.
bool isEmf(std::span<const std::uint8_t> bytes);
// At least 18 bytes and the placeable key, or a standard header of type 1 or 2, size 9 words and
// version 0x0100 or 0x0300.
bool isWmf(std::span<const std::uint8_t> bytes);

// Throw MetafileError with "Not an Enhanced Metafile." / "Not a Windows Metafile." or a limit's
// message.
MetafileResult convertEmf(std::span<const std::uint8_t> bytes, const MetafileOptions& options = {});
MetafileResult convertWmf(std::span<const std::uint8_t> bytes, const MetafileOptions& options = {});

} // namespace pagora::metafile
