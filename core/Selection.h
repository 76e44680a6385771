#pragma once
// What the user has selected: items in the order they were picked, or a text range inside one
// story while text is being edited.

#include <optional>
#include <string>
#include <vector>

#include "model/Story.h"

namespace pagora::core {

// A text range in one story. `frameId` is the text frame being edited, or the table item when a
// cell is edited; `focus` is where the caret is and `anchor` the other end of the range.
struct TextSelection {
    std::string storyId;
    std::string frameId;
    model::TextPosition anchor;
    model::TextPosition focus;
    friend bool operator==(const TextSelection&, const TextSelection&) = default;
};

// While text is edited, `itemIds` holds the frame (or table) being edited.
struct Selection {
    std::vector<std::string> itemIds;
    std::optional<TextSelection> text;
    friend bool operator==(const Selection&, const Selection&) = default;
};

} // namespace pagora::core
