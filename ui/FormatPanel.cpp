/*
 * Shows editable rows for the current selection or for the text being edited, grouped in
 * collapsible sections inside a scroll area. refresh clears the cached item JSON and selection
 * format, then computes a key from the selection. It rebuilds the sections only when that key
 * differs from the last one, and always ends by refreshing the row values. Getters read shared
 * values across the selected items' JSON or the selection's character and paragraph format.
 * Setters write through the editor, and eachItem runs per-item edits inside one editor apply with
 * an undo label and an optional key. Each rebuild creates a new body_ widget that replaces the old
 * one as the scroll area's widget.
 */
#include "ui/FormatPanel.h"

#include <cmath>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include "canvas/CanvasView.h"
#include "core/Commands.h"
#include "model/ColorResolution.h"
#include "model/Ids.h"
#include "model/ItemGeometry.h"
#include "model/ItemOperations.h"
#include "model/PublicationJson.h"
#include "model/Structure.h"
#include "model/TableOperations.h"
#include "ui/ColorPicker.h"
#include "ui/FontPicker.h"
#include "ui/GradientStops.h"
#include "ui/NumberField.h"
#include "ui/SelectionGeometry.h"
#include "ui/TextFormatFields.h"

namespace pagora::ui {

namespace {

using model::Json;

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

// Upper-cases only an ASCII lowercase first letter, so the type "image" shows as "Image" in the
// header. An empty string stays empty.
std::string capitalized(std::string text) {
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = char(text[0] - 'a' + 'A');
    return text;
}

// Null when the item has no shape data. It serves both as a test and for reading the geometry
// kind.
const model::ShapeData* shapeOf(const model::Item& item) {
    return item.as<model::ShapeData>();
}

} // namespace

FormatPanel::FormatPanel(core::AppContext& context, QWidget* parent)
    : QScrollArea(parent), ctx_(context), rows_(context) {
    // rows_ asks the panel for the current unit each time it needs it, and returns focus to the
    // canvas when a field is done.
    rows_.unit = [this] { return unit(); };
    rows_.onDone = [this] { focusCanvas(); };
    setObjectName(QStringLiteral("formatPanel"));
    setAccessibleName(q(ctx_.messages.message("panel.format")));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The first refresh builds the initial sections. Without an editor it returns early and
    // nothing is built.
    refresh();
}

// ---- Selection values

std::vector<model::ItemPtr> FormatPanel::items() const {
    // With no editor the selection is empty, so every caller sees no items.
    return ctx_.editor ? ctx_.editor->selectedItems() : std::vector<model::ItemPtr>{};
}

std::vector<model::Json> FormatPanel::itemsJson() const {
    // The JSON of the selected items is built once per refresh and reused by every shared() call.
    // refresh resets the cache so that values read after an edit are current. Each call returns a
    // copy.
    if (!itemsJson_) {
        itemsJson_.emplace();
        for (const model::ItemPtr& item : items())
            itemsJson_->push_back(model::toJson(*item));
    }
    return *itemsJson_;
}

// pointer is a JSON pointer such as "/columns/count", looked up across every selected item's JSON
// by sharedValue. An empty result is what the rows treat as no single value.
std::optional<model::Json> FormatPanel::shared(const char* pointer) const {
    return sharedValue(itemsJson(), model::Json::json_pointer(pointer));
}

// An unrecognised units id in the publication falls back to points. This needs an editor.
model::Unit FormatPanel::unit() const {
    return model::unitFromId(ctx_.editor->publication()->units).value_or(model::Unit::Pt);
}

std::optional<model::Json> FormatPanel::charValue(const char* key) const {
    // The selection format is fetched lazily and kept until the next refresh resets it. A key
    // absent from the character record gives no value.
    if (!format_) format_ = ctx_.editor->getSelectionFormat();
    if (!format_->chars.contains(key)) return std::nullopt;
    return format_->chars.at(key);
}

std::optional<model::Json> FormatPanel::paraValue(const char* key) const {
    // Same caching as charValue, but reads the paragraph record.
    if (!format_) format_ = ctx_.editor->getSelectionFormat();
    if (!format_->para.contains(key)) return std::nullopt;
    return format_->para.at(key);
}

void FormatPanel::setChar(const model::Json& props) {
    ctx_.editor->setCharProps(props);
}

void FormatPanel::setPara(const model::Json& props) {
    ctx_.editor->setParagraphProps(props);
}

void FormatPanel::setFields(const std::string& label, const model::Json& fields,
                            std::optional<std::string> key) {
    // key, when present, goes into ApplyOptions along with the undo label, as the opacity slider
    // does with "opacity".
    ctx_.editor->updateSelectedItems(fields, label, core::ApplyOptions{std::move(key), {}});
}

// Replaces one member of an object field on each selected item and keeps the field's other
// members. For example, setting columns.count to 3 on {count 2, gutter 12} writes {count 3, gutter
// 12}. A non-empty type skips items of other types. An item without the object starts from an
// empty record.
void FormatPanel::setMember(const std::string& label, const std::string& object,
                            const std::string& member, const model::Json& value,
                            const std::string& type) {
    eachItem(label, [&](model::Publication& p, const model::Item& item) {
        if (!type.empty() && item.type != type) return;
        Json record = model::toJson(item).value(object, Json::object());
        record[member] = value;
        model::updateItem(p, item.id, Json{{object, record}});
    });
}

void FormatPanel::eachItem(
    const std::string& label,
    const std::function<void(model::Publication&, const model::Item&)>& change,
    std::optional<std::string> key) {
    // The items are captured before apply, so change receives each item as selected, while it
    // writes into the working publication passed by the editor. An empty selection applies
    // nothing.
    const std::vector<model::ItemPtr> selected = items();
    if (selected.empty()) return;
    ctx_.editor->apply(
        label,
        [&](model::Publication& working) {
            for (const model::ItemPtr& item : selected)
                change(working, *item);
        },
        core::ApplyOptions{std::move(key), {}});
}

// Finds a CanvasView among the window's children. If there is none, focus stays where it is.
void FormatPanel::focusCanvas() {
    if (auto* canvas = window()->findChild<canvas::CanvasView*>()) canvas->setFocus();
}

// ---- Building

QFormLayout* FormatPanel::addSection(const QString& title, bool open) {
    // The title is recorded for sectionTitles in build order. The toggle and form are appended to
    // column_, so sections appear in the order they are added.
    titles_.push_back(title);
    auto* toggle = new QPushButton(body_);
    toggle->setText((open ? QStringLiteral("▾ ") : QStringLiteral("▸ ")) + title);
    toggle->setAccessibleName(title);
    toggle->setCheckable(true);
    toggle->setChecked(open);
    toggle->setFlat(true);
    toggle->setFocusPolicy(Qt::NoFocus);
    toggle->setStyleSheet(QStringLiteral("text-align: left; font-weight: bold; padding: 4px 2px;"));
    column_->addWidget(toggle);
    auto* content = new QWidget(body_);
    auto* form = new QFormLayout(content);
    form->setContentsMargins(8, 0, 4, 8);
    form->setRowWrapPolicy(QFormLayout::WrapLongRows);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setLabelAlignment(Qt::AlignLeft);
    content->setVisible(open);
    column_->addWidget(content);
    // The toggle's checked state drives both the arrow in its text and the form's visibility. The
    // widgets captured here belong to body_, and the next rebuild replaces body_ along with them.
    connect(toggle, &QPushButton::toggled, this, [toggle, content, title](bool shown) {
        content->setVisible(shown);
        toggle->setText((shown ? QStringLiteral("▾ ") : QStringLiteral("▸ ")) + title);
    });
    return form;
}

// The key changes whenever the sections or rows a rebuild would create would differ. It records
// the edited frame and story or "S", then for each item its id, its type, shape kind, image asset
// or "-", and table size. For example, a table t1 with 3 rows and 4 columns appends
// "|t1:table3x4". The units, fill type and list type follow.
std::string FormatPanel::selectionKey() const {
    // With no editor the key is empty.
    if (!ctx_.editor) return {};
    const core::Selection& selection = ctx_.editor->selection();
    std::string key =
        selection.text ? "T" + selection.text->frameId + "/" + selection.text->storyId : "S";
    for (const model::ItemPtr& item : items()) {
        key += "|" + item->id + ":" + item->type;
        if (const auto* shape = shapeOf(*item)) key += std::to_string(int(shape->geometry.kind));
        if (const auto* image = item->as<model::ImageData>()) key += image->assetId.value_or("-");
        if (const auto* table = item->as<model::TableData>())
            key += std::to_string(table->rows.size()) + "x" + std::to_string(table->cols.size());
    }
    // The units are part of the key, so a change of units rebuilds every measure row.
    key += "@" + ctx_.editor->publication()->units;
    // The fill type and the list type decide which fill and list rows are shown. Those rows appear
    // and disappear only while the sections are built: when a row with the widest label shows up
    // later, QFormLayout in Qt 6.4 re-wraps the other rows and gives a wrapped row no height.
    if (const auto fill = shared("/fill/type")) key += "/fill:" + fill->dump();
    // paraValue fills format_ here, which is why refresh resets format_ before computing the key.
    // A list value that is not an object counts as "none", and an object without a type adds an
    // empty type.
    if (const auto list = paraValue("list"))
        key += "/list:" + (list->is_object() ? list->value("type", std::string()) : "none");
    return key;
}

QString FormatPanel::headerText() const {
    // Empty before the first build.
    return header_ ? header_->text() : QString();
}

QStringList FormatPanel::sectionTitles() const {
    QStringList out;
    for (const QString& title : titles_)
        out << title;
    return out;
}

void FormatPanel::refresh() {
    // The order matters here. The caches are cleared first, so that both the key and the row
    // values read the current selection. When the key is unchanged, the existing widgets are kept
    // and only their values are refreshed.
    if (!ctx_.editor) return;
    format_.reset();
    itemsJson_.reset();
    const std::string key = selectionKey();
    if (key != builtKey_) {
        builtKey_ = key;
        rebuild();
    }
    const std::vector<model::ItemPtr> selected = items();
    // Text editing takes precedence for the header. Otherwise a single item shows its name, or its
    // capitalized type when the name is empty. Several items show a count such as "3 selected",
    // and an empty selection shows the no-selection message.
    if (ctx_.editor->isEditingText())
        header_->setText(q(ctx_.messages.message("panel.character")));
    else if (selected.size() == 1)
        header_->setText(
            q(selected[0]->name.empty() ? capitalized(selected[0]->type) : selected[0]->name));
    else if (selected.size() > 1)
        header_->setText(QString::number(selected.size()) + QStringLiteral(" selected"));
    else
        header_->setText(q(ctx_.messages.message("panel.noSelection")));
    rows_.refresh();
}

void FormatPanel::rebuild() {
    // Rows and titles from the previous build are dropped before any new row is added.
    rows_.clear();
    titles_.clear();
    body_ = new QWidget(this);
    rows_.setOwner(body_);
    column_ = new QVBoxLayout(body_);
    column_->setContentsMargins(8, 8, 8, 8);
    column_->setSpacing(2);
    header_ = new QLabel(body_);
    QFont big = header_->font();
    big.setBold(true);
    // The header is bold and 15% larger than the label's default font.
    big.setPointSizeF(big.pointSizeF() * 1.15);
    header_->setFont(big);
    header_->setAccessibleName(QStringLiteral("Selection"));
    column_->addWidget(header_);

    const std::vector<model::ItemPtr> selected = items();
    const bool editing = ctx_.editor->isEditingText();
    // On an empty selection both any and all return false. all checks emptiness explicitly because
    // std::all_of over an empty range is true.
    const auto any = [&](auto test) {
        return std::any_of(selected.begin(), selected.end(),
                           [&](const model::ItemPtr& item) { return test(*item); });
    };
    const auto all = [&](auto test) {
        return !selected.empty() &&
               std::all_of(selected.begin(), selected.end(),
                           [&](const model::ItemPtr& item) { return test(*item); });
    };
    const auto isText = [](const model::Item& i) { return i.type == "text"; };
    const auto isTable = [](const model::Item& i) { return i.type == "table"; };
    const auto isImage = [](const model::Item& i) { return i.type == "image"; };

    // Character and paragraph sections appear while editing text, or when any text or table item
    // is selected.
    if (editing || any(isText) || any(isTable)) {
        buildCharacter();
        buildParagraph();
    }
    // The text box section needs a selected text item. While text is being edited, it also needs
    // core::frameTargeted to hold.
    if (any(isText) && (!editing || core::frameTargeted(*ctx_.editor))) buildTextBox();
    if (any(isTable)) buildTable();
    if (!editing && any(isImage)) buildPicture();
    // Position and wrap need a selection and no text editing. The document section appears only
    // with nothing selected and no editing.
    if (!selected.empty() && !editing) buildPosition();
    // Fill and line appear only when every selected item is text, image or shape.
    if (!editing && all([](const model::Item& i) {
            return i.type == "text" || i.type == "image" || i.type == "shape";
        }))
        buildFillAndLine();
    if (!selected.empty() && !editing) buildWrap();
    if (selected.empty() && !editing) buildPublication();
    // The stretch keeps the sections packed at the top of the scroll area.
    column_->addStretch(1);
    // Setting the new body lets QScrollArea delete the previous one, along with the widgets and
    // connections built into it.
    setWidget(body_);
}

// ---- Character and paragraph

void FormatPanel::buildCharacter() {
    QFormLayout* form = addSection(q(ctx_.messages.message("panel.character")));
    // The rows read from the selection's character format and write through setCharProps.
    addCharacterFields(ctx_, rows_, form,
                       {[this](const std::string& key) { return charValue(key.c_str()); },
                        [this](const Json& props) { setChar(props); }});
}

void FormatPanel::buildParagraph() {
    QFormLayout* form = addSection(q(ctx_.messages.message("panel.paragraph")));
    std::vector<std::pair<QString, Json>> styles;
    const model::Publication& doc = *ctx_.editor->publication();
    // Styles are offered in the order of the publication's paragraphStyles, each labelled by name
    // and valued by its id.
    for (const auto& [id, style] : doc.paragraphStyles)
        styles.emplace_back(q(style->name), id);
    rows_.choice(
        form, QStringLiteral("Paragraph style"), styles,
        [this]() -> std::optional<Json> {
            if (!format_) format_ = ctx_.editor->getSelectionFormat();
            // An absent paragraphStyleId means the selection's styles differ, so nothing is shown
            // as chosen.
            if (!format_->paragraphStyleId) return std::nullopt;
            // An inner empty value stands for the default style, so the publication's default
            // paragraph style id is shown instead.
            return Json(format_->paragraphStyleId->value_or(
                ctx_.editor->publication()->defaultParagraphStyleId));
        },
        [this](const Json& id) { ctx_.editor->applyParagraphStyle(id.get<std::string>()); },
        FieldRows::Look::List);
    addParagraphFields(rows_, form,
                       {[this](const std::string& key) { return paraValue(key.c_str()); },
                        [this](const Json& props) { setPara(props); }});
    // The Tabs button runs the tabs dialog command instead of editing a value here.
    auto* tabs = new QPushButton(QStringLiteral("Tabs…"), body_);
    tabs->setFocusPolicy(Qt::NoFocus);
    connect(tabs, &QPushButton::clicked, this,
            [this] { ctx_.commands->execute("format.tabsDialog"); });
    form->addRow(tabs);
}

// ---- Text box, table, picture

void FormatPanel::buildTextBox() {
    QFormLayout* form = addSection(q(ctx_.messages.message("panel.textFrame")));
    // The column count is a whole number from 1 to 12, stored as an int. setMember touches only
    // text items.
    rows_.number(
        form, QStringLiteral("Columns"), 1, 12, 1, 0, "",
        [this] { return asNumber(shared("/columns/count")); },
        [this](double v) { setMember("Columns", "columns", "count", int(v), "text"); });
    rows_.measure(
        form, QStringLiteral("Gutter"), 0, 10000,
        [this] { return asNumber(shared("/columns/gutter")); },
        [this](double v) { setMember("Gutter", "columns", "gutter", v, "text"); });
    // Each pair gives the JSON member and the label suffix. member is copied into a string so that
    // each row's lambdas hold their own name.
    for (const auto& [key, side] : {std::pair{"top", "Top"}, std::pair{"bottom", "Bottom"},
                                    std::pair{"left", "Left"}, std::pair{"right", "Right"}}) {
        const std::string member = key;
        // All four inset rows share the undo label "Insets".
        rows_.measure(
            form, QStringLiteral("Insets · ") + QString::fromLatin1(side), 0, 10000,
            [this, member] { return asNumber(shared(("/insets/" + member).c_str())); },
            [this, member](double v) { setMember("Insets", "insets", member, v, "text"); });
    }
    rows_.choice(
        form, QStringLiteral("Vertical alignment"),
        {{QStringLiteral("Top"), "top"},
         {QStringLiteral("Middle"), "middle"},
         {QStringLiteral("Bottom"), "bottom"}},
        [this] { return shared("/verticalAlign"); },
        [this](const Json& v) {
            setFields("Vertical alignment", Json{{"verticalAlign", v}});
        },
        FieldRows::Look::Buttons);
    rows_.choice(
        form, QStringLiteral("Autofit"),
        {{QStringLiteral("Do not autofit"), "none"},
         {QStringLiteral("Shrink text on overflow"), "shrink"},
         {QStringLiteral("Grow box to fit"), "grow"}},
        [this] { return shared("/autoFit"); },
        [this](const Json& v) {
            setFields("Autofit", Json{{"autoFit", v}});
        },
        FieldRows::Look::List);
    rows_.check(
        form, QStringLiteral("Ignore wrap"), [this] { return asBool(shared("/ignoreWrap")); },
        [this](bool on) {
            setFields("Ignore wrap", Json{{"ignoreWrap", on}});
        });

    // For a single frame of a longer chain: previous and next frame around "Frame n of m".
    const model::ItemPtr frame = core::targetFrame(*ctx_.editor);
    const std::vector<model::ItemPtr> selected = items();
    if (!frame || selected.size() > 1) return;
    const auto* data = frame->as<model::TextFrameData>();
    if (!data) return;
    const model::Publication& doc = *ctx_.editor->publication();
    std::vector<std::string> chain;
    // First, the chain collects every text frame in any container that shows the same story, in
    // container order. The story's own frameIds list replaces it when the story is found and the
    // list is not empty.
    for (const model::ContainerRef& container : model::containers(doc))
        for (const model::ItemPtr& item : model::allItems(*container.items))
            if (const auto* text = item->as<model::TextFrameData>();
                text && text->storyId == data->storyId)
                chain.push_back(item->id);
    if (const model::StoryPtr* story = doc.stories.find(data->storyId);
        story && !(*story)->frameIds.empty())
        chain = (*story)->frameIds;
    // A story shown in only one frame gets no navigation row.
    if (chain.size() < 2) return;
    // at is the frame's zero-based position in the chain. For the second of three frames, at is 1,
    // {n} becomes 2 and {m} becomes 3, and both buttons are enabled.
    const int at = int(std::find(chain.begin(), chain.end(), frame->id) - chain.begin());
    auto* row = new QWidget(body_);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* prev = new QToolButton(row);
    prev->setText(QStringLiteral("‹"));
    prev->setAccessibleName(q(ctx_.messages.message("panel.prevFrame")));
    auto* next = new QToolButton(row);
    next->setText(QStringLiteral("›"));
    next->setAccessibleName(q(ctx_.messages.message("panel.nextFrame")));
    auto* label = new QLabel(row);
    std::string text = ctx_.messages.message("panel.frameOf");
    // The message must contain "{n}" and "{m}". Each placeholder is replaced by the one-based
    // position and the chain length.
    text.replace(text.find("{n}"), 3, std::to_string(at + 1));
    text.replace(text.find("{m}"), 3, std::to_string(chain.size()));
    label->setText(q(text));
    layout->addWidget(prev);
    layout->addWidget(label, 1, Qt::AlignCenter);
    layout->addWidget(next);
    prev->setEnabled(at > 0);
    next->setEnabled(at + 1 < int(chain.size()));
    // go holds a copy of the chain as it was at build time, and ignores an index outside it.
    const auto go = [this, chain](int index) {
        if (index < 0 || index >= int(chain.size())) return;
        // The canvas shows the box (scrolling it into view); without one it is only selected.
        const core::CommandHost& host = ctx_.commandHost;
        // If the host shows the frame, nothing else is done. Otherwise the panel switches to the
        // frame's page when one is found, then selects the frame.
        if (host.showFrame && host.showFrame(chain[index])) return;
        const int page = model::pageIndexOfItem(*ctx_.editor->publication(), chain[index]);
        if (page >= 0) ctx_.editor->setActivePage(page);
        ctx_.editor->select({chain[index]});
    };
    // Each button captures at, so it always steps one frame from the frame the section was built
    // for.
    connect(prev, &QToolButton::clicked, this, [go, at] { go(at - 1); });
    connect(next, &QToolButton::clicked, this, [go, at] { go(at + 1); });
    form->addRow(row);
}

void FormatPanel::buildTable() {
    QFormLayout* form = addSection(q(ctx_.messages.message("panel.table")));
    // The table and the row and column of the cell whose text is edited, if any.
    struct EditedCell {
        model::ItemPtr table;
        std::size_t row, col;
    };
    // Searches every selected table for the cell whose story is being edited and returns the first
    // match. With no text being edited, it returns nothing.
    const auto editedCell = [this]() -> std::optional<EditedCell> {
        const auto& edited = ctx_.editor->selection().text;
        if (!edited) return std::nullopt;
        for (const model::ItemPtr& item : items())
            if (const auto* table = item->as<model::TableData>())
                for (std::size_t r = 0; r < table->cells.size(); ++r)
                    for (std::size_t c = 0; c < table->cells[r].size(); ++c)
                        if (table->cells[r][c].storyId == edited->storyId)
                            return EditedCell{item, r, c};
        return std::nullopt;
    };
    auto* size = new QLabel(body_);
    form->addRow(size);
    // The size label reads only the first selected item and is cleared when that item is not a
    // table. Editing row 2, column 1 of a 3 by 4 table shows "3 × 4 · cell 2, 1".
    rows_.add([this, size, editedCell] {
        const std::vector<model::ItemPtr> selected = items();
        const model::TableData* table =
            selected.empty() ? nullptr : selected.front()->as<model::TableData>();
        if (!table) return size->clear();
        QString text = QStringLiteral("%1 × %2").arg(table->rows.size()).arg(table->cols.size());
        if (const auto cell = editedCell())
            text += QStringLiteral(" · cell %1, %2").arg(cell->row + 1).arg(cell->col + 1);
        size->setText(text);
    });
    rows_.number(
        form, QStringLiteral("Header rows"), 0, 1000, 1, 0, "",
        [this] { return asNumber(shared("/headerRows")); },
        [this](double v) {
            // int(v) truncates, and the count is capped at the table's row count. For example, 5
            // header rows on a 3-row table sets 3.
            eachItem("Header rows", [&](model::Publication& p, const model::Item& item) {
                if (const auto* table = item.as<model::TableData>())
                    model::setHeaderRows(p, item.id, std::min(int(v), int(table->rows.size())));
            });
        });
    // Applies edit to every border entry in both the horizontal and vertical arrays of each
    // selected table, then writes the whole borders record back. Non-table items are skipped.
    const auto setBorders = [this](const std::function<void(Json&)>& edit) {
        eachItem("Table borders", [&](model::Publication& p, const model::Item& item) {
            if (item.type != "table") return;
            Json borders = model::toJson(item)["borders"];
            for (const char* axis : {"horizontal", "vertical"})
                for (Json& border : borders[axis])
                    edit(border);
            model::updateItem(p, item.id, Json{{"borders", borders}});
        });
    };
    rows_.color(
        form, QStringLiteral("Border"), true,
        [this]() -> std::optional<std::optional<model::Color>> {
            // The colour and weight rows read only the first horizontal border as representative
            // of the table.
            const auto value = shared("/borders/horizontal/0/color");
            if (!value) return std::nullopt;
            // An empty outer value shows as mixed, and an empty inner value shows as no colour.
            if (value->is_null()) return std::optional<model::Color>();
            return std::optional(model::colorFromJson(*value));
        },
        [setBorders](std::optional<model::Color> color, bool) {
            setBorders([&](Json& border) {
                border["color"] = color ? model::toJson(*color) : Json(nullptr);
            });
        });
    rows_.number(
        form, QStringLiteral("Border weight"), 0, 100, 0.25, 2, " pt",
        [this] { return asNumber(shared("/borders/horizontal/0/width")); },
        [setBorders](double v) { setBorders([&](Json& border) { border["width"] = v; }); });
    // The cell fill getter shows no colour for a fill of type None, and the cell's colour for a
    // solid fill.
    ColorButton* cellFill = rows_.color(
        form, QStringLiteral("Cell fill"), true,
        [editedCell]() -> std::optional<std::optional<model::Color>> {
            const auto cell = editedCell();
            if (!cell) return std::nullopt;
            const model::Fill& fill =
                cell->table->as<model::TableData>()->cells[cell->row][cell->col].fill;
            if (fill.type == model::FillType::None) return std::optional<model::Color>();
            if (fill.type == model::FillType::Solid) return std::optional(fill.color);
            return std::nullopt; // a gradient from an imported file shows as mixed
        },
        [this, editedCell](std::optional<model::Color> color, bool) {
            // The cell is looked up again when the colour is picked. The table id and indices are
            // then copied, because the edit runs on the working publication, where the table is
            // found by id.
            const auto cell = editedCell();
            if (!cell) return;
            const std::string tableId = cell->table->id;
            const std::size_t row = cell->row, col = cell->col;
            ctx_.editor->apply(
                "Cell fill",
                [&](model::Publication& p) {
                    // If the table is not in the working publication, nothing is changed.
                    const model::ItemPtr table = model::itemById(p, tableId);
                    if (!table) return;
                    // The whole cells array is rewritten with only that one cell's fill replaced.
                    Json cells = model::toJson(*table)["cells"];
                    cells[row][col]["fill"] =
                        model::toJson(color ? model::solidFill(*color) : model::noFill());
                    model::updateItem(p, tableId, Json{{"cells", cells}});
                },
                core::ApplyOptions{"cell-fill:" + tableId, {}});
        });
    // The cell fill row is visible only while a cell's text is being edited, and this is
    // re-evaluated on each refresh.
    rows_.add(
        [form, cellFill, editedCell] { form->setRowVisible(cellFill, editedCell().has_value()); });
    auto* buttons = new QWidget(body_);
    auto* grid = new QGridLayout(buttons);
    grid->setContentsMargins(0, 0, 0, 0);
    int n = 0;
    for (const char* id :
         {"table.rowAbove", "table.rowBelow", "table.colLeft", "table.colRight", "table.deleteRow",
          "table.deleteCol", "table.mergeRight", "table.split"}) {
        // With no command registry, or a command that is not registered, the button is disabled
        // and labelled with the raw id.
        const core::Command* command = ctx_.commands ? ctx_.commands->command(id) : nullptr;
        auto* button = new QToolButton(buttons);
        button->setText(command ? q(command->label) : QString::fromLatin1(id));
        button->setFocusPolicy(Qt::NoFocus);
        button->setEnabled(command != nullptr);
        connect(button, &QToolButton::clicked, this, [this, id] { ctx_.commands->execute(id); });
        // The eight buttons fill two columns, with index n going to row n/2 and column n%2, which
        // gives four rows.
        grid->addWidget(button, n / 2, n % 2);
        ++n;
    }
    form->addRow(buttons);
}

void FormatPanel::buildPicture() {
    QFormLayout* form = addSection(q(ctx_.messages.message("panel.picture")));
    const std::vector<model::ItemPtr> selected = items();
    // The asset line appears only for a single image whose asset id is found in the publication. A
    // missing pixel size shows as 0.
    if (selected.size() == 1)
        if (const auto* image = selected[0]->as<model::ImageData>(); image && image->assetId)
            if (const model::AssetPtr* asset =
                    ctx_.editor->publication()->assets.find(*image->assetId)) {
                const model::Asset& a = **asset;
                auto* info = new QLabel(QStringLiteral("%1 · %2×%3px · %4 KB")
                                            .arg(q(a.name))
                                            .arg(a.pixelWidth.value_or(0))
                                            .arg(a.pixelHeight.value_or(0))
                                            .arg(std::floor(a.byteLength / 1024 + 0.5)),
                                        body_);
                info->setWordWrap(true);
                form->addRow(info);
            }
    rows_.choice(
        form, QStringLiteral("Fit"),
        {{QStringLiteral("Fill frame"), "fill"},
         {QStringLiteral("Fit inside"), "fit"},
         {QStringLiteral("Stretch"), "stretch"},
         {QStringLiteral("Center"), "center"},
         {QStringLiteral("Original size"), "none"}},
        [this] { return shared("/fit"); },
        [this](const Json& v) {
            // Every choice, "fill" included, runs the command named "picture.fit." followed by its
            // value.
            const std::string fit = v.get<std::string>();
            ctx_.commands->execute(fit == "fill" ? "picture.fit.fill" : "picture.fit." + fit);
        },
        FieldRows::Look::List);
    // The clip getter always returns nothing, so no clip shape is shown as current. Each choice
    // runs the "picture.clip." command for its value.
    rows_.choice(
        form, QStringLiteral("Clip shape"),
        {{QStringLiteral("Rectangle"), "rect"},
         {QStringLiteral("Rounded"), "rounded"},
         {QStringLiteral("Oval"), "ellipse"},
         {QStringLiteral("Hexagon"), "hexagon"},
         {QStringLiteral("Star"), "star"}},
        [] { return std::optional<Json>(); },
        [this](const Json& v) { ctx_.commands->execute("picture.clip." + v.get<std::string>()); },
        FieldRows::Look::Buttons);
    // The button takes its label from the registered command and falls back to a fixed text.
    const core::Command* change =
        ctx_.commands ? ctx_.commands->command("picture.change") : nullptr;
    auto* button =
        new QPushButton(change ? q(change->label) : QStringLiteral("Change Picture…"), body_);
    button->setFocusPolicy(Qt::NoFocus);
    connect(button, &QPushButton::clicked, this,
            [this] { ctx_.commands->execute("picture.change"); });
    form->addRow(button);
}

// ---- Position & size

void FormatPanel::buildPosition() {
    QFormLayout* form = addSection(q(ctx_.messages.message("panel.position")));
    // The reference point comes from the settings' anchor id, and an unknown id counts as top
    // left.
    const auto anchor = [this] {
        return model::anchorFromId(ctx_.settings.current().anchor).value_or(model::Anchor::TopLeft);
    };
    auto* grid = new QWidget(body_);
    grid->setAccessibleName(QStringLiteral("Reference point"));
    auto* gridLayout = new QGridLayout(grid);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->setSpacing(0);
    // The nine points are listed in row order, and index i goes to grid row i/3, column i%3. For
    // example, "r" at index 5 lands at row 1, column 2.
    static const std::pair<const char*, const char*> kPoints[] = {
        {"tl", "Top left"},    {"t", "Top centre"},    {"tr", "Top right"},
        {"l", "Middle left"},  {"c", "Centre"},        {"r", "Middle right"},
        {"bl", "Bottom left"}, {"b", "Bottom centre"}, {"br", "Bottom right"}};
    std::vector<QRadioButton*> radios;
    for (int i = 0; i < 9; ++i) {
        auto* radio = new QRadioButton(grid);
        radio->setAccessibleName(QString::fromUtf8(kPoints[i].second));
        radio->setToolTip(radio->accessibleName());
        // A click stores the point in the settings and refreshes, so X and Y are shown for the new
        // reference point.
        connect(radio, &QRadioButton::clicked, this, [this, id = std::string(kPoints[i].first)] {
            ctx_.settings.update(Json{{"anchor", id}});
            refresh();
        });
        gridLayout->addWidget(radio, i / 3, i % 3);
        radios.push_back(radio);
    }
    form->addRow(QStringLiteral("Reference point"), grid);
    // A radio is checked only when its id matches the stored anchor exactly. An unknown id leaves
    // all nine unchecked.
    rows_.add([this, radios] {
        const std::string current = ctx_.settings.current().anchor;
        for (int i = 0; i < 9; ++i)
            radios[i]->setChecked(current == kPoints[i].first);
    });
    for (const Axis axis : {Axis::X, Axis::Y}) {
        rows_.measure(
            form, axis == Axis::X ? QStringLiteral("X") : QStringLiteral("Y"), -100000, 100000,
            [this, anchor, axis] {
                // Positions are measured at the reference point and relative to zeroPoint_ as
                // zeroPointOn gives it for the axis. Moving uses the same two values, so a typed
                // value reads back unchanged.
                return selectionPosition(*ctx_.editor, anchor(), axis,
                                         zeroPointOn(zeroPoint_, axis));
            },
            [this, anchor, axis](double v) {
                moveSelectionTo(*ctx_.editor, anchor(), axis, v, zeroPointOn(zeroPoint_, axis));
            });
    }
    // Width and height cannot be negative, and resizing is done about the current reference point.
    for (const Axis axis : {Axis::X, Axis::Y}) {
        rows_.measure(
            form, axis == Axis::X ? QStringLiteral("W") : QStringLiteral("H"), 0, 100000,
            [this, axis] { return selectionSize(*ctx_.editor, axis); },
            [this, anchor, axis](double v) { resizeSelection(*ctx_.editor, anchor(), axis, v); });
    }
    rows_.number(
        form, QStringLiteral("Angle"), -100000, 100000, 1, 2, "°",
        [this] { return selectionAngle(*ctx_.editor); },
        [this](double v) { rotateSelection(*ctx_.editor, v); });
    auto* buttons = new QWidget(body_);
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    // Creates checkable tool buttons that take no focus. The two flip buttons are made
    // non-checkable afterwards because they only run commands.
    const auto toggleButton = [&](const QString& text, const QString& name) {
        auto* button = new QToolButton(buttons);
        button->setText(text);
        button->setAccessibleName(name);
        button->setToolTip(name);
        button->setCheckable(true);
        button->setFocusPolicy(Qt::NoFocus);
        row->addWidget(button);
        return button;
    };
    QToolButton* lock = toggleButton(QStringLiteral("🔗"), QStringLiteral("Lock aspect ratio"));
    // The undo label follows the new state, and lockAspect is written as a plain item field.
    connect(lock, &QToolButton::clicked, this, [this](bool on) {
        setFields(on ? "Lock aspect ratio" : "Unlock aspect ratio", Json{{"lockAspect", on}});
    });
    QToolButton* flipH = toggleButton(QStringLiteral("⇋"), QStringLiteral("Flip horizontal"));
    flipH->setCheckable(false);
    connect(flipH, &QToolButton::clicked, this,
            [this] { ctx_.commands->execute("arrange.flipH"); });
    QToolButton* flipV = toggleButton(QStringLiteral("⥯"), QStringLiteral("Flip vertical"));
    flipV->setCheckable(false);
    connect(flipV, &QToolButton::clicked, this,
            [this] { ctx_.commands->execute("arrange.flipV"); });
    QToolButton* locked = toggleButton(QStringLiteral("🔒"), QStringLiteral("Locked"));
    connect(locked, &QToolButton::clicked, this,
            [this] { ctx_.commands->execute("arrange.lock"); });
    row->addStretch(1);
    form->addRow(buttons);
    // Lock and Locked are checked only when every selected item has the flag. lockAspect is read
    // from the item's extra record and defaults to false.
    rows_.add([this, lock, locked] {
        const auto selected = items();
        lock->setChecked(!selected.empty() &&
                         std::all_of(selected.begin(), selected.end(), [](const auto& item) {
                             return item->extra.value("lockAspect", false);
                         }));
        locked->setChecked(!selected.empty() &&
                           std::all_of(selected.begin(), selected.end(),
                                       [](const auto& item) { return item->locked; }));
    });

    auto* opacityRow = new QWidget(body_);
    auto* opacityLayout = new QHBoxLayout(opacityRow);
    opacityLayout->setContentsMargins(0, 0, 0, 0);
    auto* slider = new QSlider(Qt::Horizontal, opacityRow);
    slider->setRange(0, 100);
    slider->setAccessibleName(q(ctx_.messages.message("panel.opacity")));
    auto* percent = new QLabel(opacityRow);
    percent->setFixedWidth(40);
    opacityLayout->addWidget(slider, 1);
    opacityLayout->addWidget(percent);
    // The percent label follows every slider move. While rows_ reports that it is refreshing, no
    // edit is applied.
    connect(slider, &QSlider::valueChanged, this, [this, percent](int value) {
        percent->setText(QString::number(value) + QStringLiteral(" %"));
        if (rows_.refreshing()) return;
        // Slider percent becomes a fraction, so 40 writes 0.4. The "opacity" key is passed with
        // the apply.
        setFields("Opacity", Json{{"opacity", value / 100.0}}, "opacity");
    });
    form->addRow(q(ctx_.messages.message("panel.opacity")), opacityRow);
    rows_.add([this, slider, percent] {
        const auto value = asNumber(shared("/opacity"));
        // A slider being dragged is left alone, so a refresh does not jump it back.
        if (slider->isSliderDown()) return;
        // Opacity is rounded to a whole percent, so 0.375 shows 38. A mixed or missing value puts
        // the slider at 100 and the label shows a dash.
        slider->setValue(value ? int(std::floor(*value * 100 + 0.5)) : 100);
        percent->setText(value ? QString::number(slider->value()) + QStringLiteral(" %")
                               : QStringLiteral("—"));
    });

    const std::vector<model::ItemPtr> selected = items();
    // The name and alt text rows exist only for a single selected item.
    if (selected.size() != 1) return;
    auto* name = new QLineEdit(body_);
    name->setAccessibleName(QStringLiteral("Name"));
    name->setPlaceholderText(q(selected[0]->type));
    connect(name, &QLineEdit::editingFinished, this, [this, name] {
        const auto current = items();
        // A rename is applied only when the text differs from the current name, so leaving the
        // field unchanged adds no edit.
        if (current.size() != 1 || name->text().toStdString() == current[0]->name) return;
        setFields("Rename", Json{{"name", name->text().toStdString()}});
    });
    form->addRow(QStringLiteral("Name"), name);
    auto* alt = new QPlainTextEdit(body_);
    alt->setAccessibleName(q(ctx_.messages.message("prop.altText")));
    alt->setPlaceholderText(QStringLiteral("Describe this object for people who can't see it"));
    // The alt text box is two lines tall plus 12 pixels.
    alt->setFixedHeight(alt->fontMetrics().lineSpacing() * 2 + 12);
    connect(alt, &QPlainTextEdit::textChanged, this, [this, alt] {
        if (rows_.refreshing()) return;
        const auto current = items();
        if (current.size() != 1) return;
        // Text that is empty after trimming writes null, which clears the alt text. The key
        // carries the item id.
        const std::string text = alt->toPlainText().trimmed().toStdString();
        setFields("Alt text", Json{{"altText", text.empty() ? Json(nullptr) : Json(text)}},
                  "alt-text:" + current[0]->id);
    });
    form->addRow(q(ctx_.messages.message("prop.altText")), alt);
    rows_.add([this, name, alt] {
        const auto current = items();
        if (current.size() != 1) return;
        // Fields that have focus are not overwritten, so typing is not interrupted. The alt text
        // is set only when it differs from what the box holds.
        if (!name->hasFocus()) name->setText(q(current[0]->name));
        const QString text = q(current[0]->altText.value_or(""));
        if (!alt->hasFocus() && alt->toPlainText() != text) alt->setPlainText(text);
    });
}

// ---- Fill, line, wrap

void FormatPanel::buildFillAndLine() {
    QFormLayout* fill = addSection(q(ctx_.messages.message("panel.fill")));
    const auto fillJson = [this] { return shared("/fill"); };
    // Writes make(item) as each selected item's fill under the label "Fill". The key defaults to
    // "fill", and the type choice passes none.
    const auto setFill = [this](const std::function<Json(const model::Item&)>& make,
                                std::optional<std::string> key = "fill") {
        eachItem(
            "Fill",
            [&](model::Publication& p, const model::Item& item) {
                model::updateItem(p, item.id, Json{{"fill", make(item)}});
            },
            std::move(key));
    };
    rows_.choice(
        fill, QStringLiteral("Fill type"),
        {{QStringLiteral("No fill"), "none"},
         {QStringLiteral("Solid"), "solid"},
         {QStringLiteral("Linear"), "linear"},
         {QStringLiteral("Radial"), "radial"}},
        [fillJson]() -> std::optional<Json> {
            const auto value = fillJson();
            if (!value || !value->is_object()) return std::nullopt;
            // A fill object without a type reads as "none". A mixed or non-object fill shows no
            // type as chosen.
            return value->value("type", Json("none"));
        },
        [setFill](const Json& type) {
            setFill(
                [&](const model::Item& item) {
                    // The new fill is derived from the item's own current fill, so each item in a
                    // multiple selection converts separately.
                    const Json current = model::toJson(item).value("fill", Json::object());
                    model::Fill old = model::fillFromJson(current);
                    model::Fill next;
                    if (type == "none") return model::toJson(model::noFill());
                    if (type == "solid") {
                        next.type = model::FillType::Solid;
                        // Switching to solid keeps the first gradient stop's colour, or else the
                        // current solid colour, or else a fixed default colour.
                        next.color = !old.stops.empty() ? old.stops.front().color
                                     : old.type == model::FillType::Solid
                                         ? old.color
                                         : model::rgb(0.27, 0.45, 0.77);
                        return model::toJson(next);
                    }
                    // A gradient starts at angle 90 and keeps any existing stops. Solid to linear
                    // runs from the solid colour to white, and every other case gets a fixed pair
                    // from white to a colour.
                    next.type =
                        type == "linear" ? model::FillType::Linear : model::FillType::Radial;
                    next.angle = 90;
                    if (!old.stops.empty())
                        next.stops = old.stops;
                    else if (old.type == model::FillType::Solid && type == "linear")
                        next.stops = {{0, old.color, Json::object()},
                                      {1, model::rgb(1, 1, 1), Json::object()}};
                    else
                        next.stops = {{0, model::rgb(1, 1, 1), Json::object()},
                                      {1, model::rgb(0.1, 0.3, 0.75), Json::object()}};
                    return model::toJson(next);
                },
                std::nullopt);
        },
        FieldRows::Look::Buttons);
    ColorButton* fillColor = rows_.color(
        fill, QStringLiteral("Fill colour"), true,
        [fillJson]() -> std::optional<std::optional<model::Color>> {
            const auto value = fillJson();
            if (!value || !value->is_object()) return std::nullopt;
            const model::Fill f = model::fillFromJson(*value);
            // A fill of type None shows as no colour, and any gradient shows the colour as mixed.
            if (f.type == model::FillType::None) return std::optional<model::Color>();
            if (f.type != model::FillType::Solid) return std::nullopt;
            return std::optional(f.color);
        },
        [setFill](std::optional<model::Color> color, bool) {
            setFill([&](const model::Item&) {
                return model::toJson(color ? model::solidFill(*color) : model::noFill());
            });
        });
    NumberField* angle = rows_.number(
        fill, QStringLiteral("Gradient angle"), -360, 360, 15, 0, "°",
        [fillJson]() -> std::optional<double> {
            const auto value = fillJson();
            // The angle has a value only for a linear fill, and a missing angle reads as 0.
            if (!value || !value->is_object() || value->value("type", "") != "linear")
                return std::nullopt;
            return value->value("angle", 0.0);
        },
        [setFill](double v) {
            setFill([&](const model::Item& item) {
                Json f = model::toJson(item).value("fill", Json::object());
                // The angle is stored as whole degrees, so 44.6 writes 45. The other members of
                // the fill are kept.
                f["angle"] = std::floor(v + 0.5);
                return f;
            });
        });
    auto* stops = new GradientStopsEditor(body_);
    stops->setAccessibleName(QStringLiteral("Gradient stops"));
    // Only the stops are replaced, and the type and angle are kept. A colour change passes the
    // "fill" key, while any other stop change passes none.
    stops->onChange = [setFill](std::vector<model::GradientStop> next, bool colour) {
        setFill(
            [&](const model::Item& item) {
                model::Fill gradient =
                    model::fillFromJson(model::toJson(item).value("fill", Json::object()));
                gradient.stops = next;
                return model::toJson(gradient);
            },
            colour ? std::optional<std::string>("fill") : std::nullopt);
    };
    fill->addRow(stops);
    // Solid and no fill show the colour; a linear gradient its angle; gradients their stops.
    // Mixed fills show the colour button as mixed.
    rows_.add([this, fill, fillColor, angle, stops, fillJson] {
        const auto value = fillJson();
        // A mixed fill gives an empty type, so the colour row shows while the angle and stops rows
        // are hidden.
        const std::string type =
            value && value->is_object() ? value->value("type", std::string("none")) : "";
        const bool gradient = type == "linear" || type == "radial";
        fill->setRowVisible(fillColor, !gradient);
        fill->setRowVisible(angle, type == "linear");
        fill->setRowVisible(stops, gradient);
        // While a gradient is shown, its stops are reloaded on every refresh together with the
        // publication's swatches.
        if (gradient)
            stops->setStops(model::fillFromJson(*value).stops,
                            ctx_.editor->publication()->swatches);
    });

    QFormLayout* line = addSection(q(ctx_.messages.message("panel.stroke")));
    const auto strokeJson = [this] { return shared("/stroke"); };
    // Each item's stroke record is copied, or started empty when missing, then edited and written
    // back under "Line". Only the colour row uses the default "stroke" key.
    const auto setStroke = [this](const std::function<void(Json&)>& edit,
                                  std::optional<std::string> key = "stroke") {
        eachItem(
            "Line",
            [&](model::Publication& p, const model::Item& item) {
                Json stroke = model::toJson(item).value("stroke", Json::object());
                edit(stroke);
                model::updateItem(p, item.id, Json{{"stroke", stroke}});
            },
            std::move(key));
    };
    rows_.color(
        line, QStringLiteral("Line colour"), true,
        [strokeJson]() -> std::optional<std::optional<model::Color>> {
            const auto value = strokeJson();
            if (!value || !value->is_object()) return std::nullopt;
            const model::Stroke s = model::strokeFromJson(*value);
            // The stroke's colour is returned as it is, so a stroke without a colour shows as no
            // colour.
            return s.color;
        },
        [setStroke](std::optional<model::Color> color, bool) {
            setStroke([&](Json& s) { s["color"] = color ? model::toJson(*color) : Json(nullptr); });
        });
    // A stroke without a width reads as 1 pt.
    rows_.number(
        line, QStringLiteral("Line weight"), 0, 200, 0.25, 2, " pt",
        [strokeJson]() -> std::optional<double> {
            const auto value = strokeJson();
            if (!value || !value->is_object()) return std::nullopt;
            return value->value("width", 1.0);
        },
        [setStroke](double v) { setStroke([&](Json& s) { s["width"] = v; }, std::nullopt); });
    const std::vector<std::pair<QString, Json>> dashes = {
        {QStringLiteral("Solid"), Json::array()},
        {QStringLiteral("Dotted"), Json::array({1, 2})},
        {QStringLiteral("Dashed"), Json::array({4, 3})},
        {QStringLiteral("Long dash"), Json::array({8, 4})},
        {QStringLiteral("Dash dot"), Json::array({6, 3, 1, 3})}};
    rows_.choice(
        line, QStringLiteral("Dash"), dashes,
        [strokeJson, dashes]() -> std::optional<Json> {
            const auto value = strokeJson();
            if (!value || !value->is_object()) return std::nullopt;
            const Json dash = value->value("dash", Json::array());
            // A pattern equal to one of the listed dashes is shown as that option.
            for (const auto& option : dashes)
                if (option.second == dash) return dash;
            return Json::array(); // an unknown pattern shows as Solid
        },
        [setStroke](const Json& v) { setStroke([&](Json& s) { s["dash"] = v; }, std::nullopt); },
        FieldRows::Look::List);
    // Builds a getter that reads one stroke member with a fallback, so a stroke without a join
    // shows Miter and one without a cap shows Flat.
    const auto strokeMember = [strokeJson](const char* key, Json fallback) {
        return [strokeJson, key, fallback]() -> std::optional<Json> {
            const auto value = strokeJson();
            if (!value || !value->is_object()) return std::nullopt;
            return value->value(key, fallback);
        };
    };
    // Builds a setter that writes one stroke member with no key.
    const auto setStrokeMember = [setStroke](const char* key) {
        return [setStroke, key](const Json& v) {
            setStroke([&](Json& s) { s[key] = v; }, std::nullopt);
        };
    };
    rows_.choice(line, QStringLiteral("Join"),
                 {{QStringLiteral("Miter"), "miter"},
                  {QStringLiteral("Round"), "round"},
                  {QStringLiteral("Bevel"), "bevel"}},
                 strokeMember("join", "miter"), setStrokeMember("join"), FieldRows::Look::Buttons);
    rows_.choice(line, QStringLiteral("Cap"),
                 {{QStringLiteral("Flat"), "butt"},
                  {QStringLiteral("Round"), "round"},
                  {QStringLiteral("Square"), "square"}},
                 strokeMember("cap", "butt"), setStrokeMember("cap"), FieldRows::Look::Buttons);

    const std::vector<model::ItemPtr> selected = items();
    const bool allShapes = std::all_of(selected.begin(), selected.end(),
                                       [](const model::ItemPtr& i) { return shapeOf(*i); });
    // The arrow rows appear only when every selected item has shape data.
    if (!allShapes) return;
    const std::vector<std::pair<QString, Json>> arrows = {
        {QStringLiteral("None"), "none"},         {QStringLiteral("Arrow"), "arrow"},
        {QStringLiteral("Triangle"), "triangle"}, {QStringLiteral("Circle"), "circle"},
        {QStringLiteral("Square"), "square"},     {QStringLiteral("Bar"), "bar"}};
    for (const auto& [key, label] :
         {std::pair{"arrowStart", "Begin arrow"}, std::pair{"arrowEnd", "End arrow"}}) {
        const std::string member = key;
        rows_.choice(
            line, QString::fromLatin1(label), arrows,
            [this, member] { return shared(("/" + member).c_str()); },
            [this, member](const Json& v) {
                // Arrow ends are top-level item fields, written under the undo label "Arrow".
                setFields("Arrow", Json{{member, v}});
            },
            FieldRows::Look::List);
    }
    // The geometry rows appear only for a single shape and depend on its kind.
    if (selected.size() != 1) return;
    const model::ShapeKind kind = shapeOf(*selected[0])->geometry.kind;
    // scale converts a stored value to a shown value. innerRatio is stored as a fraction and shown
    // as a percent, so 0.4 shows as 40 and typing 40 stores 0.4. A row with scale 1 shows two
    // decimals, and the others show none.
    const auto geometryRow = [&](const QString& label, const char* member, double min, double max,
                                 double scale, const std::string& suffix, const char* step) {
        rows_.number(
            line, label, min, max, 1, scale == 1 ? 2 : 0, suffix,
            [this, member, scale]() -> std::optional<double> {
                const auto value = shared((std::string("/geometry/") + member).c_str());
                if (!value || !value->is_number()) return std::nullopt;
                return value->get<double>() * scale;
            },
            [this, member, scale, step](double v) {
                eachItem(step, [&](model::Publication& p, const model::Item& item) {
                    Json geometry = model::toJson(item).value("geometry", Json::object());
                    geometry[member] = scale == 1 ? v : v / scale;
                    // Every member except cornerRadius and innerRatio is rounded to a whole
                    // number, so 5.6 sides stores 6.
                    if (std::string(member) != "cornerRadius" &&
                        std::string(member) != "innerRatio")
                        geometry[member] = std::floor(v + 0.5);
                    model::updateItem(p, item.id, Json{{"geometry", geometry}});
                });
            });
    };
    // Rectangles get a corner radius, polygons a side count, and stars a point count and inner
    // radius.
    if (kind == model::ShapeKind::Rect)
        geometryRow(QStringLiteral("Corner radius"), "cornerRadius", 0, 100000, 1, " pt",
                    "Corner radius");
    if (kind == model::ShapeKind::Polygon)
        geometryRow(QStringLiteral("Sides"), "sides", 3, 64, 1, "", "Sides");
    if (kind == model::ShapeKind::Star) {
        geometryRow(QStringLiteral("Points"), "points", 3, 64, 1, "", "Star");
        geometryRow(QStringLiteral("Inner radius"), "innerRatio", 5, 95, 100, " %", "Star");
    }
}

void FormatPanel::buildWrap() {
    // The wrap section starts collapsed. Its rows write to all selected items, because setMember
    // gets no type here.
    QFormLayout* form = addSection(q(ctx_.messages.message("panel.wrap")), false);
    rows_.choice(
        form, QStringLiteral("Wrap"),
        {{QStringLiteral("None"), "none"},
         {QStringLiteral("Square"), "box"},
         {QStringLiteral("Tight"), "contour"},
         {QStringLiteral("Top and bottom"), "jump"}},
        [this] { return shared("/wrap/mode"); },
        [this](const Json& v) { setMember("Text wrap", "wrap", "mode", v); },
        FieldRows::Look::Buttons);
    rows_.measure(
        form, QStringLiteral("Distance"), 0, 10000,
        [this] { return asNumber(shared("/wrap/offset")); },
        [this](double v) { setMember("Wrap distance", "wrap", "offset", v); });
}

void FormatPanel::buildPublication() {
    // The hint is added straight to column_, above the document section rather than inside it.
    auto* hint = new QLabel(q(ctx_.messages.message("panel.noSelectionHint")), body_);
    hint->setWordWrap(true);
    column_->addWidget(hint);
    QFormLayout* form = addSection(q(ctx_.messages.message("panel.document")));
    auto* facts = new QLabel(body_);
    facts->setWordWrap(true);
    form->addRow(facts);
    // The document facts are recomputed on each refresh, using the current units for the page size
    // and top margin.
    rows_.add([this, facts] {
        const model::Publication& doc = *ctx_.editor->publication();
        const model::Unit u = unit();
        // Chooses the singular or the plural, as in "1 page" or "2 pages". The column count shown
        // is at least 1.
        const auto counted = [](std::size_t n, const char* one, const char* many) {
            return QString::number(n) + QLatin1Char(' ') + QLatin1String(n == 1 ? one : many);
        };
        facts->setText(
            QStringLiteral("%1 × %2\n%3\nTop margin %4\n%5\nLanguage %6")
                .arg(q(model::formatLength(doc.setup.width, u)),
                     q(model::formatLength(doc.setup.height, u)),
                     counted(doc.pages.size(), "page", "pages"),
                     q(model::formatLength(doc.setup.margins.top, u)),
                     counted(static_cast<std::size_t>(std::max(1, doc.setup.columns.count)),
                             "column", "columns"),
                     q(doc.meta.lang)));
    });
    // Each button runs its command with the id copied into the lambda.
    for (const auto& [label, command] : {std::pair{"Page Setup…", "page.setup"},
                                         std::pair{"Publication Properties…", "file.properties"}}) {
        auto* button = new QPushButton(QString::fromUtf8(label), body_);
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QPushButton::clicked, this,
                [this, id = std::string(command)] { ctx_.commands->execute(id); });
        form->addRow(button);
    }
}

} // namespace pagora::ui
