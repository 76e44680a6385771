#pragma once
// The status bar: page navigation ("Page n of m" or "Master: name"), the pointer's position, the
// selection count, the overflowing stories (a button that visits their last frames in turn), the
// substituted fonts, the saved state, the units, fitting and the logarithmic zoom slider.

#include <optional>
#include <string>

#include <QWidget>

#include "core/AppContext.h"
#include "model/Geometry.h"

class QComboBox;
class QLabel;
class QSlider;
class QToolButton;

namespace pagora::ui {

class StatusBar : public QWidget {
    Q_OBJECT
public:
    explicit StatusBar(core::AppContext& context, QWidget* parent = nullptr);

    // Re-reads everything it shows from the editor and the stores.
    void refresh();
    // The pointer's page position in points, or none when it left the canvas.
    void setPointer(std::optional<model::Point> page);
    // The frames the overflow button visits: the last frame of each overflowing story, those on
    // pages when there are any.
    std::vector<std::string> overflowFrames() const;
    // Selects and shows the overflowing frame after the selected item in the list, wrapping.
    void nextOverflow();

private:
    QString text(const std::string& key, const core::MessageParams& params = {}) const;

    core::AppContext& ctx_;
    QToolButton* prev_ = nullptr;
    QToolButton* page_ = nullptr;
    QToolButton* next_ = nullptr;
    QLabel* pointer_ = nullptr;
    QLabel* selection_ = nullptr;
    QToolButton* overflow_ = nullptr;
    QLabel* fonts_ = nullptr;
    QLabel* saved_ = nullptr;
    QComboBox* units_ = nullptr;
    QSlider* zoom_ = nullptr;
    QToolButton* percent_ = nullptr;
    bool updating_ = false;
};

} // namespace pagora::ui
