/*
 * Builds a popup for choosing a colour and the small button that opens it. ColorButton keeps a
 * possibly mixed colour and copies it, with its swatches and options, into a Setup for each new
 * ColorPicker it opens. The picker's working state is `channels_`: sliders, number boxes and the
 * HEX field write into it, `showChannels` copies it back to every widget, and `channelsChanged`
 * reports it through `onChange`. Choosing a swatch, a palette colour or "None" reports a final
 * colour and closes the popup. The button forwards the picker's three callbacks to its own.
 */
#include "ui/ColorPicker.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include "model/ColorResolution.h"

namespace pagora::ui {

namespace {

QColor toQColor(const model::Color& color, const std::vector<model::Swatch>& swatches) {
    // Resolving through the swatch list lets a swatch reference be drawn in its swatch's colour.
    const model::Rgba rgba = model::toRgba(color, swatches);
    return QColor::fromRgbF(float(rgba.r), float(rgba.g), float(rgba.b), float(rgba.a));
}

QPushButton* chip(const QColor& color, const QString& name, bool marked, QWidget* parent) {
    auto* button = new QPushButton(parent);
    // Clicks on a chip never take keyboard focus, so focus stays where the user was typing.
    button->setFixedSize(18, 18);
    button->setAccessibleName(name);
    button->setToolTip(name);
    button->setFocusPolicy(Qt::NoFocus);
    // A marked chip gets a 2px blue border instead of the thin grey one; the fill is the colour's
    // `#rrggbb` name.
    button->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; border: %2; }")
            .arg(color.name(), marked ? QStringLiteral("2px solid #2563eb")
                                      : QStringLiteral("1px solid rgba(128, 128, 128, 0.5)")));
    return button;
}

} // namespace

