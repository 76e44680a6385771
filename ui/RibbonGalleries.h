#pragma once
// The ribbon's two galleries. Styles: a chip per paragraph style for the first six, each name
// drawn in its style's face, with a menu of all styles; a chip applies its style. Shapes: a
// 28 px tile per shape command, drawn from the preset's geometry, with a menu for the tiles the
// gallery has no room for; a tile runs its command.

#include <functional>
#include <string>
#include <vector>

#include <QToolButton>
#include <QWidget>

#include "core/AppContext.h"
#include "model/ShapeGeometry.h"
#include "ui/Theme.h"

class QMenu;

namespace pagora::ui {

// Draws a shape preset inside a square tile: rectangles (corner radius 4 when rounded),
// ellipses and the diagonal line fill 18 px; regular polygons and stars have radius 9 (a star's
// inner points 9 × its inner ratio) and start at the top; other paths are scaled into 18 px.
void drawShapeTile(QPainter& painter, const QRectF& tile, const model::ShapeGeometry& geometry,
                   const QColor& ink);

// One paragraph style's chip: the name in the style's family, weight, slant and colour at its
// size clamped to 10–15 px; checked when it is the selection's style.
class StyleChip : public QToolButton {
    Q_OBJECT
public:
    explicit StyleChip(QWidget* parent = nullptr);
    void setStyle(const std::string& id, const QString& name, const QFont& font,
                  const QColor& colour);
    const std::string& styleId() const { return styleId_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string styleId_;
    QString name_;
    QFont face_;
    QColor colour_;
};

class StylesGallery : public QWidget {
    Q_OBJECT
public:
    StylesGallery(core::AppContext& context, QWidget* parent = nullptr);
    // Follows the publication's styles and the selection: names and faces, which chip is
    // marked, and whether any applies.
    void refresh();
    const std::vector<StyleChip*>& chips() const { return chips_; }
    QToolButton* menuButton() const { return more_; }
    // Called after a style was applied.
    std::function<void()> onApplied;

private:
    void apply(const std::string& styleId);

    core::AppContext& ctx_;
    std::vector<StyleChip*> chips_;
    QToolButton* more_ = nullptr;
    std::string builtKey_;
};

class ShapesGallery : public QWidget {
    Q_OBJECT
public:
    // `columns` tiles to a row, two rows; the other shapes are in the overflow menu.
    ShapesGallery(core::AppContext& context, const ThemeColors& colors, int columns,
                  QWidget* parent = nullptr);
    // The tile that runs the command, or null.
    QToolButton* tileFor(const std::string& commandId) const;
    QToolButton* menuButton() const { return more_; }
    // Called with the command a tile or menu item chose.
    std::function<void(const std::string& commandId)> onPick;
    // Enabled states follow the commands.
    void refresh();

private:
    core::AppContext& ctx_;
    std::vector<std::pair<QToolButton*, std::string>> tiles_;
    QToolButton* more_ = nullptr;
};

} // namespace pagora::ui
