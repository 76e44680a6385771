/*
 * Builds two panels, one for styles and one for swatches. On refresh, each builds a key string
 * from the state it shows, and rebuilds its whole column only when that key differs from the last
 * one. Every button captures ids by value and acts through the editor (apply, applyParagraphStyle,
 * setCharProps) or opens the styleEdit dialog with a kind and an id. The new-style buttons add the
 * style first and then open that dialog on it.
 */
#include "ui/StylesPanel.h"
#include "ui/FlatButton.h"

#include <cmath>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/Commands.h"
#include "model/Attributes.h"
#include "model/ColorResolution.h"
#include "model/Ids.h"
#include "model/PublicationJson.h"
#include "model/Styles.h"
#include "model/Units.h"
#include "ui/ColorPicker.h"
#include "ui/ColorSchemes.h"
#include "ui/Pickers.h"
#include "ui/StyleFace.h"

namespace pagora::ui {

namespace {

using model::Json;

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

QLabel* sectionTitle(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    return label;
}

void clearLayout(QVBoxLayout* layout) {
    // Takes items from the front until the layout is empty. Stretch and spacer items have no
    // widget, so only the item is deleted.
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

// The members of `values` whose key is one of `keys` and whose value is defined (not mixed).
Json pick(const Json& values, std::initializer_list<const char*> keys) {
    Json out = Json::object();
    for (const char* key : keys)
        if (values.contains(key)) out[key] = values[key];
    return out;
}

} // namespace

// ---- Styles

StylesPanel::StylesPanel(core::AppContext& context, QWidget* parent)
    : QWidget(parent), ctx_(context) {
    setAccessibleName(q(ctx_.messages.message("panel.styles")));
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(8, 8, 8, 8);
    refresh();
}

void StylesPanel::refresh() {
    if (!ctx_.editor) return;
    const model::Publication& doc = *ctx_.editor->publication();
    // The editing flag and the selection count are in the key because they decide whether the
    // style names are enabled. For example, editing text with two items selected starts the key
    // with "12". Every style's JSON follows, so any change to a style forces a rebuild.
    std::string key = std::to_string(ctx_.editor->isEditingText()) +
                      std::to_string(ctx_.editor->selection().itemIds.size());
    for (const auto& [id, style] : doc.paragraphStyles)
        key += model::toJson(*style).dump();
    for (const auto& [id, style] : doc.characterStyles)
        key += model::toJson(*style).dump();
    if (key == builtKey_) return;
    builtKey_ = key;
    rebuild();
}

void StylesPanel::rebuild() {
    clearLayout(column_);
    core::Editor& editor = *ctx_.editor;
    const model::Publication& doc = *editor.publication();
    // Names apply only where text can take a style.
    const bool canApply = editor.isEditingText() || core::textTargeted(editor);

    // `create` is a member function pointer, so one lambda serves both sections. Only the first
    // header has no top margin.
    const auto header = [this](const char* titleKey, bool first, void (StylesPanel::*create)()) {
        auto* box = new QWidget(this);
        auto* layout = new QHBoxLayout(box);
        layout->setContentsMargins(0, first ? 0 : 8, 0, 0);
        layout->addWidget(sectionTitle(q(ctx_.messages.message(titleKey)), this), 1);
        auto* button = new QPushButton(q(ctx_.messages.message("panel.newFromSelection")), this);
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QPushButton::clicked, this, [this, create] { (this->*create)(); });
        layout->addWidget(button);
        column_->addWidget(box);
    };
    // One style: its name in its face (applies it), details, edit and delete.
    struct Row {
        std::string id, name, kind;
        StyleFace face;
        QString colour{}, tooltip{}, size{};
        bool deletable = true;
    };
    // Character rows have no colour, so their names get only the alignment rule and keep the
    // theme's text colour.
    const auto addRow = [this, canApply](const Row& r) {
        auto* row = new QWidget(this);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* name = new QPushButton(q(r.name), row);
        name->setFlat(true);
        name->setFocusPolicy(Qt::NoFocus);
        name->setEnabled(canApply);
        name->setFont(r.face.font(name->font()));
        name->setStyleSheet(
            QStringLiteral("text-align: left;") +
            (r.colour.isEmpty() ? QString() : QStringLiteral(" color: ") + r.colour));
        name->setToolTip(r.tooltip);
        const bool paragraph = r.kind == "paragraph";
        // The kind string decides at build time which editor call the click makes.
        connect(name, &QPushButton::clicked, this, [this, id = r.id, paragraph] {
            if (paragraph)
                ctx_.editor->applyParagraphStyle(id);
            else
                ctx_.editor->applyCharacterStyle(id);
        });
        layout->addWidget(name, 1);
        if (!r.size.isEmpty()) layout->addWidget(new QLabel(r.size, row));
        auto* edit = flatButton(QStringLiteral("✎"), q(ctx_.messages.message("ui.edit")), row);
        connect(edit, &QToolButton::clicked, this, [this, id = r.id, kind = r.kind] {
            ctx_.ui.showDialog("styleEdit", Json{{"kind", kind}, {"id", id}}, {});
        });
        layout->addWidget(edit);
        auto* remove = flatButton(QStringLiteral("✕"), q(ctx_.messages.message("ui.delete")), row);
        remove->setEnabled(r.deletable);
        connect(remove, &QToolButton::clicked, this, [this, id = r.id, paragraph] {
            // Deleting goes through apply, so the model functions work on the editor's
            // publication.
            ctx_.editor->apply("Delete style", [&](model::Publication& p) {
                if (paragraph)
                    model::deleteParagraphStyle(p, id);
                else
                    model::deleteCharacterStyle(p, id);
            });
        });
        layout->addWidget(remove);
        column_->addWidget(row);
    };

