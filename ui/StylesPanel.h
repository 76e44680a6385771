#pragma once
// The Styles tab: paragraph styles (each name drawn in its own face and colour, its size, edit and
// delete) and character styles ("Default" removes the character style), each section with "New
// from selection". The Swatches tab: the publication's swatches with a chip that edits, the name
// and value that apply, and delete, then the colour schemes.

#include <string>

#include <QWidget>

#include "core/AppContext.h"

class QVBoxLayout;

namespace pagora::ui {

class StylesPanel : public QWidget {
    Q_OBJECT
public:
    explicit StylesPanel(core::AppContext& context, QWidget* parent = nullptr);
    void refresh();

private:
    void rebuild();
    void newParagraphStyle();
    void newCharacterStyle();

    core::AppContext& ctx_;
    QVBoxLayout* column_ = nullptr;
    std::string builtKey_;
};

class SwatchesPanel : public QWidget {
    Q_OBJECT
public:
    explicit SwatchesPanel(core::AppContext& context, QWidget* parent = nullptr);
    void refresh();
    // "Apply to selection": text colour while text is edited or only text frames are selected,
    // else the solid fill of the selected items.
    void applyColor(const model::Color& color);

private:
    void rebuild();

    core::AppContext& ctx_;
    QVBoxLayout* column_ = nullptr;
    std::string builtKey_;
};

} // namespace pagora::ui
