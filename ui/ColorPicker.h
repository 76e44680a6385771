#pragma once
// The colour button and the colour picker it opens: "None" where allowed, the publication's
// swatches, the fixed palette, RGB or CMYK sliders with number boxes and a HEX field, and a button
// that adds the current colour as a swatch. Choosing a swatch, a palette colour or "None" closes
// the picker; the sliders and the HEX field change the colour live.

#include <array>
#include <functional>
#include <optional>
#include <vector>

#include <QFrame>
#include <QPointer>
#include <QToolButton>

#include "model/Color.h"
#include "model/Style.h"
#include "ui/Pickers.h"

class QLineEdit;
class QSlider;
class QSpinBox;
class QPushButton;
class QLabel;

namespace pagora::ui {

class ColorPicker : public QFrame {
    Q_OBJECT
public:
    struct Setup {
        std::optional<model::Color> current; // nothing: no colour
        std::vector<model::Swatch> swatches;
        bool allowNone = true;
        bool showSwatches = true;
        // A name field above the colours (for editing a swatch), committed when left.
        std::optional<std::string> name;
    };
    explicit ColorPicker(Setup setup, QWidget* parent = nullptr);

    // Called with every change (nothing: "None"); `final` is false for live slider changes.
    std::function<void(std::optional<model::Color>, bool final)> onChange;
    // Adds the colour as a swatch named by its hexadecimal form.
    std::function<void(const model::Color&)> onAddSwatch;
    std::function<void(const std::string&)> onRename;

    // The HEX field (for tests).
    QLineEdit* hexField() const { return hex_; }
    const ColorChannels& channels() const { return channels_; }

private:
    void showChannels();
    void setModel(ColorModel model);
    void channelsChanged(bool final);
    void choose(std::optional<model::Color> color);

    Setup setup_;
    ColorChannels channels_;
    QLineEdit* hex_ = nullptr;
    QPushButton* rgbButton_ = nullptr;
    QPushButton* cmykButton_ = nullptr;
    std::array<QLabel*, 4> labels_{};
    std::array<QSlider*, 4> sliders_{};
    std::array<QSpinBox*, 4> boxes_{};
    bool updating_ = false;
};

// A button showing a colour ("?" when mixed, empty for none) that opens the picker.
class ColorButton : public QToolButton {
    Q_OBJECT
public:
    explicit ColorButton(QWidget* parent = nullptr);

    // Outer nothing: mixed; inner nothing: no colour.
    void setColor(std::optional<std::optional<model::Color>> color,
                  const std::vector<model::Swatch>& swatches);
    void setAllowNone(bool allow) { allowNone_ = allow; }
    void setShowSwatches(bool show) { showSwatches_ = show; }
    void setName(std::string name) { name_ = std::move(name); }
    std::function<void(std::optional<model::Color>, bool final)> onChange;
    std::function<void(const model::Color&)> onAddSwatch;
    std::function<void(const std::string&)> onRename;
    // The picker while it is open.
    ColorPicker* picker() const { return picker_; }
    void openPicker();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<std::optional<model::Color>> color_;
    std::vector<model::Swatch> swatches_;
    bool allowNone_ = true;
    bool showSwatches_ = true;
    std::optional<std::string> name_;
    // Cleared by Qt when the popup closes (it deletes itself) or goes with this button.
    QPointer<ColorPicker> picker_;
};

} // namespace pagora::ui
