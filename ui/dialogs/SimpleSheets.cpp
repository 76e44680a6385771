// The small dialogs: About, Go to Page, Insert Table and Preferences.

#include "core/Editor.h"
#include "core/Settings.h"
#include "core/TableInsertion.h"
#include "ui/Sheet.h"
#include "ui/dialogs/DialogSupport.h"
#include "ui/dialogs/Dialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace pagora::ui {

namespace {

// Adds a button that dismisses the sheet through cancel(). It is used for both Cancel and Close,
// and the button is returned in case the caller needs it.
QPushButton* closeButton(Sheet* sheet, const QString& label, ButtonRole role) {
    QPushButton* button = sheet->addButton(label, role);
    QObject::connect(button, &QPushButton::clicked, sheet, [sheet] { sheet->cancel(); });
    return button;
}

// The 8 × 10 cell grid of the Insert Table dialog: hovering highlights the table a click makes.
class TableGrid : public QWidget {
public:
    // kCell is the cell pitch in pixels. The extra pixel in the fixed size leaves room for the
    // last edge.
    static constexpr int kRows = 8, kColumns = 10, kCell = 22;

    // chosen_ receives 1-based row and column counts when a cell is clicked.
    TableGrid(std::function<void(int, int)> chosen, QWidget* parent)
        : QWidget(parent), chosen_(std::move(chosen)) {
        setFixedSize(kColumns * kCell + 1, kRows * kCell + 1);
        setMouseTracking(true);
        setAccessibleName(QStringLiteral("Table size"));
    }
    // Sets the counts shown while the pointer is not over a cell.
    void setCounts(int rows, int columns) {
        rows_ = rows;
        columns_ = columns;
        update();
    }

protected:
    void mouseMoveEvent(QMouseEvent* event) override {
        // Recomputed on every move. Outside the grid this becomes empty, and the highlight falls
        // back to the counts.
        hover_ = cellAt(event->position().toPoint());
        update();
    }
    void leaveEvent(QEvent*) override {
        hover_.reset();
        update();
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (const auto cell = cellAt(event->position().toPoint()))
            chosen_(cell->first + 1, cell->second + 1);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // A hovered cell takes precedence over the counts set from the spin boxes.
        const int rows = hover_ ? hover_->first + 1 : rows_;
        const int columns = hover_ ? hover_->second + 1 : columns_;
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kColumns; ++c) {
                // Each cell is drawn 2 px smaller than its pitch, which leaves the gap between
                // cells. Counts larger than the grid simply light up every cell.
                const QRect cell(c * kCell, r * kCell, kCell - 2, kCell - 2);
                painter.fillRect(cell, r < rows && c < columns ? QColor(77, 144, 254)
                                                               : QColor(220, 224, 230));
            }
    }

private:
    std::optional<std::pair<int, int>> cellAt(QPoint at) const {
        // Coordinates are checked for being negative because integer division rounds toward zero.
        // Without that check, x = -5 would give c = 0 and count as the first column.
        const int r = at.y() / kCell, c = at.x() / kCell;
        if (at.x() < 0 || at.y() < 0 || r >= kRows || c >= kColumns) return std::nullopt;
        return std::pair{r, c};
    }

    std::function<void(int, int)> chosen_;
    std::optional<std::pair<int, int>> hover_;
    // These defaults match the spin boxes' starting value of 3.
    int rows_ = 3, columns_ = 3;
};

} // namespace

Sheet* makeAboutSheet(core::AppContext& ctx, const model::Json&) {
    auto* sheet = new Sheet(text(ctx, "dlg.about.title", "About Pagora DTP"), 420);
    auto* symbol = new QLabel(QStringLiteral("▤"), sheet);
    QFont big = symbol->font();
    big.setPixelSize(40);
    symbol->setFont(big);
    symbol->setAlignment(Qt::AlignCenter);
    sheet->body()->addWidget(symbol);
    auto* name = new QLabel(QStringLiteral("<b>Pagora DTP</b>"), sheet);
    name->setAlignment(Qt::AlignCenter);
    sheet->body()->addWidget(name);
    // Without a platform object, the kind shown is "web".
    const std::string kind = ctx.platform ? ctx.platform->kind() : "web";
    auto* version = new QLabel(
        q(ctx.messages.message("dlg.about.version", {{"v", "0.1.1"}}) + " · " + kind), sheet);
    version->setAlignment(Qt::AlignCenter);
    sheet->body()->addWidget(version);
    auto* about = new QLabel(text(ctx, "dlg.about.body", ""), sheet);
    about->setWordWrap(true);
    sheet->body()->addWidget(about);
    // "ready" is shown only for the state kIntegrationOk; any other state is shown as
    // "placeholder".
    for (const auto& [service, state] : ctx.ui.get().integrations)
        sheet->body()->addWidget(
            new QLabel(q(service) + QStringLiteral(": ") +
                           (state == core::kIntegrationOk ? QStringLiteral("ready")
                                                          : QStringLiteral("placeholder")),
                       sheet));
    auto* fonts = new QLabel(text(ctx, "dlg.about.fonts", ""), sheet);
    fonts->setWordWrap(true);
    sheet->body()->addWidget(fonts);
    closeButton(sheet, QStringLiteral("Close"), ButtonRole::Primary);
    return sheet;
}

