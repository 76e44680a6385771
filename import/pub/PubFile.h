#pragma once
// Opening a Publisher file: the compound file, the version check and the two required streams,
// with the document structure read. This is where a file is refused as not a Publisher file,
// too old or damaged.

#include <cstdint>
#include <string>
#include <vector>

#include "import/pub/CompoundFile.h"
#include "import/pub/ContentsStream.h"
#include "import/pub/ImportBudget.h"
#include "import/pub/PubFormatError.h"
#include "import/pub/PubReport.h"
#include "import/pub/PubStructure.h"

namespace pagora::import::pub {

inline constexpr const char* kContentsStream = "Contents";
inline constexpr const char* kTextStream = "Quill/QuillSub/CONTENTS";
inline constexpr const char* kEscherStream = "Escher/EscherStm";
inline constexpr const char* kEscherDelayStream = "Escher/EscherDelayStm";
inline constexpr const char* kSummaryStream = "\x05SummaryInformation";

// An opened Publisher file. The structure's views point into `contents`; the container
// addresses the caller's bytes, which must outlive it.
struct PubFile {
    CompoundFile container;
    std::vector<std::uint8_t> contents;
    std::vector<std::uint8_t> text;
    PubStructure structure;
};

// Opens the container, checks the version and reads "Contents" and the text stream. Throws
// PubFormatError with the message people see when the file cannot be imported at all; what is
// merely damaged goes to the report.
PubFile openPubFile(Bytes bytes, PubReport& report, ImportBudget& budget);

} // namespace pagora::import::pub
