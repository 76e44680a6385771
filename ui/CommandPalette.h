#pragma once
// The command palette: a search field over the registry's commands, ranked as the user types.
// Enter or a click runs the highlighted enabled command (the palette closes first); Escape or a
// press outside closes it.

#include <functional>
#include <string>
#include <vector>

#include <QFrame>

#include "core/MenuModel.h"

class QLabel;
class QLineEdit;
class QListWidget;

namespace pagora::ui {

class CommandPalette : public QFrame {
    Q_OBJECT
public:
    // `run` runs a command id through the window's menu-event path; `close` hides the palette.
    CommandPalette(const core::ExtensionRegistry& registry, bool isMac, core::LabelLookup labels,
                   std::function<void(const std::string&)> run, std::function<void()> close,
                   QWidget* parent = nullptr);

    // Empties the query and lists every command.
    void reset();
    QLineEdit* field() const { return field_; }
    // The command ids listed, in order.
    std::vector<std::string> listedIds() const { return ids_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void update(const QString& query);
    void activate(int row);

    const core::ExtensionRegistry& registry_;
    bool isMac_;
    core::LabelLookup labels_;
    std::function<void(const std::string&)> run_;
    std::function<void()> close_;
    QLineEdit* field_ = nullptr;
    QListWidget* list_ = nullptr;
    QLabel* empty_ = nullptr;
    std::vector<std::string> ids_;
    std::vector<bool> enabled_;
};

} // namespace pagora::ui
