/*
 * Implements the font family picker, its search popup and the font size box. Each click on the
 * picker builds a fresh popup from the family source. The popup refilters its list on every
 * keystroke and reports a pick, which the picker relays after closing the popup and showing the
 * family. The size box commits a parsed size on Enter, on a list choice or when focus leaves, and
 * reverts on Escape or unreadable text.
 */
#include "ui/FontPicker.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QVBoxLayout>

#include "core/InstalledFonts.h"
#include "model/Units.h"

#include <algorithm>

namespace pagora::ui {

namespace {

// Holds the bare family name on each family item, since the shown text may carry a sample. Header
// rows lack it, so clicking one yields an empty name and picks nothing.
constexpr int kFamilyRole = Qt::UserRole + 1;

} // namespace

FontPickerPopup::FontPickerPopup(std::vector<std::string> shipped,
                                 std::vector<std::string> installed, QWidget* parent)
    : QFrame(parent, Qt::Popup), shipped_(std::move(shipped)), installed_(std::move(installed)) {
    // Closing deletes the popup, which also clears the picker's QPointer to it.
    setAttribute(Qt::WA_DeleteOnClose);
    // The popup takes the window's theme colours.
    setAttribute(Qt::WA_WindowPropagation);
    setAccessibleName(QStringLiteral("Font"));
    setFrameShape(QFrame::StyledPanel);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    search_ = new QLineEdit(this);
    search_->setPlaceholderText(QStringLiteral("Search"));
    search_->setAccessibleName(QStringLiteral("Search"));
    column->addWidget(search_);
    list_ = new QListWidget(this);
    list_->setMinimumSize(260, 320);
    column->addWidget(list_);
    connect(search_, &QLineEdit::textChanged, this, [this] { fill(); });
    connect(search_, &QLineEdit::returnPressed, this, [this] {
        // Enter picks whatever groups_.first() gives, with no list selection needed; nothing
        // happens when it gives nothing.
        if (const auto first = groups_.first(); first && onPick) onPick(*first);
    });
    connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        const QString family = item->data(kFamilyRole).toString();
        if (!family.isEmpty() && onPick) onPick(family.toStdString());
    });
    fill();
    search_->setFocus();
}

void FontPickerPopup::fill() {
    groups_ = filterFamilies(shipped_, installed_, search_->text().toStdString());
    list_->clear();
    const auto group = [this](const QString& title, const std::vector<std::string>& families) {
        // An empty group adds no header, so a search that matches only installed families shows no
        // "Pagora" title.
        if (families.empty()) return;
        auto* header = new QListWidgetItem(title, list_);
        header->setFlags(Qt::NoItemFlags);
        QFont bold = header->font();
        bold.setBold(true);
        header->setFont(bold);
        for (const std::string& family : families) {
            QString text = QString::fromStdString(family);
            if (const std::string_view sample = scriptSample(family); !sample.empty())
                text += QStringLiteral("   ") +
                        QString::fromUtf8(sample.data(), qsizetype(sample.size()));
            auto* item = new QListWidgetItem(text, list_);
            item->setData(kFamilyRole, QString::fromStdString(family));
            QFont face = item->font();
            face.setFamily(QString::fromStdString(family));
            item->setFont(face);
        }
    };
    group(QStringLiteral("Pagora"), groups_.shipped);
    group(QStringLiteral("System"), groups_.installed);
}

FontPicker::FontPicker(FamilySource families, QWidget* parent)
    : QToolButton(parent), families_(std::move(families)) {
    setFixedWidth(170);
    setAccessibleName(QStringLiteral("Font"));
    setFocusPolicy(Qt::NoFocus);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    connect(this, &QToolButton::clicked, this, [this] { openPopup(); });
    setFamily(std::nullopt);
}

void FontPicker::setFamily(const std::optional<std::string>& family) {
    setText(family ? QString::fromStdString(*family) : QStringLiteral("(mixed)"));
    QFont face = font();
    // When mixed, the button keeps the face of the last family set.
    if (family) face.setFamily(QString::fromStdString(*family));
    setFont(face);
}

