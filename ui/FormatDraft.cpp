/*
 * Keeps a base format record and a record of pending edits laid over it. Reads prefer the edit,
 * and changes() drops edits that equal the base.
 */
#include "ui/FormatDraft.h"

namespace pagora::ui {

FormatDraft::FormatDraft(model::Json base) {
    setBase(std::move(base));
}

void FormatDraft::setBase(model::Json base) {
    // A base that is not an object becomes an empty object, so every unchanged member then reads
    // as mixed.
    base_ = base.is_object() ? std::move(base) : model::Json::object();
}

std::optional<model::Json> FormatDraft::get(const std::string& key) const {
    if (const auto it = changed_.find(key); it != changed_.end()) return *it;
    if (const auto it = base_.find(key); it != base_.end()) return *it;
    return std::nullopt;
}

void FormatDraft::set(const model::Json& props) {
    if (!props.is_object()) return;
    // A later set of the same key overwrites the earlier edit; a non-object argument records
    // nothing.
    for (const auto& [key, value] : props.items())
        changed_[key] = value;
}

model::Json FormatDraft::changes() const {
    model::Json out = model::Json::object();
    for (const auto& [key, value] : changed_.items()) {
        const auto it = base_.find(key);
        // JSON equality, so that 11 and 11.0 are the same size.
        if (it == base_.end() || *it != value) out[key] = value;
    }
    return out;
}

} // namespace pagora::ui
