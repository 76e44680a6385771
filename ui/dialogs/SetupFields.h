#pragma once
// The paper picker and setup fields shared by the New Publication dialog's blank tab and the Page
// Setup dialog: a searchable paper list by group, a page preview, orientation, size, margins,
// column guides, bleed and, for new publications, pages and facing pages.

#include <optional>
#include <string>

#include "core/AppContext.h"
#include "model/SetupDraft.h"
#include "model/Units.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QRadioButton;
class QSpinBox;

namespace pagora::ui {

class LengthField;
class PagePreview;

enum class PageCountField { Hidden, Shown };

class SetupFields : public QWidget {
    Q_OBJECT
public:
    SetupFields(core::AppContext& ctx, model::Unit unit, model::SetupDraft draft,
                PageCountField pages, QWidget* parent = nullptr);

    const model::SetupDraft& draft() const { return draft_; }
    // Why the draft cannot be used (an unreadable field first), or nothing.
    std::optional<std::string> error() const;

Q_SIGNALS:
    void changed();

private:
    // Shows the draft in the fields; `typing` keeps the field being typed in as it is.
    void showDraft(LengthField* typing = nullptr);
    void refresh();

    core::AppContext& ctx_;
    model::Unit unit_;
    model::SetupDraft draft_;
    bool updating_ = false;
    QLineEdit* search_ = nullptr;
    QListWidget* papers_ = nullptr;
    PagePreview* preview_ = nullptr;
    QLabel* paperName_ = nullptr;
    QRadioButton* portrait_ = nullptr;
    QRadioButton* landscape_ = nullptr;
    LengthField* width_ = nullptr;
    LengthField* height_ = nullptr;
    LengthField* top_ = nullptr;
    LengthField* bottom_ = nullptr;
    LengthField* inside_ = nullptr;
    LengthField* outside_ = nullptr;
    QLabel* insideLabel_ = nullptr;
    QLabel* outsideLabel_ = nullptr;
    QSpinBox* columns_ = nullptr;
    LengthField* gutter_ = nullptr;
    LengthField* bleed_ = nullptr;
    QSpinBox* pages_ = nullptr;
    QCheckBox* facing_ = nullptr;
    QLabel* alert_ = nullptr;
};

// "{w} × {h} {unit}" with one decimal.
QString sizeText(double width, double height, model::Unit unit);

} // namespace pagora::ui