void FontPicker::openPopup() {
    auto [shipped, installed] = families_ ? families_() : decltype(families_()){};
    popup_ = new FontPickerPopup(std::move(shipped), std::move(installed), this);
    // The pick callback lives in the popup, so it guards the button with a QPointer. close() on a
    // popup with WA_DeleteOnClose defers the deletion, so the rest of the callback still runs.
    QPointer<FontPicker> self(this);
    popup_->onPick = [self](const std::string& family) {
        if (!self) return;
        if (self->popup_) self->popup_->close();
        self->setFamily(family);
        if (self->onPick) self->onPick(family);
    };
    popup_->adjustSize();
    popup_->move(mapToGlobal(QPoint(0, height())));
    popup_->show();
    popup_->search()->setFocus();
}

std::pair<std::vector<std::string>, std::vector<std::string>>
pickerFamilies(core::AppContext& context) {
    std::vector<std::string> shipped, installed;
    // Only bundled faces count as shipped, each family once, in the order of its first face.
    if (context.fonts)
        for (const text::FaceInfo& face : context.fonts->faces())
            if (face.source == text::FaceSource::Bundled &&
                std::find(shipped.begin(), shipped.end(), face.family) == shipped.end())
                shipped.push_back(face.family);
    if (context.installedFonts) installed = context.installedFonts->families().get().system;
    return {std::move(shipped), std::move(installed)};
}

void loadFontFamily(core::AppContext& context, const std::string& family) {
    // fontsChanged is raised only when ensureInstalledFamily reports that it loaded something.
    if (context.installedFonts && context.installedFonts->ensureInstalledFamily(family))
        context.fontsChanged();
}

void applyFontFamily(core::AppContext& context, const std::string& family) {
    if (!context.editor) return;
    // Loading comes first, so the family is already in the registry when the text takes it.
    loadFontFamily(context, family);
    context.editor->setCharProps(model::Json{{"fontFamily", family}});
}

FontSizeBox::FontSizeBox(QWidget* parent) : QComboBox(parent) {
    setEditable(true);
    setFixedWidth(64);
    setAccessibleName(QStringLiteral("Font size"));
    // NoInsert keeps typed sizes out of the preset list; a chosen preset is copied into the field
    // and committed like typed text.
    setInsertPolicy(QComboBox::NoInsert);
    for (double size : kFontSizes)
        addItem(QString::fromStdString(model::formatDecimal(size, 2)));
    lineEdit()->setPlaceholderText(QStringLiteral("—"));
    lineEdit()->installEventFilter(this);
    connect(this, &QComboBox::activated, this, [this](int index) {
        lineEdit()->setText(itemText(index));
        commit();
    });
}

QString FontSizeBox::shown() const {
    return size_ ? QString::fromStdString(model::formatDecimal(*size_, 2)) : QString();
}

void FontSizeBox::setSize(std::optional<double> size) {
    size_ = size;
    // The text is left alone while the user is typing in the field, so a refresh doesn't overwrite
    // a half-typed size.
    if (!lineEdit()->hasFocus()) lineEdit()->setText(shown());
}

void FontSizeBox::commit() {
    const std::optional<double> size = parseFontSize(lineEdit()->text().toStdString());
    if (!size) {
        lineEdit()->setText(shown());
        return;
    }
    // onCommit fires only on a real change: committing the size already held does nothing, while
    // any valid size counts as a change from the mixed state.
    const bool changed = size != size_;
    size_ = size;
    lineEdit()->setText(shown());
    if (changed && onCommit) onCommit(*size);
}

bool FontSizeBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lineEdit()) {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
            if (enter || key->key() == Qt::Key_Escape) {
                if (enter)
                    commit();
                else
                    lineEdit()->setText(shown());
                if (onDone) onDone();
                // The same key event is then sent to the parent so that a dialog can submit or
                // cancel; returning true keeps the line edit from handling the key itself.
                if (passKeys && parentWidget()) QCoreApplication::sendEvent(parentWidget(), event);
                return true;
            }
        } else if (event->type() == QEvent::FocusOut) {
            // Leaving the field commits too; after an Enter the size is already unchanged, so
            // onCommit does not fire twice.
            commit();
        }
    }
    return QComboBox::eventFilter(watched, event);
}

} // namespace pagora::ui
