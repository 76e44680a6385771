#pragma once
// The copy of a format that the Font, Paragraph and Edit Style dialogs change: the fields show
// the changes over the base (a member missing from the base is mixed), and only what was changed
// is applied when the dialog is confirmed. Plain C++.

#include <optional>
#include <string>

#include "model/Json.h"

namespace pagora::ui {

class FormatDraft {
public:
    explicit FormatDraft(model::Json base = model::Json::object());

    // The value a field shows: the last change, else the base's; nothing while mixed.
    std::optional<model::Json> get(const std::string& key) const;
    // Records each member of a partial record as changed.
    void set(const model::Json& props);
    // Replaces the values the changes are laid over (a dialog's parent style changed).
    void setBase(model::Json base);
    const model::Json& base() const { return base_; }
    // The members changed to a value other than the base's, in the order they were first set.
    model::Json changes() const;

private:
    model::Json base_;
    model::Json changed_ = model::Json::object();
};

} // namespace pagora::ui
