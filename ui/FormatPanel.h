#pragma once
// The Format tab of the right-hand panel: the properties of what is selected on the canvas as
// collapsible sections in a fixed order (character and paragraph, text box, table, picture,
// position and size, fill and line, text wrap), or, with nothing selected, a hint and the
// publication's facts. Every change is one editor step over all concerned items; sliders and
// colour drags carry a coalescing key so one drag is one undo step. The sections are rebuilt only
// when what is selected changes; otherwise their fields are refreshed in place.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QScrollArea>

#include "core/AppContext.h"
#include "model/Color.h"
#include "model/Item.h"
#include "model/Units.h"
#include "ui/FieldRows.h"
#include "ui/SelectionGeometry.h"

class QFormLayout;
class QLabel;
class QVBoxLayout;

namespace pagora::ui {

class FormatPanel : public QScrollArea {
    Q_OBJECT
public:
    explicit FormatPanel(core::AppContext& context, QWidget* parent = nullptr);

    void refresh();
    // Where the X and Y fields count from (the canvas's zero point); (0, 0) without it.
    void setZeroPoint(ZeroPointSource source) { zeroPoint_ = std::move(source); }
    QString headerText() const;
    // The titles of the sections shown, in order.
    QStringList sectionTitles() const;
    // A field or control by its accessible name, within the shown sections.
    template <class T> T* control(const QString& name) const {
        for (T* widget : findChildren<T*>())
            if (widget->accessibleName() == name) return widget;
        return nullptr;
    }

private:
    void rebuild();
    QFormLayout* addSection(const QString& title, bool open = true);
    std::string selectionKey() const;
    ZeroPointSource zeroPoint_;

    // Values of the selection.
    std::vector<model::ItemPtr> items() const;
    std::vector<model::Json> itemsJson() const;
    std::optional<model::Json> shared(const char* pointer) const;
    model::Unit unit() const;

    // Changes.
    void setFields(const std::string& label, const model::Json& fields,
                   std::optional<std::string> key = std::nullopt);
    // Sets one member of an object member of each item ("wrap" "offset"), only on items of the
    // type when one is given.
    void setMember(const std::string& label, const std::string& object, const std::string& member,
                   const model::Json& value, const std::string& type = {});
    void eachItem(const std::string& label,
                  const std::function<void(model::Publication&, const model::Item&)>& change,
                  std::optional<std::string> key = std::nullopt);

    // Sections.
    void buildCharacter();
    void buildParagraph();
    void buildTextBox();
    void buildTable();
    void buildPicture();
    void buildPosition();
    void buildFillAndLine();
    void buildWrap();
    void buildPublication();

    std::optional<model::Json> charValue(const char* key) const;
    std::optional<model::Json> paraValue(const char* key) const;
    void setChar(const model::Json& props);
    void setPara(const model::Json& props);
    void focusCanvas();

    core::AppContext& ctx_;
    QWidget* body_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    QLabel* header_ = nullptr;
    FieldRows rows_;
    std::vector<QString> titles_;
    std::string builtKey_;
    // The selection's format and item records, read once per refresh.
    mutable std::optional<core::SelectionFormat> format_;
    mutable std::optional<std::vector<model::Json>> itemsJson_;
};

} // namespace pagora::ui