    header("panel.paragraphStyles", true, &StylesPanel::newParagraphStyle);
    for (const auto& [id, style] : doc.paragraphStyles) {
        // The face is resolved once per row; the colour, tooltip, size and deletable flag are
        // filled in below.
        Row row{id, style->name, "paragraph", paragraphStyleFace(doc, id)};
        row.colour = row.face.colour.name();
        const model::ParagraphStylePtr* parent =
            style->basedOn ? doc.paragraphStyles.find(*style->basedOn) : nullptr;
        row.tooltip = q(ctx_.messages.message("prop.basedOn")) + QStringLiteral(": ") +
                      (parent ? q((*parent)->name) : QStringLiteral("—"));
        // The size is rounded to the nearest tenth; for example, 11.96 gives floor(120.1) / 10 =
        // 12.
        row.size = q(model::formatDecimal(std::floor(row.face.chars.fontSize * 10 + 0.5) / 10, 1));
        // The publication's default paragraph style cannot be deleted.
        row.deletable = id != doc.defaultParagraphStyleId;
        addRow(row);
    }

    header("panel.characterStyles", false, &StylesPanel::newCharacterStyle);
    auto* none = new QPushButton(q(ctx_.messages.message("ui.default")), this);
    none->setFlat(true);
    none->setStyleSheet(QStringLiteral("text-align: left;"));
    none->setEnabled(canApply);
    none->setFocusPolicy(Qt::NoFocus);
    // Passing no id removes the character style from the text.
    connect(none, &QPushButton::clicked, this,
            [this] { ctx_.editor->applyCharacterStyle(std::nullopt); });
    column_->addWidget(none);
    for (const auto& [id, style] : doc.characterStyles) {
        Row row{id, style->name, "character", {}};
        // A character row's face starts from default attributes and adds only its own chain, with
        // no paragraph defaults. No size label is set for it.
        for (const model::CharacterStylePtr& link : model::characterStyleChain(doc, id))
            model::applyCharacterProps(row.face.chars, link->chars);
        addRow(row);
    }
    column_->addStretch(1);
}

void StylesPanel::newParagraphStyle() {
    core::Editor& editor = *ctx_.editor;
    const model::Publication& doc = *editor.publication();
    const core::SelectionFormat format = editor.getSelectionFormat();
    model::ParagraphStyle style;
    style.id = model::makeId("ps");
    // Numbered from the current count; with three styles, the new one is "Style 4".
    style.name = "Style " + std::to_string(doc.paragraphStyles.size() + 1);
    style.basedOn = doc.defaultParagraphStyleId;
    // A selection format that is not an object gives an empty record, so the style inherits
    // everything from the default style.
    style.para = format.para.is_object() ? format.para : Json::object();
    style.chars = format.chars.is_object() ? format.chars : Json::object();
    editor.apply("New style", [&](model::Publication& p) { model::putParagraphStyle(p, style); });
    // This uses the same test as canApply, so the new style is put on the text only where a name
    // button could do the same.
    if (editor.isEditingText() || core::textTargeted(editor)) editor.applyParagraphStyle(style.id);
    ctx_.ui.showDialog("styleEdit", Json{{"kind", "paragraph"}, {"id", style.id}}, {});
}

void StylesPanel::newCharacterStyle() {
    core::Editor& editor = *ctx_.editor;
    const model::Publication& doc = *editor.publication();
    const core::SelectionFormat format = editor.getSelectionFormat();
    model::CharacterStyle style;
    style.id = model::makeId("cs");
    style.name = "Character " + std::to_string(doc.characterStyles.size() + 1);
    // Only these five keys are copied, and only if present in the selection's format. Everything
    // else comes from the style's chain.
    style.chars =
        pick(format.chars, {"fontFamily", "fontWeight", "fontStyle", "color", "underline"});
    editor.apply("New character style",
                 [&](model::Publication& p) { model::putCharacterStyle(p, style); });
    ctx_.ui.showDialog("styleEdit", Json{{"kind", "character"}, {"id", style.id}}, {});
}

// ---- Swatches

SwatchesPanel::SwatchesPanel(core::AppContext& context, QWidget* parent)
    : QWidget(parent), ctx_(context) {
    setAccessibleName(q(ctx_.messages.message("panel.swatches")));
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(8, 8, 8, 8);
    refresh();
}

void SwatchesPanel::refresh() {
    if (!ctx_.editor) return;
    std::string key;
    for (const model::Swatch& swatch : ctx_.editor->publication()->swatches)
        key += model::toJson(swatch).dump();
    if (key == builtKey_) return;
    builtKey_ = key;
    rebuild();
}

void SwatchesPanel::applyColor(const model::Color& color) {
    core::Editor& editor = *ctx_.editor;
    const auto selected = editor.selectedItems();
    // This is false for an empty selection, so without text editing the colour goes to the fill of
    // the selected items.
    const bool onlyText =
        !selected.empty() && std::all_of(selected.begin(), selected.end(),
                                         [](const auto& item) { return item->type == "text"; });
    if (editor.isEditingText() || onlyText) {
        editor.setCharProps(Json{{"color", model::toJson(color)}});
        return;
    }
    editor.updateSelectedItems(Json{{"fill", model::toJson(model::solidFill(color))}}, "Fill");
}

void SwatchesPanel::rebuild() {
    clearLayout(column_);
    const model::Publication& doc = *ctx_.editor->publication();
    auto* header = new QWidget(this);
    auto* hl = new QHBoxLayout(header);
    hl->setContentsMargins(0, 0, 0, 0);
    hl->addWidget(sectionTitle(q(ctx_.messages.message("panel.swatches")), this), 1);
    auto* add = new QPushButton(q(ctx_.messages.message("ui.add")), this);
    add->setFocusPolicy(Qt::NoFocus);
    connect(add, &QPushButton::clicked, this, [this] {
        ctx_.editor->apply("New swatch", [&](model::Publication& p) {
            // A new swatch is mid grey and numbered after the current count.
            model::putSwatch(p, {model::makeId("swatch"),
                                 "Swatch " + std::to_string(p.swatches.size() + 1),
                                 model::rgb(0.5, 0.5, 0.5), Json::object()});
        });
    });
    hl->addWidget(add);
    column_->addWidget(header);
    for (const model::Swatch& swatch : doc.swatches) {
        auto* row = new QWidget(this);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* chip = new ColorButton(row);
        chip->setAccessibleName(q("Edit " + swatch.name));
        chip->setAllowNone(false);
        chip->setShowSwatches(false);
        chip->setColor(std::optional(std::optional(swatch.color)), doc.swatches);
        chip->setName(swatch.name);
        chip->onRename = [this, id = swatch.id](const std::string& name) {
            ctx_.editor->apply("Rename swatch", [&](model::Publication& p) {
                for (const model::Swatch& s : p.swatches)
                    if (s.id == id && s.name != name && !name.empty()) {
                        model::Swatch changed = s;
                        changed.name = name;
                        model::putSwatch(p, changed);
                        break;
                    }
            });
        };
        chip->onChange = [this, id = swatch.id](std::optional<model::Color> color, bool) {
            // A missing colour is ignored, so a swatch cannot be set to none.
            if (!color) return;
            ctx_.editor->apply(
                "Edit swatch",
                [&](model::Publication& p) {
                    for (const model::Swatch& s : p.swatches)
                        if (s.id == id) {
                            model::Swatch changed = s;
                            changed.color = *color;
                            model::putSwatch(p, changed);
                            break;
                        }
                },
                core::ApplyOptions{"swatch:" + id, {}});
        };
        layout->addWidget(chip);
        auto* name =
            new QPushButton(q(swatch.name + "  " + swatchValueText(swatch, doc.swatches)), row);
        name->setFlat(true);
        name->setStyleSheet(QStringLiteral("text-align: left;"));
        name->setToolTip(QStringLiteral("Apply to selection"));
        name->setFocusPolicy(Qt::NoFocus);
        connect(name, &QPushButton::clicked, this,
                [this, id = swatch.id] { applyColor(model::swatchRef(id)); });
        layout->addWidget(name, 1);
        auto* remove = flatButton(QStringLiteral("✕"), q(ctx_.messages.message("ui.delete")), row);
        connect(remove, &QToolButton::clicked, this, [this, id = swatch.id] {
            ctx_.editor->apply("Delete swatch",
                               [&](model::Publication& p) { model::deleteSwatch(p, id); });
        });
        layout->addWidget(remove);
        column_->addWidget(row);
    }
    column_->addSpacing(8);
    column_->addWidget(sectionTitle(QStringLiteral("Schemes"), this));
    // One button per built-in scheme; a click applies it to the publication in a single apply.
    for (const ColorScheme& scheme : colorSchemes()) {
        auto* button = new QPushButton(QString::fromUtf8(scheme.name), this);
        button->setFlat(true);
        button->setStyleSheet(QStringLiteral("text-align: left;"));
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QPushButton::clicked, this, [this, &scheme] {
            ctx_.editor->apply(std::string("Colour scheme: ") + scheme.name,
                               [&](model::Publication& p) { applyColorScheme(p, scheme); });
        });
        column_->addWidget(button);
    }
    column_->addStretch(1);
}

} // namespace pagora::ui
