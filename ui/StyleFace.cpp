/*
 * Works out how a paragraph style looks by resolving a blank paragraph that carries only the
 * style's id. It then turns the resolved colour into a QColor through the swatches, and the
 * family, weight and slant into a QFont.
 */
#include "ui/StyleFace.h"

#include <algorithm>

#include "model/ColorResolution.h"
#include "model/Styles.h"

namespace pagora::ui {

QFont StyleFace::font(const QFont& base) const {
    QFont face = base;
    face.setFamily(QString::fromStdString(chars.fontFamily));
    // Clamped to 100–900, the weight range QFont takes.
    face.setWeight(QFont::Weight(std::clamp(chars.fontWeight, 100, 900)));
    face.setItalic(chars.fontStyle == model::FontStyle::Italic);
    return face;
}

StyleFace paragraphStyleFace(const model::Publication& publication, const std::string& styleId) {
    model::Paragraph probe;
    probe.styleId = styleId;
    StyleFace face{model::resolveParagraphChar(publication, probe), {}};
    const model::Rgba colour = model::toRgba(face.chars.color, publication.swatches);
    face.colour = QColor::fromRgbF(float(colour.r), float(colour.g), float(colour.b));
    return face;
}

} // namespace pagora::ui
