#pragma once
// The parts of a DOCX package a text import reads: the XML and relationship parts under "word/",
// each inflated no further than the size its ZIP entry declares and parsed as it is inflated.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "import/text/XmlTree.h"

namespace pagora::import::text {

// A part's inflated size at most, and all parts read together at most.
inline constexpr std::uint64_t kMaxDocxPartBytes = 209715200;
inline constexpr std::uint64_t kMaxDocxTotalBytes = 419430400;

struct DocxPackage {
    // Parsed parts by entry name ("word/document.xml").
    std::map<std::string, std::unique_ptr<XmlDocument>> parts;
};

struct DocxPackageResult {
    std::optional<DocxPackage> package;
    // Why there is no package: not a ZIP, damaged, or too large.
    std::string error;
};

// Opens the ZIP and parses every entry under "word/" ending in ".xml" or ".rels". An entry that
// inflates to more or fewer bytes than it declares counts as damage.
DocxPackageResult readDocxPackage(std::span<const std::uint8_t> bytes);

} // namespace pagora::import::text
