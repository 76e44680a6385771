#include "ui/Ribbon.h"

#include <cmath>

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

#include "canvas/CanvasView.h"
#include "core/Commands.h"
#include "model/ItemOperations.h"
#include "model/PageOperations.h"
#include "model/PaperSize.h"
#include "model/Structure.h"
#include "ui/ColorSchemes.h"
#include "ui/FontPicker.h"

namespace pagora::ui {

namespace {

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

std::string withoutEllipsis(std::string label) {
    const std::string ellipsis = "…";
    if (label.size() >= ellipsis.size() &&
        label.compare(label.size() - ellipsis.size(), ellipsis.size(), ellipsis) == 0)
        label.resize(label.size() - ellipsis.size());
    return label;
}

} // namespace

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
    panel_ = new QWidget(this);
    panel_->setObjectName(QStringLiteral("ribbonPanel"));
    panel_->setFixedHeight(100);
    panelLayout_ = new QHBoxLayout(panel_);
    panelLayout_->setContentsMargins(6, 4, 6, 4);
    panelLayout_->setSpacing(4);
    layout->addWidget(panel_);
    setFocusPolicy(Qt::NoFocus);
    refresh();
}

QString Ribbon::label(const std::string& key, const std::string& fallback) const {
    if (key.empty()) return q(fallback);
    const std::string text = ctx_.messages.message(key);
    return q(text == key ? fallback : text);
}

void Ribbon::run(const std::string& id) {
    if (ctx_.commands) ctx_.commands->execute(id);
}

void Ribbon::refresh() {
    if (!ctx_.editor) return;
    std::vector<RibbonTab> tabs = visibleTabs(*ctx_.editor);
    const bool tabsChanged =
        tabs.size() != tabs_.size() ||
        !std::equal(tabs.begin(), tabs.end(), tabs_.begin(),
                    [](const RibbonTab& a, const RibbonTab& b) { return a.id == b.id; });
    tabs_ = std::move(tabs);
    shownTab_ = shownTab(tabs_, ctx_.ui.get().ribbonTab);
    if (tabsChanged || tabButtons_.empty()) rebuildTabs();
    for (auto& [button, id] : tabButtons_)
        button->setChecked(id == shownTab_);
    if (builtTab_ != shownTab_) rebuildPanel();
    refreshPickers();
    if (!ctx_.settings.current().ribbonCollapsed) peeking_ = false;
    panel_->setVisible(!ctx_.settings.current().ribbonCollapsed || peeking_);
    if (collapse_) collapse_->setText(ctx_.settings.current().ribbonCollapsed ? "⌄" : "⌃");
    if (!ctx_.commands) return;
    for (auto& [button, id] : buttons_) {
        const core::Command* command = ctx_.commands->command(id);
        if (!command) {
            // The indent buttons act on paragraphs directly.
            button->setEnabled(ctx_.editor && core::textTargeted(*ctx_.editor));
            continue;
        }
        bool enabled = false, checked = false;
        try {
            enabled = ctx_.commands->isEnabled(*command);
            checked = ctx_.commands->isChecked(*command);
        } catch (const std::exception&) {
            enabled = false;
        }
        button->setEnabled(enabled);
        if (button->isCheckable()) button->setChecked(checked);
    }
}

void Ribbon::showTab(const std::string& id) {
    ctx_.ui.set([&](core::UiState& s) { s.ribbonTab = id; });
    // A collapsed ribbon shows the clicked tab's panel until the pointer leaves the ribbon.
    peeking_ = ctx_.settings.current().ribbonCollapsed;
    refresh();
}

void Ribbon::leaveEvent(QEvent* event) {
    if (peeking_) {
        peeking_ = false;
        refresh();
    }
    QWidget::leaveEvent(event);
}

void Ribbon::rebuildTabs() {
    std::erase_if(buttons_,
                  [this](const auto& entry) { return tabRow_->isAncestorOf(entry.first); });
    while (QLayoutItem* item = tabLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    tabButtons_.clear();
    collapse_ = nullptr;
    auto* file = new QToolButton(tabRow_);
    file->setObjectName(QStringLiteral("fileButton"));
    file->setText(label("tab.file", "File"));
    file->setAccessibleName(file->text());
    file->setFocusPolicy(Qt::NoFocus);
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
    collapse_ = new QToolButton(tabRow_);
    collapse_->setAccessibleName(QStringLiteral("Collapse Ribbon"));
    collapse_->setFocusPolicy(Qt::NoFocus);
    connect(collapse_, &QToolButton::clicked, this, [this] { run("view.ribbon"); });
    tabLayout_->addWidget(collapse_);
}

QWidget* Ribbon::pickerWidget(const std::string& id, QWidget* parent) {
    const auto focusCanvas = [this] {
        if (auto* canvas = window()->findChild<canvas::CanvasView*>()) canvas->setFocus();
    };
    if (id == "picker:font") {
        fontPicker_ = new FontPicker([this] { return pickerFamilies(ctx_); }, parent);
        fontPicker_->onPick = [this, focusCanvas](const std::string& family) {
            applyFontFamily(ctx_, family);
            focusCanvas();
        };
        return fontPicker_;
    }
    sizeBox_ = new FontSizeBox(parent);
    sizeBox_->onCommit = [this](double size) {
        if (ctx_.editor) ctx_.editor->setCharProps(model::Json{{"fontSize", size}});
    };
    sizeBox_->onDone = focusCanvas;
    return sizeBox_;
}

void Ribbon::refreshPickers() {
    if (!ctx_.editor || (!fontPicker_ && !sizeBox_)) return;
    const bool enabled = core::textTargeted(*ctx_.editor);
    const core::SelectionFormat format =
        enabled ? ctx_.editor->getSelectionFormat() : core::SelectionFormat{};
    if (fontPicker_) {
        fontPicker_->setEnabled(enabled);
        const model::Json family = format.chars.value("fontFamily", model::Json());
        fontPicker_->setFamily(family.is_string() ? std::optional(family.get<std::string>())
                                                  : std::nullopt);
        // Without text to format the picker shows nothing rather than "(mixed)".
        if (!enabled) fontPicker_->setText({});
    }
    if (sizeBox_) {
        sizeBox_->setEnabled(enabled);
        const model::Json size = format.chars.value("fontSize", model::Json());
        sizeBox_->setSize(size.is_number() ? std::optional(size.get<double>()) : std::nullopt);
    }
}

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
    button->setAccessibleName(q(commandLabel.empty() ? text : commandLabel));
    button->setObjectName(q(control.id));
    if (command && command->isChecked) button->setCheckable(true);
    if (control.size == ControlSize::Large) {
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setMinimumSize(54, 78);
        button->setMaximumWidth(86);
    } else {
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    }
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
        refresh();
    });
    if (command || control.id.rfind("ui.indent", 0) == 0) buttons_.emplace_back(button, control.id);
    return button;
}

