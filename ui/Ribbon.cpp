/*
 * Builds the application's ribbon and keeps it current. It has a row of tab buttons with
 * quick-access controls, and a scrolling panel holding the shown tab's groups of buttons, pickers,
 * galleries, colour buttons and menus. refresh is the single entry point after a change. It
 * rebuilds the tab row when the tab ids or the theme changed, and rebuilds the panel when the
 * shown tab differs from the one built. It then runs every stored refresher and re-reads each
 * tracked button's enabled and checked state. Panel widgets are recreated on each rebuild, so
 * buttons_, refreshers_ and the picker and gallery pointers are pruned or cleared first.
 */
#include "ui/Ribbon.h"

#include <algorithm>
#include <cmath>

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "canvas/CanvasView.h"
#include "core/Commands.h"
#include "model/ItemOperations.h"
#include "model/PageOperations.h"
#include "model/PaperSize.h"
#include "model/PublicationJson.h"
#include "model/Structure.h"
#include "ui/ColorPicker.h"
#include "ui/ColorSchemes.h"
#include "ui/FontPicker.h"
#include "ui/NumberField.h"
#include "ui/RibbonGalleries.h"
#include "ui/RibbonIcons.h"
#include "ui/StyleFace.h"
#include "ui/Theme.h"

namespace pagora::ui {

namespace {

// Converts through QString::fromStdString, which reads the bytes as UTF-8.
QString q(const std::string& text) {
    return QString::fromStdString(text);
}

// Large buttons are 54 to 86 px wide; one wider than this takes its label on two lines, so a
// tab's groups fit a 1440 px window.
constexpr int kCompactLargeWidth = 72;

// The label broken at the space that best balances its two lines (a tool button elides a
// long single line).
QString twoLines(const QString& text, const QFontMetrics& metrics) {
    // Tries every space in the label and measures both halves. It keeps the split whose wider half
    // is narrowest, and the strict comparison keeps the earlier space on a tie. For "Insert Page
    // Break", the halves "Insert" | "Page Break" and "Insert Page" | "Break" are compared. A label
    // without spaces comes back unchanged.
    int best = -1;
    int bestWidest = 0;
    for (int at = text.indexOf(u' '); at >= 0; at = text.indexOf(u' ', at + 1)) {
        const int widest = std::max(metrics.horizontalAdvance(text.left(at)),
                                    metrics.horizontalAdvance(text.mid(at + 1)));
        if (best < 0 || widest < bestWidest) {
            best = at;
            bestWidest = widest;
        }
    }
    if (best < 0) return text;
    return text.left(best) + u'\n' + text.mid(best + 1);
}

// Compares the last bytes of the label with the UTF-8 ellipsis and drops them when they match. A
// label shorter than the ellipsis, or not ending in it, is returned as given.
std::string withoutEllipsis(std::string label) {
    const std::string ellipsis = "…";
    if (label.size() >= ellipsis.size() &&
        label.compare(label.size() - ellipsis.size(), ellipsis.size(), ellipsis) == 0)
        label.resize(label.size() - ellipsis.size());
    return label;
}

} // namespace

// Builds only the fixed frame: a tab row 34 px high and a scroll area 100 px high with no vertical
// scroll bar. The buttons and groups inside them come from refresh.
Ribbon::Ribbon(core::AppContext& context, QWidget* parent) : QWidget(parent), ctx_(context) {
    setObjectName(QStringLiteral("ribbon"));
    setAccessibleName(QStringLiteral("Ribbon"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    tabRow_ = new QWidget(this);
    tabRow_->setObjectName(QStringLiteral("ribbonTabs"));
    tabRow_->setFixedHeight(34);
    tabLayout_ = new QHBoxLayout(tabRow_);
    tabLayout_->setContentsMargins(6, 0, 6, 0);
    tabLayout_->setSpacing(2);
    layout->addWidget(tabRow_);
    // A window too narrow for the tab's groups scrolls them rather than squeezing them on top
    // of each other.
    panelScroll_ = new QScrollArea(this);
    panelScroll_->setFrameShape(QFrame::NoFrame);
    panelScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    panelScroll_->setWidgetResizable(true);
    panelScroll_->setFixedHeight(100);
    panelScroll_->setFocusPolicy(Qt::NoFocus);
    // Created without a parent; setWidget below hands it to the scroll area, which then owns it.
    panel_ = new QWidget;
    panel_->setObjectName(QStringLiteral("ribbonPanel"));
    panelLayout_ = new QHBoxLayout(panel_);
    panelLayout_->setContentsMargins(4, 4, 4, 4);
    panelLayout_->setSpacing(2);
    panelScroll_->setWidget(panel_);
    layout->addWidget(panelScroll_);
    setFocusPolicy(Qt::NoFocus);
    // Without an editor, refresh returns at once and both rows stay empty until a later refresh.
    refresh();
}

// A message lookup that returns the key itself is treated as missing. For example, an untranslated
// "tab.file" shows the fallback "File". An empty key skips the lookup altogether.
QString Ribbon::label(const std::string& key, const std::string& fallback) const {
    if (key.empty()) return q(fallback);
    const std::string text = ctx_.messages.message(key);
    return q(text == key ? fallback : text);
}

// Does nothing when no command registry is set.
void Ribbon::run(const std::string& id) {
    if (ctx_.commands) ctx_.commands->execute(id);
}

void Ribbon::refresh() {
    // Every later step, including the refreshers that dereference ctx_.editor, relies on this
    // early return.
    if (!ctx_.editor) return;
    std::vector<RibbonTab> tabs = visibleTabs(*ctx_.editor);
    // Only tab ids are compared, so a tab whose label alone changed does not rebuild the tab row.
    const bool tabsChanged =
        tabs.size() != tabs_.size() ||
        !std::equal(tabs.begin(), tabs.end(), tabs_.begin(),
                    [](const RibbonTab& a, const RibbonTab& b) { return a.id == b.id; });
    tabs_ = std::move(tabs);
    shownTab_ = shownTab(tabs_, ctx_.ui.get().ribbonTab);
    // The icons are drawn in the theme's colours: a new theme builds the buttons again.
    const bool themeChanged = builtTheme_ != ctx_.currentTheme();
    builtTheme_ = ctx_.currentTheme();
    // Clearing builtTab_ makes the check below rebuild the panel too, because panel icons are also
    // drawn in the theme's colours.
    if (themeChanged) builtTab_.clear();
    // An empty tabButtons_ covers the first call, when nothing has been built yet.
    if (tabsChanged || themeChanged || tabButtons_.empty()) rebuildTabs();
    for (auto& [button, id] : tabButtons_)
        button->setChecked(id == shownTab_);
    // Otherwise the existing panel widgets are kept and only brought up to date by the steps
    // below.
    if (builtTab_ != shownTab_) rebuildPanel();
    // The pickers, then the stored refreshers, then the galleries: each reads the current editor
    // state, none depends on another.
    refreshPickers();
    for (const auto& refreshControl : refreshers_)
        refreshControl();
    if (stylesGallery_) stylesGallery_->refresh();
    if (shapesGallery_) shapesGallery_->refresh();
    // Peeking ends whenever the ribbon is expanded. A collapsed ribbon shows its panel only while
    // peeking.
    if (!ctx_.settings.current().ribbonCollapsed) peeking_ = false;
    panelScroll_->setVisible(!ctx_.settings.current().ribbonCollapsed || peeking_);
    if (collapse_) collapse_->setText(ctx_.settings.current().ribbonCollapsed ? "⌄" : "⌃");
    // Without a registry, tracked buttons keep whatever state they last had.
    if (!ctx_.commands) return;
    for (auto& [button, id] : buttons_) {
        const core::Command* command = ctx_.commands->command(id);
        // Entries without a command can only be the indent buttons, since commandButton tracks a
        // button only if it has a command or its id starts with "ui.indent".
        if (!command) {
            // The indent buttons act on paragraphs directly.
            button->setEnabled(ctx_.editor && core::textTargeted(*ctx_.editor));
            continue;
        }
        bool enabled = false, checked = false;
        // If either query throws, the button ends up disabled. A throw from isChecked also
        // discards an enabled result already read.
        try {
            enabled = ctx_.commands->isEnabled(*command);
            checked = ctx_.commands->isChecked(*command);
        } catch (const std::exception&) {
            enabled = false;
        }
        button->setEnabled(enabled);
        // Only checkable buttons take the checked state; the others ignore it.
        if (button->isCheckable()) button->setChecked(checked);
    }
}

// The tab is stored in the shared UI state, and refresh reads it back through shownTab.
void Ribbon::showTab(const std::string& id) {
    ctx_.ui.set([&](core::UiState& s) { s.ribbonTab = id; });
    // A collapsed ribbon shows the clicked tab's panel until the pointer leaves the ribbon.
    peeking_ = ctx_.settings.current().ribbonCollapsed;
    refresh();
}

// Leaving the ribbon ends a peek, and the refresh hides the panel of a collapsed ribbon again.
void Ribbon::leaveEvent(QEvent* event) {
    if (peeking_) {
        peeking_ = false;
        refresh();
    }
    QWidget::leaveEvent(event);
}

// Entries for tab-row buttons are dropped from buttons_ before those widgets are deleted, so
// refresh and buttonFor never touch a deleted button. The row is then filled in order: File, one
// button per tab, a stretch, undo and redo, the palette, and the collapse toggle.
void Ribbon::rebuildTabs() {
    std::erase_if(buttons_,
                  [this](const auto& entry) { return tabRow_->isAncestorOf(entry.first); });
    // takeAt(0) empties the layout item by item. Stretch items have no widget, so deleting their
    // null widget does nothing.
    while (QLayoutItem* item = tabLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    tabButtons_.clear();
    // The old collapse button was just deleted with the row; it is recreated at the end.
    collapse_ = nullptr;
    auto* file = new QToolButton(tabRow_);
    file->setObjectName(QStringLiteral("fileButton"));
    file->setText(label("tab.file", "File"));
    file->setAccessibleName(file->text());
    file->setFocusPolicy(Qt::NoFocus);
    // File opens the backstage at its "new" page instead of showing a ribbon tab.
    connect(file, &QToolButton::clicked, this, [this] { ctx_.ui.openBackstage("new"); });
    tabLayout_->addWidget(file);
    for (const RibbonTab& tab : tabs_) {
        auto* button = new QToolButton(tabRow_);
        button->setText(label(tab.labelKey, tab.label));
        button->setAccessibleName(button->text());
        button->setCheckable(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setProperty("contextual", tab.contextual);
        button->setObjectName(q("tab_" + tab.id));
        // The id is captured by value because tabs_ is replaced on a later refresh.
        connect(button, &QToolButton::clicked, this, [this, id = tab.id] { showTab(id); });
        tabLayout_->addWidget(button);
        tabButtons_.emplace_back(button, tab.id);
    }
    tabLayout_->addStretch(1);
    // Quick access: undo, redo, the command palette and the collapse toggle.
    for (const auto& [id, text] : {std::pair{"edit.undo", "↶"}, std::pair{"edit.redo", "↷"}}) {
        RibbonControl control{id, ControlSize::Icon, text};
        tabLayout_->addWidget(commandButton(control, tabRow_));
    }
    auto* palette = new QToolButton(tabRow_);
    palette->setText(QStringLiteral("⌘K"));
    palette->setToolTip(label("palette.title", "Command Palette") + QStringLiteral(" (⌘K)"));
    palette->setAccessibleName(label("palette.title", "Command Palette"));
    palette->setFocusPolicy(Qt::NoFocus);
    connect(palette, &QToolButton::clicked, this, [this] { run("app.commandPalette"); });
    tabLayout_->addWidget(palette);
    // Its arrow text is set by refresh from the collapsed setting, not here.
    collapse_ = new QToolButton(tabRow_);
    collapse_->setAccessibleName(QStringLiteral("Collapse Ribbon"));
    collapse_->setFocusPolicy(Qt::NoFocus);
    connect(collapse_, &QToolButton::clicked, this, [this] { run("view.ribbon"); });
    tabLayout_->addWidget(collapse_);
}

// "picker:font" makes the font picker, and any other picker id makes the size box. The pointers
// are kept so refreshPickers can update them; a second picker of the same kind would replace the
// pointer.
QWidget* Ribbon::pickerWidget(const std::string& id, QWidget* parent) {
    // After a pick, keyboard focus goes back to the first CanvasView found in the window, if there
    // is one.
    const auto focusCanvas = [this] {
        if (auto* canvas = window()->findChild<canvas::CanvasView*>()) canvas->setFocus();
    };
    if (id == "picker:font") {
        // The family lists are supplied through a callback, so the picker reads them from the
        // context each time it asks.
        fontPicker_ = new FontPicker([this] { return pickerFamilies(ctx_); }, parent);
        fontPicker_->onPick = [this, focusCanvas](const std::string& family) {
            applyFontFamily(ctx_, family);
            focusCanvas();
        };
        return fontPicker_;
    }
    sizeBox_ = new FontSizeBox(parent);
    sizeBox_->onCommit = [this](double size) {
        // A committed size is applied as the fontSize character property of the current text.
        if (ctx_.editor) ctx_.editor->setCharProps(model::Json{{"fontSize", size}});
    };
    sizeBox_->onDone = focusCanvas;
    return sizeBox_;
}

// With no text targeted, an empty SelectionFormat is used, so both controls read the family and
// size as absent.
void Ribbon::refreshPickers() {
    if (!ctx_.editor || (!fontPicker_ && !sizeBox_)) return;
    const bool enabled = core::textTargeted(*ctx_.editor);
    const core::SelectionFormat format =
        enabled ? ctx_.editor->getSelectionFormat() : core::SelectionFormat{};
    if (fontPicker_) {
        fontPicker_->setEnabled(enabled);
        // An absent or non-string fontFamily gives nullopt to the picker.
        const model::Json family = format.chars.value("fontFamily", model::Json());
        fontPicker_->setFamily(family.is_string() ? std::optional(family.get<std::string>())
                                                  : std::nullopt);
        // Without text to format the picker shows nothing rather than "(mixed)".
        if (!enabled) fontPicker_->setText({});
    }
    if (sizeBox_) {
        sizeBox_->setEnabled(enabled);
        const model::Json size = format.chars.value("fontSize", model::Json());
        // A size that is absent or not a number is passed as nullopt.
        sizeBox_->setSize(size.is_number() ? std::optional(size.get<double>()) : std::nullopt);
    }
}

// The button text is the control's own label if it has one, else the command's localised label
// without its trailing ellipsis. The tooltip prefers the command label and appends the first
// shortcut in brackets, giving "Label (shortcut)".
QToolButton* Ribbon::commandButton(const RibbonControl& control, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoRaise(true);
    const core::Command* command = ctx_.commands ? ctx_.commands->command(control.id) : nullptr;
    std::string text = control.label;
    std::string commandLabel =
        command ? ctx_.messages.commandLabel(command->id, command->label) : control.label;
    commandLabel = withoutEllipsis(commandLabel);
    if (text.empty()) text = commandLabel;
    button->setText(q(text));
    std::string tip = commandLabel.empty() ? text : commandLabel;
    if (command && !command->shortcuts.empty())
        tip += " (" + core::displayShortcut(command->shortcuts.front(), ctx_.isMac) + ")";
    button->setToolTip(q(tip));
    // Icon-only buttons show no text, so the accessible name carries the command label, or the
    // button text when there is none.
    button->setAccessibleName(q(commandLabel.empty() ? text : commandLabel));
    button->setObjectName(q(control.id));
    // Only commands with an isChecked callback make the button checkable.
    if (command && command->isChecked) button->setCheckable(true);
    setIcon(button, control);
    const std::string id = control.id;
    connect(button, &QToolButton::clicked, this, [this, id] {
        // A checkable button flips itself on click; the command's state decides.
        if (id == "ui.indentLess" || id == "ui.indentMore") {
            if (!ctx_.editor || !core::textTargeted(*ctx_.editor)) return;
            const auto format = ctx_.editor->getSelectionFormat();
            const auto it = format.para.find("indentStart");
            const double current =
                it != format.para.end() && it->is_number() ? it->get<double>() : 0;
            const double next = std::max(0.0, current + (id == "ui.indentMore" ? 18 : -18));
            ctx_.editor->setParagraphProps(model::Json{{"indentStart", next}});
        } else if (id == "ui.changeTemplate") {
            ctx_.ui.openBackstage("new");
        } else {
            run(id);
        }
        // Refreshing after every click makes checkable buttons show the command's state rather
        // than the state the click toggled.
        refresh();
    });
    // Buttons outside these two cases are not tracked, so refresh never changes their enabled
    // state.
    if (command || control.id.rfind("ui.indent", 0) == 0) buttons_.emplace_back(button, control.id);
    return button;
}

// Any theme name other than "dark" gets the light colours.
const ThemeColors& Ribbon::colors() const {
    return ctx_.currentTheme() == "dark" ? kDarkTheme : kLightTheme;
}

// An icon is set only when ribbonIcon returns one. The size then decides the button style and, for
// large buttons, the width limits.
void Ribbon::setIcon(QToolButton* button, const RibbonControl& control) {
    const QIcon icon = ribbonIcon(control.id, colors());
    if (!icon.isNull()) {
        button->setIcon(icon);
        const int side = control.size == ControlSize::Large ? kLargeIconSize : kSmallIconSize;
        button->setIconSize(QSize(side, side));
    }
    switch (control.size) {
    case ControlSize::Large:
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setMinimumSize(54, 78);
        // Measured with the window's style sheet, which sets the font and padding.
        button->ensurePolished();
        // For example, a natural width of 80 px exceeds the 72 px limit, so the label is split
        // onto two lines before the limits below are measured.
        if (button->sizeHint().width() > kCompactLargeWidth)
            button->setText(twoLines(button->text(), button->fontMetrics()));
        // Never squeezed below what the label needs, even a single word wider than the usual
        // 86 px; a narrow window scrolls the groups.
        button->setMinimumWidth(std::max(button->sizeHint().width(), 54));
        button->setMaximumWidth(std::max(button->sizeHint().width(), 86));
        break;
    case ControlSize::Small:
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        break;
    case ControlSize::Icon:
        // The label stays the tooltip and the accessible name.
        button->setToolButtonStyle(icon.isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonIconOnly);
        break;
    }
}

// Dispatches on the control id: the two galleries, any "color:" id, the columns field, the
// box-position label and any "menu:" id. Every other id becomes a command button.
QWidget* Ribbon::controlWidget(const RibbonControl& control, QWidget* parent) {
    const std::string& id = control.id;
    if (id == "gallery:styles") {
        stylesGallery_ = new StylesGallery(ctx_, parent);
        stylesGallery_->onApplied = [this] { refresh(); };
        return stylesGallery_;
    }
    if (id == "gallery:shapes") {
        // The Home tab is the fullest: its gallery keeps to three tiles a row.
        shapesGallery_ = new ShapesGallery(ctx_, colors(), shownTab_ == "home" ? 3 : 5, parent);
        shapesGallery_->onPick = [this](const std::string& command) {
            run(command);
            refresh();
        };
        return shapesGallery_;
    }
    if (id.rfind("color:", 0) == 0) return colorControl(control, parent);
    if (id == "field:columns") return columnsField(control, parent);
    if (id == "label:boxPosition") {
        auto* place = new QLabel(parent);
        place->setObjectName(QStringLiteral("boxPosition"));
        // The label is hidden whenever chainPlace finds no place in a chain, and otherwise shows
        // "Box n of m".
        refreshers_.push_back([this, place] {
            const std::optional<ChainPlace> at = chainPlace(*ctx_.editor);
            place->setVisible(at.has_value());
            if (at) place->setText(QStringLiteral("Box %1 of %2").arg(at->position).arg(at->count));
        });
        return place;
    }
    if (id.rfind("menu:", 0) == 0) return menuButton(control, parent);
    return commandButton(control, parent);
}

// The font and highlight colours act on the character properties of the targeted text. "fill" and
// every other kind act on the selected shapes' fill or line. Only highlight and fill offer "none";
// a line is never cleared, because its change handler ignores an empty colour.
QWidget* Ribbon::colorControl(const RibbonControl& control, QWidget* parent) {
    using Shown = std::optional<std::optional<model::Color>>;
    const std::string kind = control.id.substr(std::string_view("color:").size());
    const bool text = kind == "fontColor" || kind == "highlight";
    auto* button = new ColorButton(parent);
    button->setObjectName(q(control.id));
    const QString name = kind == "fontColor"   ? label("ui.fontColor", "Font colour")
                         : kind == "highlight" ? label("ui.highlight", "Highlight colour")
                         : kind == "fill"      ? QStringLiteral("Fill colour")
                                               : QStringLiteral("Line colour");
    button->setAccessibleName(name);
    button->setToolTip(name);
    button->setAllowNone(kind == "highlight" || kind == "fill");
    // Returns no shapes while text is being edited, so the fill and line buttons are disabled
    // then.
    const auto selectedShapes = [this] {
        std::vector<model::ItemPtr> shapes;
        if (!ctx_.editor->isEditingText())
            for (const auto& item : ctx_.editor->selectedItems())
                if (item->as<model::ShapeData>()) shapes.push_back(item);
        return shapes;
    };
    if (text) {
        button->onChange = [this, kind](std::optional<model::Color> color, bool) {
            if (!ctx_.editor || !core::textTargeted(*ctx_.editor)) return;
            if (kind == "fontColor") {
                // An empty font colour is ignored, so text never loses its colour this way.
                if (color) ctx_.editor->setCharProps(model::Json{{"color", model::toJson(*color)}});
            } else {
                // An empty highlight is written as null, which clears it.
                ctx_.editor->setCharProps(model::Json{
                    {"highlight", color ? model::toJson(*color) : model::Json(nullptr)}});
            }
        };
        refreshers_.push_back([this, button, kind] {
            const model::Publication& doc = *ctx_.editor->publication();
            const bool enabled = core::textTargeted(*ctx_.editor);
            button->setEnabled(enabled);
            Shown shown = std::optional<model::Color>();
            if (!enabled) {
                // Without text to format the button shows the default paragraph style's colour.
                if (kind == "fontColor")
                    shown = std::optional(
                        paragraphStyleFace(doc, doc.defaultParagraphStyleId).chars.color);
            } else {
                const model::Json chars = ctx_.editor->getSelectionFormat().chars;
                const auto it = chars.find(kind == "fontColor" ? "color" : "highlight");
                // An absent key means the selection mixes values; a null value means no colour.
                if (it == chars.end())
                    shown = std::nullopt; // mixed
                else if (!it->is_null())
                    shown = std::optional(model::colorFromJson(*it));
            }
            button->setColor(shown, doc.swatches);
        });
    } else {
        const bool fill = kind == "fill";
        button->onChange = [this, fill, selectedShapes](std::optional<model::Color> color, bool) {
            std::vector<std::string> ids;
            for (const model::ItemPtr& item : selectedShapes())
                ids.push_back(item->id);
            // With no shapes selected nothing is applied, and the line colour is never set to
            // none.
            if (ids.empty() || (!fill && !color)) return;
            // Live slider changes merge into the one step.
            ctx_.editor->apply(
                fill ? "Fill" : "Line",
                [&](model::Publication& p) {
                    for (const std::string& itemId : ids)
                        model::editItem(p, itemId, [&](model::Item& item) {
                            // The ids were collected only from items whose as<ShapeData>() was
                            // non-null.
                            auto* shape = item.as<model::ShapeData>();
                            if (fill)
                                shape->fill = color ? model::solidFill(*color) : model::noFill();
                            else
                                shape->stroke.color = color;
                        });
                },
                core::ApplyOptions{fill ? "ribbon.fill" : "ribbon.line", {}});
        };
        // Disables the button when no shapes are selected, then works out the colour the selection
        // shares.
        refreshers_.push_back([this, button, fill, selectedShapes] {
            const std::vector<model::ItemPtr> shapes = selectedShapes();
            button->setEnabled(!shapes.empty());
            // The colour they share; mixed when they differ or a fill is not a plain colour.
            Shown shown;
            for (std::size_t i = 0; i < shapes.size(); ++i) {
                const model::ShapeData& shape = *shapes[i]->as<model::ShapeData>();
                Shown own;
                // A fill that is neither None nor Solid leaves own as mixed. So two solid red
                // shapes show red, while one with no fill beside a red one shows mixed.
                if (!fill)
                    own = shape.stroke.color;
                else if (shape.fill.type == model::FillType::None)
                    own = std::optional<model::Color>();
                else if (shape.fill.type == model::FillType::Solid)
                    own = std::optional(shape.fill.color);
                // The first shape sets the value, and the first one that differs makes it mixed
                // and stops the scan.
                if (i == 0) {
                    shown = own;
                } else if (own != shown) {
                    shown.reset();
                    break;
                }
            }
            button->setColor(shown, ctx_.editor->publication()->swatches);
        });
    }
    // Beside the button: its label, or for the text colours the sign of what it colours.
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(4, 0, 0, 0);
    row->setSpacing(control.size == ControlSize::Icon ? 1 : 6);
    auto* sign = new QLabel(box);
    // The icon for a text colour is redrawn on every refresh to follow the button's state. This
    // refresher is registered after the button's own, so it reads the enabled state set in the
    // same refresh.
    if (control.size == ControlSize::Icon) {
        const QIcon icon =
            ribbonIcon(kind == "fontColor" ? "ui.fontColor" : "ui.highlight", colors());
        refreshers_.push_back([sign, button, icon] {
            sign->setPixmap(icon.pixmap(QSize(kSmallIconSize, kSmallIconSize),
                                        button->isEnabled() ? QIcon::Normal : QIcon::Disabled));
        });
    } else {
        sign->setText(q(control.label));
    }
    row->addWidget(sign);
    row->addWidget(button);
    row->addStretch(1);
    return box;
}

QWidget* Ribbon::columnsField(const RibbonControl& control, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(4, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(new QLabel(q(control.label), box));
    NumberField::Options options;
    options.range = {1, 12};
    options.decimals = 0;
    auto* field = new NumberField(options, box);
    field->setObjectName(QStringLiteral("columnsField"));
    field->setAccessibleName(q(control.label));
    field->setFixedWidth(48);
    field->setOnCommit([this](double value) {
        const model::ItemPtr frame = core::targetFrame(*ctx_.editor);
        // With no target frame the commit is dropped.
        if (!frame) return;
        const model::Columns& columns = frame->as<model::TextFrameData>()->columns;
        const int count = std::clamp(static_cast<int>(std::lround(value)), 1, 12);
        if (count == columns.count) return;
        ctx_.editor->apply("Columns", [&](model::Publication& p) {
            model::updateItem(
                p, frame->id,
                model::Json{{"columns", {{"count", count}, {"gutter", columns.gutter}}}});
        });
    });
    field->setOnDone([this] {
        if (auto* canvas = window()->findChild<canvas::CanvasView*>()) canvas->setFocus();
    });
    row->addWidget(field);
    // The box is for one text frame at a time.
    refreshers_.push_back([this, box, field] {
        // The box shows only when exactly one item is selected and it resolves to a target frame.
        const model::ItemPtr frame = ctx_.editor->selection().itemIds.size() == 1
                                         ? core::targetFrame(*ctx_.editor)
                                         : nullptr;
        box->setVisible(frame != nullptr);
        if (frame) field->setValue(frame->as<model::TextFrameData>()->columns.count);
    });
    return box;
}

// The popup opens on any click. Its menu is cleared and filled again each time it is about to
// show, so enabled and checked marks follow the current state. The id after "menu:" picks the
// contents.
QToolButton* Ribbon::menuButton(const RibbonControl& control, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoRaise(true);
    button->setText(q(control.label));
    button->setAccessibleName(q(control.label));
    button->setObjectName(q(control.id));
    button->setToolTip(q(control.label));
    button->setPopupMode(QToolButton::InstantPopup);
    setIcon(button, control);
    auto* menu = new QMenu(button);
    const std::string id = control.id.substr(5);
    connect(menu, &QMenu::aboutToShow, this, [this, menu, id] {
        menu->clear();
        fillMenu(menu, id);
    });
    button->setMenu(menu);
    return button;
}

// Unknown commands are skipped silently. Their enabled and checked state is read when the menu is
// filled, and each trigger runs the command, then refreshes.
void Ribbon::addCommandAction(QMenu* menu, const std::string& id) {
    if (!ctx_.commands) return;
    const core::Command* command = ctx_.commands->command(id);
    if (!command) return;
    QAction* action = menu->addAction(q(ctx_.messages.commandLabel(id, command->label)));
    action->setEnabled(ctx_.commands->isEnabled(*command));
    if (command->isChecked) {
        action->setCheckable(true);
        action->setChecked(ctx_.commands->isChecked(*command));
    }
    connect(action, &QAction::triggered, this, [this, id] {
        run(id);
        refresh();
    });
}

// Fills the menu for one id; an id not listed below leaves the menu empty. The editor is
// dereferenced without a check.
void Ribbon::fillMenu(QMenu* menu, const std::string& id) {
    core::Editor& editor = *ctx_.editor;
    // Applies an edit as one named step, then refreshes the ribbon.
    const auto change = [this](const std::string& label,
                               const std::function<void(model::Publication&)>& edit) {
        ctx_.editor->apply(label, edit);
        refresh();
    };
    // An empty string in the list becomes a separator.
    const auto commands = [&](std::initializer_list<const char*> ids) {
        for (const char* commandId : ids) {
            if (*commandId == '\0')
                menu->addSeparator();
            else
                addCommandAction(menu, commandId);
        }
    };
    if (id == "align") {
        commands({"arrange.align.left", "arrange.align.centerH", "arrange.align.right", "",
                  "arrange.align.top", "arrange.align.middle", "arrange.align.bottom", "",
                  "arrange.distribute.h", "arrange.distribute.v"});
    } else if (id == "wrap") {
        commands(
            {"arrange.wrap.none", "arrange.wrap.box", "arrange.wrap.contour", "arrange.wrap.jump"});
    } else if (id == "rotate") {
        commands(
            {"arrange.rotateRight", "arrange.rotateLeft", "", "arrange.flipH", "arrange.flipV"});
    } else if (id == "orientation") {
        commands({"page.portrait", "page.landscape"});
    } else if (id == "lineSpacing") {
        // A preset is checked only for the "multiple" mode with a value within 0.001 of it, so
        // 1.15 checks "1.15" and any other mode checks none.
        const bool enabled = core::textTargeted(editor);
        const auto format = editor.getSelectionFormat();
        std::optional<double> current;
        if (const auto it = format.para.find("lineSpacing");
            it != format.para.end() && it->is_object() && it->value("mode", "") == "multiple")
            current = it->value("value", 0.0);
        for (const auto& [value, text] :
             {std::pair{1.0, "1.0"}, std::pair{1.15, "1.15"}, std::pair{1.2, "1.2"},
              std::pair{1.5, "1.5"}, std::pair{2.0, "2.0"}, std::pair{2.5, "2.5"},
              std::pair{3.0, "3.0"}}) {
            QAction* action = menu->addAction(QString::fromLatin1(text));
            action->setEnabled(enabled);
            action->setCheckable(true);
            action->setChecked(current && std::fabs(*current - value) < 0.001);
            connect(action, &QAction::triggered, this, [this, value = value] {
                ctx_.editor->setParagraphProps(
                    model::Json{{"lineSpacing", {{"mode", "multiple"}, {"value", value}}}});
                refresh();
            });
        }
        menu->addSeparator();
        for (const auto& [text, key] : {std::pair{"Add Space Before", "spaceBefore"},
                                        std::pair{"Add Space After", "spaceAfter"}}) {
            QAction* action = menu->addAction(QString::fromUtf8(text));
            action->setEnabled(enabled);
            connect(action, &QAction::triggered, this, [this, key = std::string(key)] {
                // Sets the property to 12 on the targeted paragraphs; it does not add to the
                // current value.
                ctx_.editor->setParagraphProps(model::Json{{key, 12}});
                refresh();
            });
        }
        menu->addSeparator();
        addCommandAction(menu, "format.paragraphDialog");
    } else if (id == "margins") {
        // A preset is checked only when all four margins are within 0.01 of it, so four margins of
        // 36 check "Moderate".
        const model::Margins& m = editor.publication()->setup.margins;
        for (const auto& [text, value] : {std::pair{"None", 0.0}, std::pair{"Narrow", 18.0},
                                          std::pair{"Moderate", 36.0}, std::pair{"Wide", 72.0}}) {
            QAction* action = menu->addAction(QString::fromUtf8(text));
            action->setCheckable(true);
            action->setChecked(
                std::fabs(m.top - value) < 0.01 && std::fabs(m.bottom - value) < 0.01 &&
                std::fabs(m.inside - value) < 0.01 && std::fabs(m.outside - value) < 0.01);
            connect(action, &QAction::triggered, this, [change, value = value] {
                change("Margins", [value](model::Publication& p) {
                    model::setPageSetup(p, {{"margins",
                                             {{"top", value},
                                              {"bottom", value},
                                              {"inside", value},
                                              {"outside", value}}}});
                });
            });
        }
        menu->addSeparator();
        QAction* custom = menu->addAction(QStringLiteral("Custom Margins…"));
        connect(custom, &QAction::triggered, this, [this] { run("page.setup"); });
    } else if (id == "size") {
        const model::PageSetup& setup = editor.publication()->setup;
        // Ids that paperSize does not know are skipped. An entry is checked when it matches the
        // page setup's paperId.
        for (const char* paperId : {"iso-a3", "iso-a4", "iso-a5", "iso-a6", "iso-b5", "us-letter",
                                    "us-legal", "us-tabloid", "us-statement", "us-executive"}) {
            const model::PaperSize* paper = model::paperSize(paperId);
            if (!paper) continue;
            QAction* action = menu->addAction(q(paper->name));
            action->setCheckable(true);
            action->setChecked(setup.paperId == paperId);
            connect(action, &QAction::triggered, this, [change, paper] {
                change("Page size", [paper](model::Publication& p) {
                    // Keeps the current orientation. A paper of 400 by 600 on a landscape page
                    // gives a width of 600 and a height of 400.
                    const bool landscape = p.setup.width > p.setup.height;
                    double w = std::min(paper->width, paper->height);
                    double h = std::max(paper->width, paper->height);
                    if (landscape) std::swap(w, h);
                    model::setPageSetup(p, {{"paperId", paper->id}, {"width", w}, {"height", h}});
                });
            });
        }
        menu->addSeparator();
        QAction* more = menu->addAction(QStringLiteral("More Page Sizes…"));
        connect(more, &QAction::triggered, this, [this] { run("page.setup"); });
    } else if (id == "guides") {
        // The gutter is read when the menu is filled and reused for whichever count is picked.
        const double gutter = editor.publication()->setup.columns.gutter;
        for (int count = 1; count <= 6; ++count) {
            QAction* action = menu->addAction(
                QString::number(count) + (count == 1 ? QString() : QStringLiteral(" columns")));
            action->setCheckable(true);
            action->setChecked(editor.publication()->setup.columns.count == count);
            connect(action, &QAction::triggered, this, [change, count, gutter] {
                change("Column guides", [count, gutter](model::Publication& p) {
                    model::setPageSetup(p, {{"columns", {{"count", count}, {"gutter", gutter}}}});
                });
            });
        }
        QAction* grid = menu->addAction(QStringLiteral("Baseline Grid"));
        grid->setCheckable(true);
        grid->setChecked(editor.publication()->setup.baselineGrid.enabled);
        // Flips the grid on or off, writing back its start and increment unchanged.
        connect(grid, &QAction::triggered, this, [change] {
            change("Baseline grid", [](model::Publication& p) {
                model::setPageSetup(p, {{"baselineGrid",
                                         {{"enabled", !p.setup.baselineGrid.enabled},
                                          {"start", p.setup.baselineGrid.start},
                                          {"increment", p.setup.baselineGrid.increment}}}});
            });
        });
    } else if (id == "masters") {
        const model::Publication& doc = *editor.publication();
        // The master is applied to the active page only; "No Master Page" passes nullopt to remove
        // it.
        const int page = editor.view().activePage;
        const auto current = doc.pages[std::size_t(page)]->masterId;
        for (const auto& master : doc.masters) {
            QAction* action = menu->addAction(q("Apply " + master->name));
            action->setCheckable(true);
            action->setChecked(current == master->id);
            connect(action, &QAction::triggered, this, [change, page, masterId = master->id] {
                change("Apply master",
                       [&](model::Publication& p) { model::applyMaster(p, {page}, masterId); });
            });
        }
        QAction* none = menu->addAction(QStringLiteral("No Master Page"));
        connect(none, &QAction::triggered, this, [change, page] {
            change("Apply master",
                   [&](model::Publication& p) { model::applyMaster(p, {page}, std::nullopt); });
        });
        menu->addSeparator();
        addCommandAction(menu, "view.masterPage");
        addCommandAction(menu, "page.newMaster");
    } else if (id == "schemes") {
        for (const ColorScheme& scheme : colorSchemes()) {
            QAction* action = menu->addAction(QString::fromUtf8(scheme.name));
            connect(action, &QAction::triggered, this, [change, &scheme] {
                change(std::string("Colour scheme: ") + scheme.name,
                       [&](model::Publication& p) { applyColorScheme(p, scheme); });
            });
        }
    } else if (id == "lineWeight" || id == "dash") {
        // Collects the selected shapes when an entry is triggered and edits each stroke within one
        // "Line" step.
        const auto strokeChange = [this, change](const std::function<void(model::Stroke&)>& edit) {
            std::vector<std::string> ids;
            for (const auto& item : ctx_.editor->selectedItems())
                if (item->as<model::ShapeData>()) ids.push_back(item->id);
            change("Line", [&](model::Publication& p) {
                for (const std::string& itemId : ids)
                    model::editItem(p, itemId, [&](model::Item& item) {
                        edit(item.as<model::ShapeData>()->stroke);
                    });
            });
        };
        if (id == "lineWeight") {
            for (double weight : {0.25, 0.5, 0.75, 1.0, 1.5, 2.25, 3.0, 4.5, 6.0}) {
                QAction* action = menu->addAction(QString::number(weight) + QStringLiteral(" pt"));
                connect(action, &QAction::triggered, this, [strokeChange, weight] {
                    strokeChange([weight](model::Stroke& s) { s.width = weight; });
                });
            }
        } else {
            // An empty pattern means a solid line; the other patterns are written into the
            // stroke's dash as listed.
            for (const auto& [text, pattern] :
                 {std::pair{"Solid", std::vector<double>{}},
                  std::pair{"Dotted", std::vector<double>{1, 2}},
                  std::pair{"Dashed", std::vector<double>{4, 3}},
                  std::pair{"Long dash", std::vector<double>{8, 4}}}) {
                QAction* action = menu->addAction(QString::fromUtf8(text));
                connect(action, &QAction::triggered, this, [strokeChange, pattern = pattern] {
                    strokeChange([&pattern](model::Stroke& s) { s.dash = pattern; });
                });
            }
        }
    }
}

// Tracked entries for panel buttons are dropped before the widgets are deleted. The picker and
// gallery pointers and every refresher are then cleared, because each referred to a deleted
// widget.
void Ribbon::rebuildPanel() {
    std::erase_if(buttons_,
                  [this](const auto& entry) { return panel_->isAncestorOf(entry.first); });
    while (QLayoutItem* item = panelLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    builtTab_ = shownTab_;
    fontPicker_ = nullptr;
    sizeBox_ = nullptr;
    stylesGallery_ = nullptr;
    shapesGallery_ = nullptr;
    refreshers_.clear();
    for (const RibbonGroup& group : ribbonGroups(shownTab_)) {
        auto* box = new QWidget(panel_);
        box->setObjectName(QStringLiteral("ribbonGroup"));
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(2, 0, 2, 0);
        column->setSpacing(2);
        auto* controls = new QHBoxLayout;
        controls->setSpacing(2);
        // Large controls sit side by side in the controls row. Small ones stack three to a column,
        // or split into two rows when the group has pickers. Rows are added to the group's column
        // in the order first needed, with the controls row and the footer after them.
        QVBoxLayout* smallColumn = nullptr;
        int smallCount = 0;
        QHBoxLayout* pickers = nullptr;
        // Under a row of pickers the small controls run in two rows; elsewhere they stack
        // three to a column.
        const bool hasPickers =
            std::any_of(group.controls.begin(), group.controls.end(),
                        [](const RibbonControl& c) { return c.id.rfind("picker:", 0) == 0; });
        // The first row takes (smallTotal + 1) / 2 of the small controls. For five, that is three
        // in the first row and two in the second.
        const auto smallTotal =
            std::count_if(group.controls.begin(), group.controls.end(), [](const RibbonControl& c) {
                return c.size != ControlSize::Large && c.id.rfind("picker:", 0) != 0;
            });
        QHBoxLayout* rowsOf[2] = {nullptr, nullptr};
        int placedInRows = 0;
        for (const RibbonControl& control : group.controls) {
            if (control.id.rfind("picker:", 0) == 0) {
                if (!pickers) {
                    pickers = new QHBoxLayout;
                    pickers->setSpacing(2);
                    column->addLayout(pickers);
                }
                pickers->addWidget(pickerWidget(control.id, box));
                continue;
            }
            QWidget* widget = controlWidget(control, box);
            if (control.size == ControlSize::Large) {
                // A large control closes the current small column, so later small controls start a
                // new column to its right.
                smallColumn = nullptr;
                controls->addWidget(widget);
                continue;
            }
            // A small control keeps the width its label needs, never clipped by its column.
            widget->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
            if (hasPickers) {
                const int row = placedInRows++ < (smallTotal + 1) / 2 ? 0 : 1;
                if (!rowsOf[row]) {
                    rowsOf[row] = new QHBoxLayout;
                    rowsOf[row]->setSpacing(1);
                    column->addLayout(rowsOf[row]);
                }
                rowsOf[row]->addWidget(widget);
                continue;
            }
            // For example, seven small controls with no large one between them fill columns of 3,
            // 3 and 1.
            if (!smallColumn || smallCount == 3) {
                smallColumn = new QVBoxLayout;
                smallColumn->setSpacing(0);
                smallColumn->setAlignment(Qt::AlignTop);
                controls->addLayout(smallColumn);
                smallCount = 0;
            }
            smallColumn->addWidget(widget, 0, Qt::AlignLeft);
            ++smallCount;
        }
        for (QHBoxLayout* row : rowsOf)
            if (row) row->addStretch(1);
        // A stretch factor of 1 gives the controls row whatever height is left over.
        column->addLayout(controls, 1);
        auto* footer = new QHBoxLayout;
        auto* caption = new QLabel(label(group.labelKey, group.label), box);
        caption->setObjectName(QStringLiteral("groupLabel"));
        caption->setAlignment(Qt::AlignHCenter);
        footer->addWidget(caption, 1);
        // The launcher appears only when the group names a command. It runs that command, and its
        // tooltip is the caption followed by "…".
        if (!group.launcher.empty()) {
            auto* launcher = new QToolButton(box);
            launcher->setText(QStringLiteral("↘"));
            launcher->setFocusPolicy(Qt::NoFocus);
            launcher->setAutoRaise(true);
            launcher->setToolTip(caption->text() + QStringLiteral("…"));
            launcher->setAccessibleName(caption->text() + QStringLiteral("…"));
            connect(launcher, &QToolButton::clicked, this,
                    [this, id = group.launcher] { run(id); });
            footer->addWidget(launcher);
        }
        column->addLayout(footer);
        panelLayout_->addWidget(box);
    }
    panelLayout_->addStretch(1);
}

// Searches linearly and returns the first button tracked for the command, or nullptr when none is
// tracked.
QToolButton* Ribbon::buttonFor(const std::string& commandId) const {
    for (const auto& [button, id] : buttons_)
        if (id == commandId) return button;
    return nullptr;
}

void Ribbon::keyPressEvent(QKeyEvent* event) {
    // Left and Right move along the tabs, wrapping; reversed in a right-to-left interface.
    if (event->key() != Qt::Key_Left && event->key() != Qt::Key_Right) {
        QWidget::keyPressEvent(event);
        return;
    }
    int step = event->key() == Qt::Key_Right ? 1 : -1;
    if (layoutDirection() == Qt::RightToLeft) step = -step;
    const int count = static_cast<int>(tabs_.size());
    // If the shown tab is not in the list, the search starts from index 0.
    int index = 0;
    for (int i = 0; i < count; ++i)
        if (tabs_[std::size_t(i)].id == shownTab_) index = i;
    // Adding count before the second modulo keeps the index non-negative. With 4 tabs, index 0 and
    // step -1 give ((-1 % 4) + 4) % 4 = 3, the last tab.
    showTab(tabs_[std::size_t(((index + step) % count + count) % count)].id);
    event->accept();
}

} // namespace pagora::ui
