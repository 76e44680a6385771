#pragma once
// How a paragraph style's name is drawn in the styles panel and the ribbon's styles gallery: the
// style's resolved family, weight, slant, size and colour.

#include <string>

#include <QColor>
#include <QFont>

#include "model/Attributes.h"
#include "model/Publication.h"

namespace pagora::ui {

struct StyleFace {
    model::CharacterAttributes chars; // resolved through the style's chain and the defaults
    QColor colour;
    // The base font with the style's family, weight and slant (its size left as it was).
    QFont font(const QFont& base) const;
};

// The face of the paragraph style with the id.
StyleFace paragraphStyleFace(const model::Publication& publication, const std::string& styleId);

} // namespace pagora::ui
