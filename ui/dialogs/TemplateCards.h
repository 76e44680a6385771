#pragma once
// The template cards of the backstage and the New Publication dialog: a thumbnail (the accent
// colour until it is drawn), the name and the description of each template. Thumbnails are drawn
// 30 ms after the cards show, from the template built for the current locale, and kept per
// template and locale while the program runs.

#include <functional>
#include <string>

#include "core/AppContext.h"

#include <QImage>
#include <QWidget>

class QLabel;

namespace pagora::ui {

class TemplateCards : public QWidget {
    Q_OBJECT
public:
    TemplateCards(core::AppContext& ctx, std::function<void(const std::string& id)> choose,
                  QWidget* parent = nullptr);

    // The first page of the template drawn within 240 × 240 pixels, or a null image when it
    // cannot be drawn (the failure is logged).
    static QImage thumbnail(core::AppContext& ctx, const std::string& id,
                            const std::string& locale);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void drawThumbnails();

    core::AppContext& ctx_;
    // Each template's picture.
    std::vector<std::pair<std::string, QLabel*>> cards_;
};

} // namespace pagora::ui
