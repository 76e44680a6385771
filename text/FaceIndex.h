#pragma once
// The index of the shipped faces: what the registry needs to know about each face (its FaceInfo
// and which code points it draws) without reading the font files. It is kept in the fonts
// folder as "FACES.tsv", one line per face, and checked against the fonts themselves by the
// test suite, so the registry can start from it and read a file only when a face is first used.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "text/FaceInfo.h"

struct hb_face_t;

namespace pagora::text {

// Sorted, disjoint, inclusive ranges of code points.
using CodePointRanges = std::vector<std::pair<char32_t, char32_t>>;

// Whether a code point lies in one of the ranges (binary search).
bool covers(const CodePointRanges& ranges, char32_t codePoint);

// One face of a font file as the index records it.
struct IndexedFace {
    std::string file;         // file name inside the fonts folder
    std::uint64_t size = 0;   // the file's size in bytes, to notice a file that changed
    FaceInfo info;            // as the sniffer reads it; `id` empty, `source` at its default
    CodePointRanges coverage; // the code points that have a nominal glyph other than 0
    bool operator==(const IndexedFace&) const = default;
};

// The code points of a HarfBuzz face that map to a glyph other than 0.
CodePointRanges faceCoverage(hb_face_t* face);

// Every face of one font file, described as the index records it. Throws FontError like the
// registry does for a file that is not a usable font.
std::vector<IndexedFace> describeFontFile(std::span<const std::uint8_t> bytes, std::string file);

// The index text: a header line and one tab-separated line per face.
std::string formatFaceIndex(const std::vector<IndexedFace>& faces);

// Reads an index text. Throws FontError naming the line for anything malformed; at most
// 10,000 faces and 1,000,000 coverage ranges in all are accepted.
std::vector<IndexedFace> parseFaceIndex(std::string_view text);

} // namespace pagora::text