QToolButton* Ribbon::menuButton(const RibbonControl& control, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoRaise(true);
    button->setText(q(control.label));
    button->setAccessibleName(q(control.label));
    button->setObjectName(q(control.id));
    button->setPopupMode(QToolButton::InstantPopup);
    if (control.size == ControlSize::Large) {
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setMinimumSize(54, 78);
    }
    auto* menu = new QMenu(button);
    const std::string id = control.id.substr(5);
    connect(menu, &QMenu::aboutToShow, this, [this, menu, id] {
        menu->clear();
        fillMenu(menu, id);
    });
    button->setMenu(menu);
    return button;
}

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

void Ribbon::fillMenu(QMenu* menu, const std::string& id) {
    core::Editor& editor = *ctx_.editor;
    const auto change = [this](const std::string& label,
                               const std::function<void(model::Publication&)>& edit) {
        ctx_.editor->apply(label, edit);
        refresh();
    };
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
                ctx_.editor->setParagraphProps(model::Json{{key, 12}});
                refresh();
            });
        }
        menu->addSeparator();
        addCommandAction(menu, "format.paragraphDialog");
    } else if (id == "margins") {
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
        for (const char* paperId : {"iso-a3", "iso-a4", "iso-a5", "iso-a6", "iso-b5", "us-letter",
                                    "us-legal", "us-tabloid", "us-statement", "us-executive"}) {
            const model::PaperSize* paper = model::paperSize(paperId);
            if (!paper) continue;
            QAction* action = menu->addAction(q(paper->name));
            action->setCheckable(true);
            action->setChecked(setup.paperId == paperId);
            connect(action, &QAction::triggered, this, [change, paper] {
                change("Page size", [paper](model::Publication& p) {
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
    } else if (id == "styles") {
        const bool enabled = core::textTargeted(editor);
        for (const auto& [styleId, style] : editor.publication()->paragraphStyles) {
            QAction* action = menu->addAction(q(style->name));
            action->setEnabled(enabled);
            connect(action, &QAction::triggered, this, [this, styleId = styleId] {
                ctx_.editor->applyParagraphStyle(styleId);
                refresh();
            });
        }
    } else if (id == "shapes") {
        if (!ctx_.commands) return;
        for (const auto& command : ctx_.commands->commands())
            if (command->category == "insert/shapes") addCommandAction(menu, command->id);
    } else if (id == "schemes") {
        for (const ColorScheme& scheme : colorSchemes()) {
            QAction* action = menu->addAction(QString::fromUtf8(scheme.name));
            connect(action, &QAction::triggered, this, [change, &scheme] {
                change(std::string("Colour scheme: ") + scheme.name,
                       [&](model::Publication& p) { applyColorScheme(p, scheme); });
            });
        }
    } else if (id == "lineWeight" || id == "dash") {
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
    for (const RibbonGroup& group : ribbonGroups(shownTab_)) {
        auto* box = new QWidget(panel_);
        box->setObjectName(QStringLiteral("ribbonGroup"));
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(4, 0, 4, 0);
        column->setSpacing(2);
        auto* controls = new QHBoxLayout;
        controls->setSpacing(2);
        QVBoxLayout* smallColumn = nullptr;
        int smallCount = 0;
        QHBoxLayout* pickers = nullptr;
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
            QToolButton* button = control.id.rfind("menu:", 0) == 0 ? menuButton(control, box)
                                                                    : commandButton(control, box);
            if (control.size == ControlSize::Large) {
                smallColumn = nullptr;
                controls->addWidget(button);
                continue;
            }
            // Small and icon buttons stack three to a column.
            if (!smallColumn || smallCount == 3) {
                smallColumn = new QVBoxLayout;
                smallColumn->setSpacing(0);
                controls->addLayout(smallColumn);
                smallCount = 0;
            }
            smallColumn->addWidget(button);
            ++smallCount;
        }
        column->addLayout(controls, 1);
        auto* footer = new QHBoxLayout;
        auto* caption = new QLabel(label(group.labelKey, group.label), box);
        caption->setObjectName(QStringLiteral("groupLabel"));
        caption->setAlignment(Qt::AlignHCenter);
        footer->addWidget(caption, 1);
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
    int index = 0;
    for (int i = 0; i < count; ++i)
        if (tabs_[std::size_t(i)].id == shownTab_) index = i;
    showTab(tabs_[std::size_t(((index + step) % count + count) % count)].id);
    event->accept();
}

} // namespace pagora::ui
