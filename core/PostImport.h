#pragma once
// What an import report learns once the imported publication is laid out: the fonts that were
// substituted and the stories whose text does not fit its boxes.

#include "import/ImportReport.h"
#include "model/Publication.h"
#include "text/HbFontRegistry.h"
#include "text/LayoutResult.h"

namespace pagora::core {

// Adds "font.substituted.{family}" for every substitution that sets at least one character and
// sorts the entries again.
void addFontEntries(import::ImportReport& report, const model::Publication& publication,
                    const text::HbFontRegistry& registry);

// Adds "font.substituted.{family}" for every substitution that sets at least one character and
// "text.overflow" for the overflowing stories (on the pages of their last boxes), then sorts
// the entries again.
void addLayoutEntries(import::ImportReport& report, const model::Publication& publication,
                      const text::HbFontRegistry& registry, const text::LayoutResult& layout);

} // namespace pagora::core
