/*
 * Builds the ribbon's two galleries: paragraph-style chips and shape tiles. StylesGallery shows
 * the publication's first six paragraph styles as chips painted in each style's own font and
 * colour. Its "▾" menu is rebuilt on every opening to list all styles, and either path applies a
 * style only while text is targeted, then calls onApplied. ShapesGallery collects the registry's
 * "insert/shapes" commands, shows at most two rows of tiles with icons drawn from shape presets,
 * lists every such command in its menu, and reports a choice through onPick. Both refresh methods
 * re-read the editor or registry to update enabled and checked states.
 */
#include "ui/RibbonGalleries.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <QGridLayout>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>

#include "core/Commands.h"
#include "core/ShapePresets.h"
#include "ui/StyleFace.h"

namespace pagora::ui {

namespace {

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

// The chips show at most this many styles; the menu lists them all.
constexpr std::size_t kChipCount = 6;
// Side of each square shape tile in logical pixels; the icon is drawn inside it with a 2-pixel
// margin each side.
constexpr int kTileSize = 28;
// Command ids starting with this prefix have the rest of the id looked up as a shape preset name.
const char* const kShapePrefix = "insert.shape.";

// M and L read two values, Q four and C six; any other op, including Z or an unknown letter,
// closes the current subpath.
QPainterPath toPainterPath(const model::Path& commands) {
    QPainterPath path;
    for (const model::PathCommand& c : commands) {
        switch (c.op) {
        case 'M':
            path.moveTo(c.v[0], c.v[1]);
            break;
        case 'L':
            path.lineTo(c.v[0], c.v[1]);
            break;
        case 'Q':
            path.quadTo(c.v[0], c.v[1], c.v[2], c.v[3]);
            break;
        case 'C':
            path.cubicTo(c.v[0], c.v[1], c.v[2], c.v[3], c.v[4], c.v[5]);
            break;
        default:
            path.closeSubpath();
        }
    }
    return path;
}

// The corners of a regular polygon or star around the origin, the first at the top.
QPainterPath radialPath(int corners, double outer, double inner) {
    QPainterPath path;
    // With an inner radius the vertices alternate outer and inner, so a five-point star has ten
    // corners.
    const int count = inner > 0 ? corners * 2 : corners;
    for (int k = 0; k < count; ++k) {
        const double r = inner > 0 && k % 2 ? inner : outer;
        // Starts at -π/2, which is the top because Qt's y axis grows downward, and steps evenly;
        // for four corners the points are top, right, bottom and left.
        const double angle = -std::numbers::pi / 2 + 2 * std::numbers::pi * k / count;
        const QPointF point(r * std::cos(angle), r * std::sin(angle));
        // The first point opens the path and each later one adds an edge.
        k ? path.lineTo(point) : path.moveTo(point);
    }
    path.closeSubpath();
    return path;
}

QIcon tileIcon(const model::ShapeGeometry& geometry, const QColor& ink) {
    // Drawn at twice the size so the tile stays sharp on high-density screens.
    QPixmap pixmap(kTileSize * 2, kTileSize * 2);
    // With ratio 2 the 56-pixel pixmap paints in 28-unit logical coordinates, matching the tile
    // rectangle below.
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    drawShapeTile(painter, QRectF(0, 0, kTileSize, kTileSize), geometry, ink);
    painter.end();
    return QIcon(pixmap);
}

} // namespace

void drawShapeTile(QPainter& painter, const QRectF& tile, const model::ShapeGeometry& geometry,
                   const QColor& ink) {
    // Every shape fits an 18-unit box centred in the tile; radius is half of span, so polygons and
    // stars match the other shapes' size.
    constexpr double span = 18;
    constexpr double radius = 9;
    QPainterPath path;
    switch (geometry.kind) {
    case model::ShapeKind::Rect: {
        // Any positive corner radius draws the same 4-unit rounding; the preset's own radius only
        // switches it on.
        const double corner = geometry.cornerRadius > 0 ? 4 : 0;
        path.addRoundedRect(QRectF(-span / 2, -span / 2, span, span), corner, corner);
        break;
    }
    case model::ShapeKind::Ellipse:
        path.addEllipse(QPointF(0, 0), span / 2, span / 2);
        break;
    case model::ShapeKind::Line:
        path.moveTo(-span / 2, span / 2);
        path.lineTo(span / 2, -span / 2);
        break;
    case model::ShapeKind::Polygon:
        // The side count is rounded and held at three or more, so a value of 2.4 still draws a
        // triangle.
        path = radialPath(std::max(3, int(std::lround(geometry.sides))), radius, 0);
        break;
    case model::ShapeKind::Star:
        path = radialPath(std::max(3, int(std::lround(geometry.points))), radius,
                          radius * std::clamp(geometry.innerRatio, 0.05, 1.0));
        break;
    case model::ShapeKind::Path: {
        // A zero or negative view box side counts as 1, which keeps the scale division finite.
        const double w = geometry.viewBox.width > 0 ? geometry.viewBox.width : 1;
        const double h = geometry.viewBox.height > 0 ? geometry.viewBox.height : 1;
        // The longer side is scaled to span: a 100×50 view box gives scale 0.18, an 18×9 path,
        // then a shift of −9, −4.5 to centre it.
        const double scale = span / std::max(w, h);
        path = toPainterPath(model::shapePath(geometry, w * scale, h * scale));
        path.translate(-w * scale / 2, -h * scale / 2);
        break;
    }
    }
    // Saving and restoring keeps the caller's pen, brush and transform as they were.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(tile.center());
    QColor fill = ink;
    fill.setAlphaF(0.15f);
    // Lines are only stroked; closed shapes get a fill of the ink at 15% opacity under a 1.3-unit
    // round-capped outline.
    painter.setBrush(geometry.kind == model::ShapeKind::Line ? QBrush(Qt::NoBrush) : QBrush(fill));
    painter.setPen(QPen(ink, 1.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(path);
    painter.restore();
}

// ---- Styles

StyleChip::StyleChip(QWidget* parent) : QToolButton(parent) {
    setCheckable(true);
    setFocusPolicy(Qt::NoFocus);
    setAutoRaise(true);
    // Fixes the chip at the 86×22 size hint so chips with long names stay the same width.
    setFixedSize(sizeHint());
}

QSize StyleChip::sizeHint() const {
    return {86, 22};
}

void StyleChip::setStyle(const std::string& id, const QString& name, const QFont& font,
                         const QColor& colour) {
    styleId_ = id;
    name_ = name;
    face_ = font;
    colour_ = colour;
    setAccessibleName(name);
    setToolTip(name);
    update();
}

void StyleChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& p = palette();
    // The chip is a piece of page, so every style's colour reads as it does on paper.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    // A checked chip gets a 2-pixel highlight border; otherwise a thin mid-tone one.
    painter.setPen(isChecked() ? QPen(p.color(QPalette::Highlight), 2)
                               : QPen(p.color(QPalette::Mid), 1));
    // The background is white or a light hover tint whatever the theme, as on paper.
    painter.setBrush(underMouse() && isEnabled() ? QColor(0xf1, 0xf3, 0xf9) : QColor(Qt::white));
    painter.drawRoundedRect(box, 4, 4);
    painter.setFont(face_);
    QColor ink = colour_;
    // Disabled chips keep the style's colour but at 40% opacity.
    if (!isEnabled()) ink.setAlphaF(0.4f);
    painter.setPen(ink);
    const QRect text = rect().adjusted(6, 0, -6, 0);
    // Names too long for the space inside the 6-pixel margins are cut with an ellipsis on the
    // right.
    painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetrics(face_).elidedText(name_, Qt::ElideRight, text.width()));
}

StylesGallery::StylesGallery(core::AppContext& context, QWidget* parent)
    : QWidget(parent), ctx_(context) {
    setObjectName(QStringLiteral("stylesGallery"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(2);
    // Three rows of two, filled column by column.
    for (std::size_t i = 0; i < kChipCount; ++i) {
        auto* chip = new StyleChip(this);
        chip->setAccessibleName(QStringLiteral("Paragraph style"));
        // The chip applies whatever style id refresh last gave it.
        connect(chip, &QToolButton::clicked, this, [this, chip] { apply(chip->styleId()); });
        // Row i % 3 and column i / 3: chips 0–2 fill the first column and 3–5 the second.
        grid->addWidget(chip, int(i % 3), int(i / 3));
        chips_.push_back(chip);
    }
    more_ = new QToolButton(this);
    more_->setObjectName(QStringLiteral("menu:styles"));
    more_->setText(QStringLiteral("▾"));
    more_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    more_->setAccessibleName(q(ctx_.messages.message("group.styles")));
    more_->setToolTip(more_->accessibleName());
    more_->setFocusPolicy(Qt::NoFocus);
    more_->setAutoRaise(true);
    more_->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(more_);
    // Rebuilding on aboutToShow keeps the list and its enabled state current with the publication
    // and selection.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        menu->clear();
        const bool enabled = core::textTargeted(*ctx_.editor);
        for (const auto& [styleId, style] : ctx_.editor->publication()->paragraphStyles) {
            QAction* action = menu->addAction(q(style->name));
            action->setEnabled(enabled);
            connect(action, &QAction::triggered, this, [this, id = styleId] { apply(id); });
        }
    });
    more_->setMenu(menu);
    // The menu button spans all three chip rows in a third column.
    grid->addWidget(more_, 0, 2, 3, 1);
    refresh();
}

void StylesGallery::apply(const std::string& styleId) {
    // Applies nothing without an editor or while no text is targeted, so onApplied runs only after
    // an actual change.
    if (!ctx_.editor || !core::textTargeted(*ctx_.editor)) return;
    ctx_.editor->applyParagraphStyle(styleId);
    if (onApplied) onApplied();
}

void StylesGallery::refresh() {
    if (!ctx_.editor) return;
    const core::Editor& editor = *ctx_.editor;
    const model::Publication& doc = *editor.publication();
    const bool enabled = core::textTargeted(editor);
    std::optional<std::string> current;
    if (enabled) {
        const core::SelectionFormat format = editor.getSelectionFormat();
        // An empty inner id means the selection uses the default paragraph style; with no id at
        // all current stays empty and no chip is checked.
        if (format.paragraphStyleId)
            current = format.paragraphStyleId->value_or(doc.defaultParagraphStyleId);
    }
    std::size_t index = 0;
    for (const auto& [id, style] : doc.paragraphStyles) {
        // Only the first six styles, in the map's order, get chips.
        if (index == kChipCount) break;
        StyleChip* chip = chips_[index++];
        const StyleFace face = paragraphStyleFace(doc, id);
        QFont font = face.font(chip->font());
        // Chip text uses the style's size held to 10–15 pixels, so a 24-unit heading shows at 15.
        font.setPixelSize(int(std::lround(std::clamp(face.chars.fontSize, 10.0, 15.0))));
        chip->setStyle(id, q(style->name), font, face.colour);
        chip->setEnabled(enabled);
        chip->setChecked(current == id);
        chip->show();
    }
    // Chips left over when the publication has fewer than six styles are hidden.
    for (; index < kChipCount; ++index)
        chips_[index]->hide();
}

// ---- Shapes

ShapesGallery::ShapesGallery(core::AppContext& context, const ThemeColors& colors, int columns,
                             QWidget* parent)
    : QWidget(parent), ctx_(context) {
    setObjectName(QStringLiteral("shapesGallery"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(1);
    const QColor ink(QString::fromLatin1(colors.text));
    std::vector<const core::Command*> commands;
    // Without a registry there are no tiles and the menu stays empty.
    if (ctx_.commands)
        for (const auto& command : ctx_.commands->commands())
            if (command->category == "insert/shapes") commands.push_back(command.get());
    const auto iconFor = [&ink](const core::Command& command) {
        const std::string& id = command.id;
        // For an id "insert.shape.X" the preset "X" is looked up; other ids get no preset.
        const core::ShapePreset* preset = id.rfind(kShapePrefix, 0) == 0
                                              ? core::shapePreset(std::string_view(id).substr(
                                                    std::string_view(kShapePrefix).size()))
                                              : nullptr;
        return preset ? tileIcon(preset->geometry, ink) : QIcon();
    };
    // Tiles stop after two full rows: with four columns at most eight show, while the menu below
    // lists every shape command.
    const std::size_t shown = std::min(commands.size(), std::size_t(columns) * 2);
    for (std::size_t i = 0; i < shown; ++i) {
        const core::Command& command = *commands[i];
        auto* tile = new QToolButton(this);
        const QString label = q(ctx_.messages.commandLabel(command.id, command.label));
        tile->setObjectName(q(command.id));
        tile->setAccessibleName(label);
        tile->setToolTip(label);
        tile->setFocusPolicy(Qt::NoFocus);
        tile->setAutoRaise(true);
        tile->setFixedSize(kTileSize, kTileSize);
        const QIcon icon = iconFor(command);
        if (icon.isNull())
            tile->setText(label.left(2));
        else
            tile->setIcon(icon);
        tile->setIconSize(QSize(kTileSize - 4, kTileSize - 4));
        connect(tile, &QToolButton::clicked, this, [this, id = command.id] {
            if (onPick) onPick(id);
        });
        // Tiles fill row by row, columns wide.
        grid->addWidget(tile, int(i) / columns, int(i) % columns);
        tiles_.emplace_back(tile, command.id);
    }
    more_ = new QToolButton(this);
    more_->setObjectName(QStringLiteral("menu:shapes"));
    more_->setText(QStringLiteral("▾"));
    more_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    more_->setAccessibleName(q(ctx_.messages.message("menu.shapes")));
    more_->setToolTip(more_->accessibleName());
    more_->setFocusPolicy(Qt::NoFocus);
    more_->setAutoRaise(true);
    more_->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(more_);
    for (const core::Command* command : commands) {
        QAction* action = menu->addAction(
            iconFor(*command), q(ctx_.messages.commandLabel(command->id, command->label)));
        connect(action, &QAction::triggered, this, [this, id = command->id] {
            if (onPick) onPick(id);
        });
    }
    more_->setMenu(menu);
    // The menu button sits in the column after the last tile, spanning both rows.
    grid->addWidget(more_, 0, columns, 2, 1);
}

// Returns null for shapes that appear only in the menu.
QToolButton* ShapesGallery::tileFor(const std::string& commandId) const {
    for (const auto& [tile, id] : tiles_)
        if (id == commandId) return tile;
    return nullptr;
}

void ShapesGallery::refresh() {
    // Without a registry the tiles keep their current enabled states.
    if (!ctx_.commands) return;
    for (const auto& [tile, id] : tiles_) {
        const core::Command* command = ctx_.commands->command(id);
        bool enabled = false;
        // A command missing from the registry, or whose enabled check throws, leaves the tile
        // disabled.
        try {
            enabled = command && ctx_.commands->isEnabled(*command);
        } catch (const std::exception&) {
        }
        tile->setEnabled(enabled);
    }
}

} // namespace pagora::ui
