#pragma once
// What the Edit Style dialog offers and stores, apart from its widgets: the parents a style may
// be based on, the values its fields show, and the style that confirming the dialog stores.
// Plain C++.

#include <optional>
#include <string>
#include <vector>

#include "model/Json.h"
#include "model/Publication.h"
#include "model/Style.h"

namespace pagora::ui {

enum class StyleKind { Paragraph, Character };

struct StyleChoice {
    std::string id;
    std::string name;
};

// The styles of the kind that the style may be based on, in the publication's order: every other
// style that does not descend from it.
std::vector<StyleChoice> basedOnChoices(const model::Publication& publication, StyleKind kind,
                                        const std::string& styleId);

// The values a paragraph style's fields show under the given parent: the built-in defaults, the
// parent's chain and then the style's own values, as complete character and paragraph records.
model::Json shownParagraphStyleChars(const model::Publication& publication,
                                     const std::optional<std::string>& parent,
                                     const model::Json& ownChars);
model::Json shownParagraphStylePara(const model::Publication& publication,
                                    const std::optional<std::string>& parent,
                                    const model::Json& ownPara);

// The dialog's fields when it is confirmed: an empty name keeps the old one, an empty parent or
// next style means none, and the changed values join the style's own.
struct StyleEdits {
    std::string name;
    std::string basedOn;
    std::string nextStyleId;
    model::Json chars = model::Json::object();
    model::Json para = model::Json::object();
};
model::ParagraphStyle editedStyle(const model::ParagraphStyle& style, const StyleEdits& edits);
model::CharacterStyle editedStyle(const model::CharacterStyle& style, const StyleEdits& edits);

} // namespace pagora::ui
