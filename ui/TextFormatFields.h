#pragma once
// The character and paragraph field sets: the format panel shows them for the selection, the Font
// and Paragraph dialogs for a copy of the selection's format, Edit Style for a style. They read
// and write through a FormatAccess, so each user decides where a change goes.

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "core/AppContext.h"
#include "model/Json.h"

class QFormLayout;

namespace pagora::ui {

class FieldRows;

struct FormatAccess {
    // A member's value; nothing while mixed.
    std::function<std::optional<model::Json>(const std::string& key)> get;
    // Changes the members of a partial record.
    std::function<void(const model::Json& props)> set;
};

// The languages text can be marked with, tag and name, the document default (empty tag) first.
extern const std::array<std::pair<const char*, const char*>, 29> kTextLanguages;

// Font, weight, style, size, colour, tracking, scale, baseline shift, highlight, then (in `effects`
// when given, so a dialog can show them in a second column) caps, position, language and the
// underline, strikethrough, kerning and ligature check boxes.
void addCharacterFields(core::AppContext& ctx, FieldRows& rows, QFormLayout* form,
                        FormatAccess access, QFormLayout* effects = nullptr);

// Alignment, direction, indents, spacing, line spacing, then (in `more` when given) list with its
// bullet or number format, drop cap, composer, widows and orphans and the hyphenation and keep
// check boxes.
void addParagraphFields(FieldRows& rows, QFormLayout* form, FormatAccess access,
                        QFormLayout* more = nullptr);

} // namespace pagora::ui