Sheet* makeGotoSheet(core::AppContext& ctx, const model::Json&) {
    // Returns nullptr when no editor is open.
    if (!ctx.editor) return nullptr;
    auto* sheet = new Sheet(text(ctx, "dlg.goto.title", "Go to Page"), 320);
    const int count = static_cast<int>(ctx.editor->publication()->pages.size());
    auto* row = new QHBoxLayout;
    auto* field = new QSpinBox(sheet);
    field->setObjectName(QStringLiteral("gotoPage"));
    // The field counts pages from 1, while the editor's activePage counts from 0, hence the +1 on
    // the next line.
    field->setRange(1, count);
    field->setValue(ctx.editor->view().activePage + 1);
    row->addWidget(new QLabel(text(ctx, "dlg.goto.page", "Page number"), sheet));
    row->addWidget(field);
    row->addWidget(new QLabel(QStringLiteral("(1–%1)").arg(count), sheet));
    sheet->body()->addLayout(row);
    closeButton(sheet, QStringLiteral("Cancel"), ButtonRole::Secondary);
    QPushButton* ok = sheet->addButton(QStringLiteral("OK"), ButtonRole::Primary);
    QObject::connect(ok, &QPushButton::clicked, sheet, [&ctx, sheet, field] {
        // Converted back to a zero-based index, which becomes both the sheet's result and the page
        // the editor moves to.
        const int page = field->value() - 1;
        sheet->finish(page);
        ctx.editor->setActivePage(page);
    });
    sheet->setInitialFocus(field);
    return sheet;
}

Sheet* makeInsertTableSheet(core::AppContext& ctx, const model::Json&) {
    if (!ctx.editor) return nullptr;
    auto* sheet = new Sheet(text(ctx, "dlg.table.title", "Insert Table"), 360);
    // Shared by a grid click and OK. It finishes the sheet with the rows and columns as JSON, then
    // inserts the table into the editor.
    const auto insert = [&ctx, sheet](int rows, int columns) {
        sheet->finish(model::Json{{"rows", rows}, {"columns", columns}});
        core::insertTable(*ctx.editor, rows, columns);
    };
    // A click on the grid inserts at once, without OK.
    auto* grid = new TableGrid(insert, sheet);
    sheet->body()->addWidget(grid, 0, Qt::AlignHCenter);
    auto* form = new QFormLayout;
    auto* rows = new QSpinBox(sheet);
    // The spin-box limits come from core and are separate from the grid's 8 × 10 size.
    rows->setRange(1, core::kMaxInsertedRows);
    rows->setValue(3);
    auto* columns = new QSpinBox(sheet);
    columns->setRange(1, core::kMaxInsertedColumns);
    columns->setValue(3);
    form->addRow(QStringLiteral("Rows"), rows);
    form->addRow(QStringLiteral("Columns"), columns);
    sheet->body()->addLayout(form);
    // Keeps the grid's highlight equal to the spin boxes whenever either one changes.
    const auto follow = [grid, rows, columns] { grid->setCounts(rows->value(), columns->value()); };
    QObject::connect(rows, &QSpinBox::valueChanged, sheet, follow);
    QObject::connect(columns, &QSpinBox::valueChanged, sheet, follow);
    closeButton(sheet, QStringLiteral("Cancel"), ButtonRole::Secondary);
    QPushButton* ok = sheet->addButton(QStringLiteral("OK"), ButtonRole::Primary);
    QObject::connect(ok, &QPushButton::clicked, sheet,
                     [insert, rows, columns] { insert(rows->value(), columns->value()); });
    return sheet;
}

