/*
 * Adapts the EMF and WMF converters to the Publisher picture store: the returned callable runs
 * convertEmf when the input kind is "emf" and convertWmf for any other kind, then copies the SVG,
 * size, emptiness and skipped record types into the store's result. A MetafileError yields no
 * result instead of propagating.
 */
#include "import/metafile/PubMetafiles.h"

#include <memory>

#include "import/metafile/MetafileConvert.h"

namespace pagora::metafile {

import::pub::MetafileConverter publisherMetafileConverter(){
    // The shared_ptr keeps one budget alive in every copy of the callable, so each metafile
    // converted through it draws on the same budget.
    auto budget = std::make_shared<MetafileBudget>();
return
    [budget](const import::pub::MetafileInput& input) -> std::optional<import::pub::MetafileSvg> {
        MetafileOptions options;
        options.budget = budget.get();
        options.widthPt = input.widthPt;
        options.heightPt = input.heightPt;
        options.bounds = input.bounds;
        try {
            const MetafileResult result = input.kind == "emf" ? convertEmf(input.data, options)
                                                              : convertWmf(input.data, options);
            import::pub::MetafileSvg out;
            out.svg = result.svg;
            out.widthPt = result.widthPt;
            out.heightPt = result.heightPt;
            out.empty = result.elements == 0;
            out.skipped = result.unsupportedTypes;
            return out;
        } catch (const MetafileError&) {
            return std::nullopt;
        }
    };
} // namespace pagora::metafile

} // namespace pagora::metafile
