/*
 * Shows a searchable command list: each edit of the query field rebuilds the list from the
 * registry's palette rows. `ids_` and `enabled_` run parallel to the list rows, so a row index
 * picks both the command and whether it may run. Arrow, Return and Escape keys are caught on the
 * field, so focus stays in it while the highlight moves. Running a command calls the close
 * callback first, then the run callback with the command's id.
 */
#include "ui/CommandPalette.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

namespace pagora::ui {

CommandPalette::CommandPalette(const core::ExtensionRegistry& registry, bool isMac,
                               core::LabelLookup labels,
                               std::function<void(const std::string&)> run,
                               std::function<void()> close, QWidget* parent)
    : QFrame(parent), registry_(registry), isMac_(isMac), labels_(std::move(labels)),
      run_(std::move(run)), close_(std::move(close)) {
    setObjectName(QStringLiteral("commandPalette"));
    setAccessibleName(QStringLiteral("Command Palette"));
    setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    field_ = new QLineEdit(this);
    field_->setPlaceholderText(QStringLiteral("Type a command…"));
    field_->setAccessibleName(QStringLiteral("Type a command…"));
    field_->installEventFilter(this);
    layout->addWidget(field_);
    list_ = new QListWidget(this);
    list_->setAccessibleName(QStringLiteral("Commands"));
    // The list never takes focus, so typing always goes to the query field.
    list_->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(list_);
    empty_ = new QLabel(QStringLiteral("No matching commands"), this);
    empty_->hide();
    layout->addWidget(empty_);
    connect(field_, &QLineEdit::textChanged, this, [this](const QString& q) { update(q); });
    connect(list_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { activate(list_->row(item)); });
    resize(560, 420);
}

void CommandPalette::reset() {
    field_->clear();
    // Called directly because `clear()` on an already empty field emits no `textChanged` signal,
    // and the list would not be rebuilt.
    update({});
}

void CommandPalette::update(const QString& query) {
    list_->clear();
    ids_.clear();
    enabled_.clear();
    for (const core::PaletteRow& row :
         core::paletteRows(registry_, query.toStdString(), isMac_, labels_)) {
        // A checked command gets a tick; a row in group "Edit" with label "Copy" and shortcut
        // "Ctrl+C" reads "Edit: Copy    Ctrl+C".
        QString text = row.node.checked && *row.node.checked ? QStringLiteral("✓ ") : QString();
        if (!row.group.empty()) text += QString::fromStdString(row.group) + QStringLiteral(": ");
        text += QString::fromStdString(row.node.label);
        if (!row.node.shortcut.empty())
            text += QStringLiteral("    ") + QString::fromStdString(row.node.shortcut);
        auto* item = new QListWidgetItem(text, list_);
        // Disabled rows stay listed but greyed; `activate` refuses them.
        if (!row.node.enabled) item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
        ids_.push_back(row.node.id);
        enabled_.push_back(row.node.enabled);
    }
    empty_->setVisible(ids_.empty());
    // The first row is highlighted so Return runs the best match at once; with no rows nothing is
    // highlighted.
    list_->setCurrentRow(ids_.empty() ? -1 : 0);
}

void CommandPalette::activate(int row) {
    // Rejects no highlight (-1), a row past the end, and disabled rows.
    if (row < 0 || row >= static_cast<int>(ids_.size()) || !enabled_[std::size_t(row)]) return;
    // The id is copied before `close_` runs.
    const std::string id = ids_[std::size_t(row)];
    if (close_) close_();
    if (run_) run_(id);
}

bool CommandPalette::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const int count = static_cast<int>(ids_.size());
        switch (key->key()) {
        case Qt::Key_Down:
            // The highlight stops at the last row instead of wrapping; Up below stops at the
            // first.
            if (count) list_->setCurrentRow(std::min(list_->currentRow() + 1, count - 1));
            return true;
        case Qt::Key_Up:
            if (count) list_->setCurrentRow(std::max(list_->currentRow() - 1, 0));
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            activate(list_->currentRow());
            return true;
        case Qt::Key_Escape:
            if (close_) close_();
            return true;
        default:
            break;
        }
    }
    // All other keys reach the field as usual, so typing edits the query.
    return QFrame::eventFilter(watched, event);
}

} // namespace pagora::ui
