#pragma once
// The figures the Publication Properties dialog shows. Plain C++.

#include <cstddef>

#include "model/Publication.h"

namespace pagora::ui {

struct PublicationStatistics {
    std::size_t pages = 0;
    // Runs of letters and digits (with the marks that join them) in the text of every story,
    // stories joined by spaces and paragraphs by line breaks.
    std::size_t words = 0;
    // The length of that text in UTF-16 code units.
    std::size_t characters = 0;
    // Pictures and embedded fonts: the publication's assets.
    std::size_t assets = 0;
};

PublicationStatistics publicationStatistics(const model::Publication& publication);

} // namespace pagora::ui
