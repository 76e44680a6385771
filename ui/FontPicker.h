#pragma once
// The font family picker and the font size box shared by the ribbon, the panels and the dialogs.
// The picker is a 170 px button showing the family (or "(mixed)") that opens a popover with a
// search field and two groups, the program's own families ("Pagora") and the installed ones
// ("System"), each name drawn in its own face with a sample beside the script families. The size
// box takes a size above 0 and at most 1296 (comma as decimal point) and lists common sizes.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QComboBox>
#include <QFrame>
#include <QPointer>
#include <QToolButton>

#include "core/AppContext.h"
#include "ui/Pickers.h"

class QLineEdit;
class QListWidget;

namespace pagora::ui {

class FontPickerPopup : public QFrame {
    Q_OBJECT
public:
    FontPickerPopup(std::vector<std::string> shipped, std::vector<std::string> installed,
                    QWidget* parent = nullptr);
    std::function<void(const std::string&)> onPick;
    QLineEdit* search() const { return search_; }
    QListWidget* list() const { return list_; }

private:
    void fill();
    std::vector<std::string> shipped_, installed_;
    FamilyGroups groups_;
    QLineEdit* search_ = nullptr;
    QListWidget* list_ = nullptr;
};

class FontPicker : public QToolButton {
    Q_OBJECT
public:
    // `families` gives the shipped and the installed families when the popover opens.
    using FamilySource =
        std::function<std::pair<std::vector<std::string>, std::vector<std::string>>()>;
    explicit FontPicker(FamilySource families, QWidget* parent = nullptr);
    // Nothing: mixed.
    void setFamily(const std::optional<std::string>& family);
    std::function<void(const std::string&)> onPick;
    void openPopup();
    FontPickerPopup* popup() const { return popup_; }

private:
    FamilySource families_;
    // Cleared by Qt when the popup closes (it deletes itself) or goes with this button.
    QPointer<FontPickerPopup> popup_;
};

// The shipped families (in registry order) and the installed ones the registry lacks.
std::pair<std::vector<std::string>, std::vector<std::string>>
pickerFamilies(core::AppContext& context);
// Loads an installed family into the registry (which lays the publication out again when
// anything loaded); nothing for a family the registry has.
void loadFontFamily(core::AppContext& context, const std::string& family);
// Applies a family to the selected text, first loading an installed family into the registry
// (which lays the publication out again when anything loaded).
void applyFontFamily(core::AppContext& context, const std::string& family);

class FontSizeBox : public QComboBox {
    Q_OBJECT
public:
    explicit FontSizeBox(QWidget* parent = nullptr);
    // Nothing: mixed ("—").
    void setSize(std::optional<double> size);
    std::function<void(double)> onCommit;
    // After Enter or Escape.
    std::function<void()> onDone;
    // Whether Enter and Escape go on to the parents after their own work, so that a dialog
    // submits or cancels.
    bool passKeys = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void commit();
    QString shown() const;
    std::optional<double> size_;
};

} // namespace pagora::ui