ColorPicker::ColorPicker(Setup setup, QWidget* parent)
    : QFrame(parent, Qt::Popup), setup_(std::move(setup)) {
    // `choose` calls `close()`, which deletes the popup, so its owner must not keep a plain
    // pointer to it.
    setAttribute(Qt::WA_DeleteOnClose);
    // The popup takes the window's theme colours.
    setAttribute(Qt::WA_WindowPropagation);
    setAccessibleName(QStringLiteral("Colour picker"));
    setFrameShape(QFrame::StyledPanel);
    // The channels start from the current colour, resolved against the swatches, before any widget
    // exists; `showChannels` at the end pushes them into the widgets.
    channels_ = channelsFor(setup_.current, setup_.swatches);
    const std::string currentHex =
        setup_.current ? model::hexColorString(*setup_.current, setup_.swatches) : std::string();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(8);
    if (setup_.name) {
        auto* name = new QLineEdit(QString::fromStdString(*setup_.name), this);
        name->setAccessibleName(QStringLiteral("Name"));
        // `editingFinished` fires on Return or when the field loses focus; the name is passed on
        // trimmed.
        connect(name, &QLineEdit::editingFinished, this, [this, name] {
            if (onRename) onRename(name->text().trimmed().toStdString());
        });
        column->addWidget(name);
    }
    if (setup_.allowNone) {
        auto* none = new QPushButton(QStringLiteral("None"), this);
        none->setFocusPolicy(Qt::NoFocus);
        // Reports "no colour" as final and closes the picker.
        connect(none, &QPushButton::clicked, this, [this] { choose(std::nullopt); });
        column->addWidget(none);
    }
    if (setup_.showSwatches && !setup_.swatches.empty()) {
        column->addWidget(new QLabel(QStringLiteral("Swatches"), this));
        auto* grid = new QGridLayout();
        grid->setSpacing(3);
        for (std::size_t i = 0; i < setup_.swatches.size(); ++i) {
            const model::Swatch& swatch = setup_.swatches[i];
            auto* button = chip(toQColor(swatch.color, setup_.swatches),
                                QString::fromStdString(swatch.name), false, this);
            connect(button, &QPushButton::clicked, this,
                    [this, id = swatch.id] { choose(model::swatchRef(id)); });
            // Ten chips per row: swatch 13 goes to row 1, column 3.
            grid->addWidget(button, int(i / 10), int(i % 10));
        }
        column->addLayout(grid);
    }
    column->addWidget(new QLabel(QStringLiteral("Palette"), this));
    auto* palette = new QGridLayout();
    palette->setSpacing(3);
    for (std::size_t i = 0; i < kPaletteColors.size(); ++i) {
        const QString hex = QString::fromLatin1(kPaletteColors[i]);
        // Only a palette chip whose hex text equals the current colour's hex form exactly is
        // marked.
        auto* button = chip(QColor(hex), hex, hex.toStdString() == currentHex, this);
        connect(button, &QPushButton::clicked, this,
                [this, hex] { choose(model::parseHexColor(hex.toStdString())); });
        palette->addWidget(button, int(i / 10), int(i % 10));
    }
    column->addLayout(palette);

    auto* models = new QHBoxLayout();
    rgbButton_ = new QPushButton(QStringLiteral("RGB"), this);
    cmykButton_ = new QPushButton(QStringLiteral("CMYK"), this);
    // Both buttons are checkable, but their checked state is always reset by `showChannels`, so
    // clicking the active one does not leave both unchecked.
    for (QPushButton* button : {rgbButton_, cmykButton_}) {
        button->setCheckable(true);
        button->setFocusPolicy(Qt::NoFocus);
        models->addWidget(button);
    }
    connect(rgbButton_, &QPushButton::clicked, this, [this] { setModel(ColorModel::Rgb); });
    connect(cmykButton_, &QPushButton::clicked, this, [this] { setModel(ColorModel::Cmyk); });
    models->addWidget(new QLabel(QStringLiteral("HEX"), this));
    hex_ = new QLineEdit(this);
    hex_->setAccessibleName(QStringLiteral("HEX"));
    hex_->setFixedWidth(80);
    connect(hex_, &QLineEdit::editingFinished, this, [this] {
        // Text that is not a colour is ignored.
        const std::optional<model::Color> color = model::parseHexColor(hex_->text().toStdString());
        if (!color) return;
        // The parsed colour is plain, so no swatches are needed; it is converted into the current
        // model so the RGB or CMYK view stays as it was.
        channels_ = convertChannels(channelsFor(color, {}), channels_.model);
        showChannels();
        channelsChanged(true);
    });
    models->addWidget(hex_);
    column->addLayout(models);

    auto* sliders = new QGridLayout();
    for (int i = 0; i < 4; ++i) {
        labels_[i] = new QLabel(this);
        sliders_[i] = new QSlider(Qt::Horizontal, this);
        boxes_[i] = new QSpinBox(this);
        sliders->addWidget(labels_[i], i, 0);
        sliders->addWidget(sliders_[i], i, 1);
        sliders->addWidget(boxes_[i], i, 2);
        // `updating_` stops the `setValue` and `setRange` calls made by `showChannels` from
        // echoing back as user edits.
        connect(sliders_[i], &QSlider::valueChanged, this, [this, i](int value) {
            if (updating_) return;
            channels_.values[i] = value;
            showChannels();
            // While the handle is dragged the change is live (final false); the release below
            // sends the final one. Keyboard or wheel steps arrive with the slider not down and are
            // final at once.
            channelsChanged(!sliders_[i]->isSliderDown());
        });
        connect(sliders_[i], &QSlider::sliderReleased, this, [this] { channelsChanged(true); });
        connect(boxes_[i], &QSpinBox::valueChanged, this, [this, i](int value) {
            if (updating_) return;
            channels_.values[i] = value;
            showChannels();
            channelsChanged(true);
        });
    }
    column->addLayout(sliders);
    // A swatch can be added only when the picker was opened with a colour.
    if (setup_.current) {
        auto* add = new QPushButton(QStringLiteral("Add swatch"), this);
        add->setFocusPolicy(Qt::NoFocus);
        connect(add, &QPushButton::clicked, this, [this] {
            if (onAddSwatch) onAddSwatch(colorFromChannels(channels_));
        });
        column->addWidget(add);
    }
    showChannels();
}

