#pragma once
// The rows of the format panel's and the dialogs' forms: number and measurement fields, lists or
// segmented buttons, check boxes and colour buttons. Each row reads its value through a getter
// when the rows are refreshed (nothing: mixed) and reports a change through a setter; the owner
// refreshes all rows together after the values changed.

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QString>

#include "core/AppContext.h"
#include "model/Color.h"
#include "model/Json.h"
#include "model/Units.h"

class QCheckBox;
class QFormLayout;
class QWidget;

namespace pagora::ui {

class ColorButton;
class NumberField;

class FieldRows {
public:
    using Refresher = std::function<void()>;

    explicit FieldRows(core::AppContext& context) : ctx_(context) {}

    // The widget that owns the rows' widgets; the rows made before belong to the old owner.
    void setOwner(QWidget* owner) { owner_ = owner; }
    QWidget* owner() const { return owner_; }
    // The unit the measurement fields show and read, asked at each refresh.
    std::function<model::Unit()> unit;
    // Called after Enter or Escape in a field (the panel hands the focus back to the canvas).
    std::function<void()> onDone;
    // In a dialog buttons and check boxes take the focus, and Enter and Escape go on from a
    // field to the sheet, which submits or cancels; the panel leaves the focus on the canvas.
    bool inDialog = false;

    NumberField* number(QFormLayout* form, const QString& label, double min, double max,
                        double step, int decimals, const std::string& suffix,
                        std::function<std::optional<double>()> get,
                        std::function<void(double)> set);
    NumberField* measure(QFormLayout* form, const QString& label, double min, double max,
                         std::function<std::optional<double>()> get,
                         std::function<void(double)> set);
    enum class Look { List, Buttons };
    // A list (a mixed or unknown value shows "(mixed)" without being a choice) or segmented
    // buttons, three to a row (none pressed while mixed). Returns the row's widget.
    QWidget* choice(QFormLayout* form, const QString& label,
                    std::vector<std::pair<QString, model::Json>> options,
                    std::function<std::optional<model::Json>()> get,
                    std::function<void(const model::Json&)> set, Look look);
    // A check box, partly checked while mixed.
    QCheckBox* check(QFormLayout* form, const QString& label,
                     std::function<std::optional<bool>()> get, std::function<void(bool)> set);
    // A colour button; `get` gives nothing for mixed and an empty colour for none.
    ColorButton* color(QFormLayout* form, const QString& label, bool allowNone,
                       std::function<std::optional<std::optional<model::Color>>()> get,
                       std::function<void(std::optional<model::Color>, bool final)> set);

    // Adds a refresher of a row made elsewhere.
    void add(Refresher refresher) { refreshers_.push_back(std::move(refresher)); }
    void refresh() const;
    bool refreshing() const { return refreshing_; }
    // Forgets every row (their widgets go with their owner).
    void clear() { refreshers_.clear(); }

private:
    core::AppContext& ctx_;
    QWidget* owner_ = nullptr;
    std::vector<Refresher> refreshers_;
    mutable bool refreshing_ = false;
};

// The value of a JSON member as a number or a flag; nothing when absent (mixed) or of another type.
std::optional<double> asNumber(const std::optional<model::Json>& value);
std::optional<bool> asBool(const std::optional<model::Json>& value);
// A colour member: nothing when mixed, an empty colour for null.
std::optional<std::optional<model::Color>> asColor(const std::optional<model::Json>& value);

} // namespace pagora::ui
