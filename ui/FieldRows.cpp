/*
 * Builds each kind of form row and registers a refresher closure for it, so that one refresh()
 * pulls every row's value through its getter and writes it into the widget. User edits flow the
 * other way, straight from each widget's signal into the row's setter. The widgets are parented to
 * the owner set when they are made, while the refresher list stays here until clear(). The as*
 * helpers turn a getter's optional JSON into the three-way values the rows take, where no value
 * means mixed.
 */
#include "ui/FieldRows.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QToolButton>

#include "core/Editor.h"
#include "model/ColorResolution.h"
#include "model/Ids.h"
#include "model/PublicationJson.h"
#include "model/Styles.h"
#include "ui/ColorPicker.h"
#include "ui/NumberField.h"

namespace pagora::ui {

namespace {

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

std::optional<double> asNumber(const std::optional<model::Json>& value) {
    if (!value || !value->is_number()) return std::nullopt;
    return value->get<double>();
}

std::optional<bool> asBool(const std::optional<model::Json>& value) {
    if (!value || !value->is_boolean()) return std::nullopt;
    return value->get<bool>();
}

// There are three states: no outer value for mixed, an empty inner colour for JSON null (no
// colour), and otherwise the colour read from the JSON.
std::optional<std::optional<model::Color>> asColor(const std::optional<model::Json>& value) {
    if (!value) return std::nullopt;
    if (value->is_null()) return std::optional<model::Color>();
    return std::optional(model::colorFromJson(*value));
}

NumberField* FieldRows::number(QFormLayout* form, const QString& label, double min, double max,
                               double step, int decimals, const std::string& suffix,
                               std::function<std::optional<double>()> get,
                               std::function<void(double)> set) {
    auto* field = new NumberField(
        {NumberField::Kind::Number, {min, max}, decimals, suffix, step, inDialog}, owner_);
    field->setAccessibleName(label);
    field->setOnCommit(std::move(set));
    if (onDone) field->setOnDone(onDone);
    form->addRow(label, field);
    // The getter moves into the refresher, which passes its optional result, empty when mixed,
    // straight to the field.
    add([field, get = std::move(get)] { field->setValue(get()); });
    return field;
}

NumberField* FieldRows::measure(QFormLayout* form, const QString& label, double min, double max,
                                std::function<std::optional<double>()> get,
                                std::function<void(double)> set) {
    auto* field =
        new NumberField({NumberField::Kind::Measurement, {min, max}, 2, "", 1, inDialog}, owner_);
    field->setAccessibleName(label);
    field->setOnCommit(std::move(set));
    if (onDone) field->setOnDone(onDone);
    form->addRow(label, field);
    add([this, field, get = std::move(get)] {
        // The unit is set before the value, so the value appears in the unit current at this
        // refresh; without a unit source the field keeps its last unit.
        if (unit) field->setUnit(unit());
        field->setValue(get());
    });
    return field;
}

QWidget* FieldRows::choice(QFormLayout* form, const QString& label,
                           std::vector<std::pair<QString, model::Json>> options,
                           std::function<std::optional<model::Json>()> get,
                           std::function<void(const model::Json&)> set, Look look) {
    if (look == Look::List) {
        auto* box = new QComboBox(owner_);
        box->setAccessibleName(label);
        // Long choices ("Paragraph (optimal)") need not widen the form; the field grows anyway.
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        box->setMinimumContentsLength(8);
        for (const auto& [text, value] : options)
            box->addItem(text);
        // The extra "(mixed)" entry sits at index options.size(), outside this range, so choosing
        // it sets nothing.
        QObject::connect(box, &QComboBox::activated, box, [options, set](int index) {
            if (index >= 0 && index < int(options.size())) set(options[index].second);
        });
        form->addRow(label, box);
        add([this, box, options, get = std::move(get)] {
            const std::optional<model::Json> value = get();
            const QString mixedText = q(ctx_.messages.message("ui.mixed"));
            int index = -1;
            // The loop has no break, so if two options hold equal values the later one is
            // selected.
            for (std::size_t i = 0; value && i < options.size(); ++i)
                if (options[i].second == *value) index = int(i);
            // The "(mixed)" entry is appended at most once, only when the box holds just the
            // options. It is removed again once a real option matches, so the options keep indices
            // 0 to size − 1.
            if (index < 0) {
                // A mixed or unknown value shows "(mixed)" without being a choice.
                if (box->count() == int(options.size())) box->addItem(mixedText);
                index = int(options.size());
            } else if (box->count() > int(options.size())) {
                box->removeItem(int(options.size()));
            }
            box->setCurrentIndex(index);
        });
        return box;
    }
    // Segmented buttons, three to a row so that long choices fit the panel's width.
    auto* row = new QWidget(owner_);
    row->setAccessibleName(label);
    auto* layout = new QGridLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    std::vector<QToolButton*> group;
    for (const auto& [text, value] : options) {
        auto* button = new QToolButton(row);
        button->setText(text);
        button->setAccessibleName(label + QStringLiteral(": ") + text);
        button->setCheckable(true);
        button->setFocusPolicy(inDialog ? Qt::StrongFocus : Qt::NoFocus);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        QObject::connect(button, &QToolButton::clicked, button, [set, value] { set(value); });
        const int index = int(group.size());
        // Buttons fill a grid three wide: the fifth option (index 4) goes to row 1, column 1.
        layout->addWidget(button, index / 3, index % 3);
        group.push_back(button);
    }
    form->addRow(label, row);
    add([group, options, get = std::move(get)] {
        const std::optional<model::Json> value = get();
        // Exactly the buttons whose value equals the getter's are checked; a mixed value leaves
        // every button unchecked.
        for (std::size_t i = 0; i < group.size(); ++i)
            group[i]->setChecked(value && *value == options[i].second);
    });
    return row;
}

QCheckBox* FieldRows::check(QFormLayout* form, const QString& label,
                            std::function<std::optional<bool>()> get,
                            std::function<void(bool)> set) {
    auto* box = new QCheckBox(label, owner_);
    box->setAccessibleName(label);
    box->setFocusPolicy(inDialog ? Qt::StrongFocus : Qt::NoFocus);
    QObject::connect(box, &QCheckBox::clicked, box, [set](bool on) { set(on); });
    form->addRow(box);
    add([box, get = std::move(get)] {
        const std::optional<bool> value = get();
        // The box is tristate only while mixed, so once a value is known a click moves between
        // checked and unchecked and never back to the partial state.
        box->setTristate(!value);
        box->setCheckState(!value ? Qt::PartiallyChecked : *value ? Qt::Checked : Qt::Unchecked);
    });
    return box;
}

ColorButton* FieldRows::color(QFormLayout* form, const QString& label, bool allowNone,
                              std::function<std::optional<std::optional<model::Color>>()> get,
                              std::function<void(std::optional<model::Color>, bool)> set) {
    auto* button = new ColorButton(owner_);
    button->setAccessibleName(label);
    button->setAllowNone(allowNone);
    if (inDialog) button->setFocusPolicy(Qt::StrongFocus);
    button->onChange = std::move(set);
    // Adding a swatch is one editor step named "Add swatch", with a fresh id and the colour's hex
    // string as its name.
    button->onAddSwatch = [this](const model::Color& color) {
        const std::string hex = model::hexColorString(color, {});
        ctx_.editor->apply("Add swatch", [&](model::Publication& p) {
            model::Swatch swatch;
            swatch.id = model::makeId("swatch");
            swatch.name = hex;
            swatch.color = color;
            model::putSwatch(p, swatch);
        });
    };
    form->addRow(label, button);
    add([this, button, get = std::move(get)] {
        // The publication's swatches are passed along with the colour at each refresh, so the
        // button sees swatches added since it was made.
        button->setColor(get(), ctx_.editor->publication()->swatches);
    });
    return button;
}

void FieldRows::refresh() const {
    // refreshing() reads true while the refreshers run, so code reached from a widget change
    // during a refresh can tell it apart from a user's edit. Refreshers run in the order their
    // rows were added.
    refreshing_ = true;
    for (const Refresher& refresher : refreshers_)
        refresher();
    refreshing_ = false;
}

} // namespace pagora::ui
