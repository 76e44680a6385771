#pragma once
// The summary property set stream ("\x05SummaryInformation") of a compound file: title,
// author, dates and the like.

#include <cstdint>
#include <map>
#include <string>
#include <variant>

#include "import/pub/LittleEndian.h"

namespace pagora::import::pub {

// Property ids the importer uses.
enum SummaryProperty : std::uint32_t {
    kSummaryTitle = 2,
    kSummarySubject = 3,
    kSummaryAuthor = 4,
    kSummaryKeywords = 5,
    kSummaryCreated = 12,
    kSummaryLastSaved = 13,
};

// A date, as milliseconds since 1970-01-01 UTC.
struct SummaryDate {
    std::int64_t millisecondsSince1970 = 0;
    friend bool operator==(const SummaryDate&, const SummaryDate&) = default;
};

using SummaryValue = std::variant<std::string, SummaryDate>;

// The text (UTF-8) and date properties of the first section. An empty map when the bytes are
// not a property set; damaged parts are skipped, never read outside the buffer.
std::map<std::uint32_t, SummaryValue> readSummaryInformation(Bytes bytes);

} // namespace pagora::import::pub