void ColorPicker::showChannels() {
    updating_ = true;
    const bool cmyk = channels_.model == ColorModel::Cmyk;
    rgbButton_->setChecked(!cmyk);
    cmykButton_->setChecked(cmyk);
    static const char* const kRgb[] = {"R", "G", "B", ""};
    static const char* const kCmyk[] = {"C", "M", "Y", "K"};
    for (int i = 0; i < 4; ++i) {
        // The fourth row is shown only for CMYK's K; RGB uses three.
        const bool shown = cmyk || i < 3;
        labels_[i]->setVisible(shown);
        sliders_[i]->setVisible(shown);
        boxes_[i]->setVisible(shown);
        const QString name = QString::fromLatin1(cmyk ? kCmyk[i] : kRgb[i]);
        labels_[i]->setText(name);
        sliders_[i]->setAccessibleName(name);
        boxes_[i]->setAccessibleName(name);
        const int maximum = cmyk ? 100 : 255;
        sliders_[i]->setRange(0, maximum);
        boxes_[i]->setRange(0, maximum);
        // Keeps the values inside the model's range: in CMYK a value of 180 becomes 100.
        channels_.values[i] = std::clamp(channels_.values[i], 0, maximum);
        sliders_[i]->setValue(channels_.values[i]);
        boxes_[i]->setValue(channels_.values[i]);
    }
    // While the user is typing in the HEX field its text is left as typed, not replaced by the
    // formatted form.
    if (!hex_->hasFocus())
        hex_->setText(
            QString::fromStdString(model::hexColorString(colorFromChannels(channels_), {})));
    updating_ = false;
}

void ColorPicker::setModel(ColorModel model) {
    channels_ = convertChannels(channels_, model);
    showChannels();
}

void ColorPicker::channelsChanged(bool final) {
    if (onChange) onChange(colorFromChannels(channels_), final);
}

void ColorPicker::choose(std::optional<model::Color> color) {
    if (onChange) onChange(std::move(color), true);
    // The `onChange` call comes first, because `close()` deletes this picker.
    close();
}

ColorButton::ColorButton(QWidget* parent) : QToolButton(parent) {
    setFixedSize(36, 22);
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QToolButton::clicked, this, [this] { openPicker(); });
}

void ColorButton::setColor(std::optional<std::optional<model::Color>> color,
                           const std::vector<model::Swatch>& swatches) {
    color_ = std::move(color);
    swatches_ = swatches;
    // "?" marks a mixed colour; otherwise the colour is painted over the button instead.
    setText(color_ ? QString() : QStringLiteral("?"));
    update();
}

void ColorButton::openPicker() {
    ColorPicker::Setup setup;
    // A mixed colour opens the picker with no current colour.
    if (color_) setup.current = *color_;
    setup.swatches = swatches_;
    setup.allowNone = allowNone_;
    setup.showSwatches = showSwatches_;
    setup.name = name_;
    picker_ = new ColorPicker(std::move(setup), this);
    // The callbacks check the button is still alive before touching it.
    QPointer<ColorButton> self(this);
    picker_->onChange = [self](std::optional<model::Color> color, bool final) {
        if (!self) return;
        // A colour from the picker replaces a mixed state, so the next paint shows it.
        self->color_ = color;
        self->update();
        if (self->onChange) self->onChange(std::move(color), final);
    };
    picker_->onAddSwatch = [self](const model::Color& color) {
        if (self && self->onAddSwatch) self->onAddSwatch(color);
    };
    picker_->onRename = [self](const std::string& name) {
        if (self && self->onRename) self->onRename(name);
    };
    // Sized before moving, so the popup opens with its full size just below the button's
    // bottom-left corner.
    picker_->adjustSize();
    picker_->move(mapToGlobal(QPoint(0, height())));
    picker_->show();
}

void ColorButton::paintEvent(QPaintEvent* event) {
    QToolButton::paintEvent(event);
    // Nothing is drawn for a mixed colour or for no colour.
    if (!color_ || !*color_) return;
    QPainter painter(this);
    painter.setPen(QColor(0, 0, 0, 80));
    painter.setBrush(toQColor(**color_, swatches_));
    // Inset 4px from the top and left and 5px from the right and bottom, with corners rounded by
    // 3px.
    painter.drawRoundedRect(rect().adjusted(4, 4, -5, -5), 3, 3);
}

} // namespace pagora::ui
