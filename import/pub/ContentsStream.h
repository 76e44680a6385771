#pragma once
// Reads the document structure stream ("Contents") of a Publisher 2002-and-later file.

#include "import/pub/ImportBudget.h"
#include "import/pub/PubReport.h"
#include "import/pub/PubStructure.h"

namespace pagora::import::pub {

// At most this many entries of the chunk list are read.
inline constexpr std::size_t kMaxChunks = 200000;

// Reads "Contents" into a PubStructure. Never throws on bad input: damage is reported and the
// readable part is returned. The result's data views point into `bytes`, which must outlive it.
// Of the budget only the table cell counter is used.
PubStructure readPubStructure(Bytes bytes, PubReport& report, ImportBudget& budget);

} // namespace pagora::import::pub
