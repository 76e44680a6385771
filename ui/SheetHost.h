#pragma once
// The layer over the main window that shows one sheet at a time above a dimmed backdrop. A press
// on the backdrop cancels the sheet; closing it gives the focus back to where it was.

#include <string>

#include <QPointer>
#include <QWidget>

namespace pagora::ui {

class Sheet;

class SheetHost : public QWidget {
    Q_OBJECT
public:
    // Covers `window` and follows its size.
    explicit SheetHost(QWidget* window);

    // Replaces the sheet shown (the old one is closed without a result) and focuses the new one.
    // `key` tells which dialog request the sheet answers.
    void showSheet(Sheet* sheet, std::string key);
    // Hides and deletes the sheet; nothing without one.
    void closeSheet();
    Sheet* sheet() const { return sheet_; }
    const std::string& key() const { return key_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void place();

    QPointer<Sheet> sheet_;
    QPointer<QWidget> returnFocus_;
    std::string key_;
};

} // namespace pagora::ui
