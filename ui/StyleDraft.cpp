/*
 * Pure functions behind the style dialog, with no state of their own; each call reads only the
 * publication it is given. basedOnChoices filters a style list through the model's based-on rules.
 * The shown values fold the parent's chain and then the style's own values onto default attribute
 * records. editedStyle lays the dialog's fields over a copy of the stored style.
 */
#include "ui/StyleDraft.h"

#include "model/Attributes.h"
#include "model/Styles.h"

namespace pagora::ui {

namespace {

template <class Map, class Allowed>
std::vector<StyleChoice> choicesOf(const Map& styles, const std::string& styleId, Allowed allowed) {
    std::vector<StyleChoice> out;
    for (const auto& [id, style] : styles)
        if (style && id != styleId && allowed(id)) out.push_back({id, style->name});
    return out;
}

// Own values with the changes laid over them.
model::Json withChanges(const model::Json& own, const model::Json& changes) {
    // Top-level keys of the changes replace the own values whole, with no deeper merge. For
    // example, own {size 12, font A} with changes {size 14} gives {size 14, font A}. A non-object
    // own value starts from an empty object.
    model::Json out = own.is_object() ? own : model::Json::object();
    if (changes.is_object())
        for (const auto& [key, value] : changes.items())
            out[key] = value;
    return out;
}

std::optional<std::string> nonEmpty(const std::string& id) {
    return id.empty() ? std::nullopt : std::optional(id);
}

} // namespace

std::vector<StyleChoice> basedOnChoices(const model::Publication& publication, StyleKind kind,
                                        const std::string& styleId) {
    if (kind == StyleKind::Paragraph)
        return choicesOf(publication.paragraphStyles, styleId, [&](const std::string& id) {
            return model::paragraphStyleCanBeBasedOn(publication, styleId, id);
        });
    return choicesOf(publication.characterStyles, styleId, [&](const std::string& id) {
        return model::characterStyleCanBeBasedOn(publication, styleId, id);
    });
}

model::Json shownParagraphStyleChars(const model::Publication& publication,
                                     const std::optional<std::string>& parent,
                                     const model::Json& ownChars) {
    model::CharacterAttributes chars;
    // A null id would start the chain at the default style, so no parent means no chain.
    if (parent)
        for (const model::ParagraphStylePtr& style :
             model::paragraphStyleChain(publication, parent))
            model::applyCharacterProps(chars, style->chars);
    // The style's own values are applied last, so they override every style in the chain.
    model::applyCharacterProps(chars, ownChars);
    return model::toJson(chars);
}

model::Json shownParagraphStylePara(const model::Publication& publication,
                                    const std::optional<std::string>& parent,
                                    const model::Json& ownPara) {
    model::ParagraphAttributes para;
    if (parent)
        for (const model::ParagraphStylePtr& style :
             model::paragraphStyleChain(publication, parent))
            model::applyParagraphProps(para, style->para);
    model::applyParagraphProps(para, ownPara);
    return model::toJson(para);
}

model::ParagraphStyle editedStyle(const model::ParagraphStyle& style, const StyleEdits& edits) {
    model::ParagraphStyle out = style;
    if (!edits.name.empty()) out.name = edits.name;
    // Unlike the name, the parent and next style are always overwritten, so an empty field clears
    // an existing link.
    out.basedOn = nonEmpty(edits.basedOn);
    out.nextStyleId = nonEmpty(edits.nextStyleId);
    out.chars = withChanges(style.chars, edits.chars);
    out.para = withChanges(style.para, edits.para);
    return out;
}

model::CharacterStyle editedStyle(const model::CharacterStyle& style, const StyleEdits& edits) {
    model::CharacterStyle out = style;
    if (!edits.name.empty()) out.name = edits.name;
    out.basedOn = nonEmpty(edits.basedOn);
    out.chars = withChanges(style.chars, edits.chars);
    return out;
}

} // namespace pagora::ui
