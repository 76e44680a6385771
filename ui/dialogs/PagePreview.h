#pragma once
// A small drawing of a page for the setup and guides dialogs: the page with a drop shadow, the
// margin box dashed in pink, the column gutters shaded blue and guides in green.

#include <vector>

#include "model/Geometry.h"
#include "model/Publication.h"

#include <QWidget>

namespace pagora::ui {

class PagePreview : public QWidget {
    Q_OBJECT
public:
    explicit PagePreview(int size = 150, QWidget* parent = nullptr);

    struct Content {
        double width = 612, height = 792;
        model::Rect margins; // the margin box in page points
        int columns = 1;
        double gutter = 0;
        std::vector<model::Guide> guides;
    };
    void setContent(Content content);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int size_;
    Content content_;
};

} // namespace pagora::ui
