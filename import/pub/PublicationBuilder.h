#pragma once
// Turning the interchange record into a publication with its assets: every source feature is
// mapped to what the publication can hold, and every loss becomes a report entry. Nothing in the
// record makes the builder fail.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "import/InlineObjectRequest.h"
#include "import/pub/PubDocument.h"
#include "model/Publication.h"

namespace pagora::import::pub {

using AssetBytesMap = std::map<std::string, std::shared_ptr<const std::vector<std::uint8_t>>>;

struct BuiltPublication {
    model::Publication doc;
    AssetBytesMap assets;
    std::vector<InlineObjectRequest> inlineObjects;
};

// Builds the publication. `fileName` names the publication when the record has no title.
BuiltPublication buildPublication(const PubDocument& record, PubReport& report,
                                  const std::string& fileName);

} // namespace pagora::import::pub
