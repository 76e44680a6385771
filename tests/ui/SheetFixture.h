#pragma once
// The dialog tests' window: the desktop window with the canvas, booted, shown and in English,
// with helpers that open a dialog as a command would, find the sheet's widgets and give them
// real mouse and key events.

#include <memory>
#include <string>
#include <vector>

#include "WindowFixture.h"

#include "model/NewPublication.h"
#include "model/NewRecords.h"
#include "ui/Sheet.h"
#include "ui/SheetHost.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>
#include <QTest>

namespace pagora::core {

inline model::PublicationPtr blankPublication(const char* locale, int pages = 1) {
    model::NewPublicationOptions options;
    options.locale = locale;
    options.pageCount = pages;
    return std::make_shared<const model::Publication>(model::newPublication(options));
}

class SheetFixture : public WindowFixture {
protected:
    SheetFixture() : WindowFixture("desktop", true) {}

    void SetUp() override {
        window->show();
        finishBoot();
        ctx().systemLocale = "en-GB";
    }

    AppContext& ctx() { return boot->context(); }

    // Opens the dialog as a command or panel would and lets the window show its sheet.
    ui::Sheet* open(const std::string& id, model::Json props = model::Json::object()) {
        result = "unset";
        ctx().ui.showDialog(id, std::move(props), [this](const model::Json& r) { result = r; });
        QApplication::processEvents();
        return window->sheets()->sheet();
    }

    template <class T> T* child(const char* name) {
        ui::Sheet* sheet = window->sheets()->sheet();
        return sheet ? sheet->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    }

    QPushButton* button(const QString& text) {
        for (QPushButton* b : window->sheets()->sheet()->findChildren<QPushButton*>())
            if (b->text() == text && b->isVisible()) return b;
        return nullptr;
    }

    // Replaces the publication with one page holding a frame of `text` per line.
    void publicationWith(const std::vector<std::u16string>& texts) {
        model::Publication p = *blankPublication("en-GB");
        model::Page page = *p.pages[0];
        double y = 40;
        for (const std::u16string& text : texts) {
            model::Story story = model::newStory(text);
            model::Item frame = model::newTextFrame({40, y, 300, 60}, story.id);
            story.frameIds = {frame.id};
            p.stories.put(story.id, std::make_shared<const model::Story>(story));
            page.items.push_back(std::make_shared<const model::Item>(frame));
            y += 80;
        }
        p.pages[0] = std::make_shared<const model::Page>(page);
        ctx().editor->replaceDocument(std::make_shared<const model::Publication>(p), {},
                                      std::nullopt);
    }

    model::Json result = "unset";
};

// Check boxes and radio buttons take clicks on their indicator and label only, not on the whole
// row their layout gives them.
inline void clickButton(QAbstractButton* button) {
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
}

inline void typeInto(QWidget* field, const QString& text) {
    field->setFocus();
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, text);
}

} // namespace pagora::core
