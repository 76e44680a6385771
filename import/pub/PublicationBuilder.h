#pragma once
// Turning the interchange record into a publication with its assets: every source feature is
// mapped to what the publication can hold, and every loss becomes a report entry. Nothing in the
// record makes the builder fail.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "import/pub/PubDocument.h"
#include "model/Publication.h"

namespace pagora::import::pub {

using AssetBytesMap = std::map<std::string, std::shared_ptr<const std::vector<std::uint8_t>>>;

// An object that sat inline in text, to be moved to where its text lands once laid out.
struct InlineObjectRequest {
    std::vector<std::string> itemIds;
    std::string storyId;
    int para = 0;
    int offset = 0;
    // The paragraph holds nothing but objects.
    bool reserved = false;
    double width = 0, height = 0;
};

struct BuiltPublication {
    model::Publication doc;
    AssetBytesMap assets;
    std::vector<InlineObjectRequest> inlineObjects;
};

// Builds the publication. `fileName` names the publication when the record has no title.
BuiltPublication buildPublication(const PubDocument& record, PubReport& report,
                                  const std::string& fileName);

} // namespace pagora::import::pub
