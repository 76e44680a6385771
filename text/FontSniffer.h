#pragma once
// Reading just enough of an OpenType or TrueType file (or collection) to describe its faces.
// Every count and offset is checked against the file size once, where the bytes enter; the
// HarfBuzz face made afterwards reads the same validated file.

#include <cstdint>
#include <span>
#include <vector>

#include "text/FaceInfo.h"

namespace pagora::text {

// Where each face's table directory starts. Throws FontError for a file shorter than 12 bytes, a
// WOFF/WOFF2 file, an unknown signature, or a collection whose face count or face offsets do not
// fit the file.
std::vector<std::uint32_t> locateFaces(std::span<const std::uint8_t> file);

// Describes the face whose table directory starts at `directoryOffset` (one of locateFaces'
// results); `faceIndex` is its index in the file. `id` is left empty and `source` at its default.
// Throws FontError when the directory or a table lies outside the file, or head or hhea is
// missing or too short.
FaceInfo readFace(std::span<const std::uint8_t> file, std::uint32_t directoryOffset, int faceIndex);

// Every face of the file, in file order; throws FontError as the two functions above.
std::vector<FaceInfo> sniffFont(std::span<const std::uint8_t> file);

} // namespace pagora::text