Sheet* makePreferencesSheet(core::AppContext& ctx, const model::Json&) {
    // Every change is written to the settings at once; the only button closes.
    auto* sheet = new Sheet(text(ctx, "dlg.prefs.title", "Preferences"), 520);
    // Read only for starting values; every later change goes through ctx.settings.update.
    const core::Settings& s = ctx.settings.current();
    auto* form = new QFormLayout;
    auto* theme = new QComboBox(sheet);
    theme->setObjectName(QStringLiteral("prefsTheme"));
    const std::pair<const char*, const char*> themes[] = {
        {"system", "System"}, {"light", "Light"}, {"dark", "Dark"}};
    for (const auto& [id, label] : themes) {
        // Each label is looked up under "dlg.prefs.theme.<id>", and the item data is the id. A
        // stored theme not in this list leaves System current.
        theme->addItem(text(ctx, (std::string("dlg.prefs.theme.") + id).c_str(), label), id);
        if (s.theme == id) theme->setCurrentIndex(theme->count() - 1);
    }
    form->addRow(text(ctx, "dlg.prefs.theme", "Theme"), theme);
    auto* units = new QComboBox(sheet);
    // Automatic is the first item, so it stays current unless the stored units match a unit id.
    units->addItem(QStringLiteral("Automatic (from locale)"), QStringLiteral("auto"));
    for (const model::Unit unit : model::kAllUnits) {
        units->addItem(q(std::string(model::unitId(unit))), q(std::string(model::unitId(unit))));
        if (s.units == model::unitId(unit)) units->setCurrentIndex(units->count() - 1);
    }
    form->addRow(text(ctx, "dlg.prefs.units", "Default units"), units);
    auto* snap = new QSpinBox(sheet);
    snap->setRange(1, 40);
    // The stored tolerance is truncated to an int, and the spin box holds it within 1 to 40.
    snap->setValue(static_cast<int>(s.snapTolerance));
    form->addRow(QStringLiteral("Snap distance"), snap);
    // Each nudge field edits a value in points with three decimals, from 0.001 to 720. Every
    // change is written under the given settings key.
    const auto nudge = [&](const char* label, const char* key, double value) {
        auto* field = new QDoubleSpinBox(sheet);
        field->setRange(0.001, 720);
        field->setDecimals(3);
        field->setSuffix(QStringLiteral(" pt"));
        field->setValue(value);
        QObject::connect(field, &QDoubleSpinBox::valueChanged, sheet, [&ctx, key](double v) {
            ctx.settings.update({{key, v}});
        });
        form->addRow(QString::fromUtf8(label), field);
    };
    nudge("Nudge (Alt + arrow)", "nudgeFine", s.nudgeFine);
    nudge("Nudge (arrow)", "nudgeNormal", s.nudgeNormal);
    nudge("Nudge (Shift + arrow)", "nudgeCoarse", s.nudgeCoarse);
    auto* embed = new QCheckBox(
        text(ctx, "dlg.prefs.embedFonts", "Embed non-bundled fonts in saved publications"), sheet);
    embed->setChecked(s.embedFonts);
    auto* system = new QCheckBox(
        text(ctx, "dlg.prefs.systemFonts", "Use fonts installed on this computer"), sheet);
    system->setChecked(s.systemFonts);
    // Installed system fonts can be turned on only when a platform exists and its kind is not
    // "web".
    system->setEnabled(ctx.platform && ctx.platform->kind() != "web");
    sheet->body()->addLayout(form);
    sheet->body()->addWidget(embed);
    sheet->body()->addWidget(system);
    sheet->body()->addWidget(new QLabel(
        text(ctx, "dlg.prefs.restart", "Some changes apply to new publications."), sheet));
    // The connections are made after the starting values are set, so building the sheet writes
    // nothing back to the settings.
    QObject::connect(theme, &QComboBox::currentIndexChanged, sheet, [&ctx, theme] {
        ctx.settings.update({{"theme", theme->currentData().toString().toStdString()}});
        // A theme change is applied at once, not only when a new publication is opened.
        ctx.applyThemeAndLanguage();
    });
    QObject::connect(units, &QComboBox::currentIndexChanged, sheet, [&ctx, units] {
        ctx.settings.update({{"units", units->currentData().toString().toStdString()}});
    });
    QObject::connect(snap, &QSpinBox::valueChanged, sheet, [&ctx](int v) {
        ctx.settings.update({{"snapTolerance", v}});
    });
    QObject::connect(embed, &QCheckBox::toggled, sheet, [&ctx](bool on) {
        ctx.settings.update({{"embedFonts", on}});
    });
    QObject::connect(system, &QCheckBox::toggled, sheet, [&ctx](bool on) {
        ctx.settings.update({{"systemFonts", on}});
    });
    // Close dismisses the sheet through cancel(); the settings were already written as each field
    // changed.
    closeButton(sheet, QStringLiteral("Close"), ButtonRole::Primary);
    return sheet;
}

} // namespace pagora::ui
