#pragma once
// The ribbon: the "File" button, the fixed and contextual tabs, the quick-access buttons, and
// the shown tab's groups of buttons and menus. Buttons run registry commands by id, never take
// the keyboard focus, and follow the commands' enabled and checked states on every editor change.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <QWidget>

#include "core/AppContext.h"
#include "ui/RibbonModel.h"

class QHBoxLayout;
class QMenu;
class QScrollArea;
class QToolButton;

namespace pagora::ui {

class FontPicker;
class FontSizeBox;
class ShapesGallery;
class StylesGallery;
struct ThemeColors;

class Ribbon : public QWidget {
    Q_OBJECT
public:
    explicit Ribbon(core::AppContext& context, QWidget* parent = nullptr);

    // Re-reads the visible tabs and every button's state.
    void refresh();
    const std::string& currentTab() const { return shownTab_; }
    // Shows a tab (when visible) and remembers it.
    void showTab(const std::string& id);
    // The button bound to a command id on the shown tab, or null.
    QToolButton* buttonFor(const std::string& commandId) const;

    // The shown tab's galleries, or null.
    StylesGallery* stylesGallery() const { return stylesGallery_; }
    ShapesGallery* shapesGallery() const { return shapesGallery_; }

    // Whether a collapsed ribbon shows a tab's panel for the moment.
    bool peeking() const { return peeking_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void rebuildTabs();
    void rebuildPanel();
    QToolButton* commandButton(const RibbonControl& control, QWidget* parent);
    QWidget* controlWidget(const RibbonControl& control, QWidget* parent);
    QWidget* colorControl(const RibbonControl& control, QWidget* parent);
    QWidget* columnsField(const RibbonControl& control, QWidget* parent);
    void setIcon(QToolButton* button, const RibbonControl& control);
    const ThemeColors& colors() const;
    QWidget* pickerWidget(const std::string& id, QWidget* parent);
    void refreshPickers();
    QToolButton* menuButton(const RibbonControl& control, QWidget* parent);
    void fillMenu(QMenu* menu, const std::string& id);
    void addCommandAction(QMenu* menu, const std::string& id);
    void run(const std::string& id);
    QString label(const std::string& key, const std::string& fallback) const;

    core::AppContext& ctx_;
    QWidget* tabRow_ = nullptr;
    QHBoxLayout* tabLayout_ = nullptr;
    QScrollArea* panelScroll_ = nullptr;
    QWidget* panel_ = nullptr;
    QHBoxLayout* panelLayout_ = nullptr;
    std::vector<RibbonTab> tabs_;
    std::string shownTab_ = "home";
    std::string builtTab_;
    std::vector<std::pair<QToolButton*, std::string>> buttons_;
    std::vector<std::pair<QToolButton*, std::string>> tabButtons_;
    QToolButton* collapse_ = nullptr;
    FontPicker* fontPicker_ = nullptr;
    FontSizeBox* sizeBox_ = nullptr;
    StylesGallery* stylesGallery_ = nullptr;
    ShapesGallery* shapesGallery_ = nullptr;
    // The shown tab's colour buttons, fields and labels re-read the editor through these.
    std::vector<std::function<void()>> refreshers_;
    std::string builtTheme_;
    bool peeking_ = false;
};

} // namespace pagora::ui
