#pragma once
// Named paragraph and character styles and colour swatches.

#include <memory>
#include <optional>
#include <string>

#include "model/Color.h"
#include "model/Json.h"
#include "model/Story.h"

namespace pagora::model {

struct ParagraphStyle {
    std::string id;
    std::string name;
    std::optional<std::string> basedOn;
    // Style given to the paragraph made by Enter at the end of a paragraph in this style; null
    // keeps the same style.
    std::optional<std::string> nextStyleId;
    Props para = Json::object();  // partial paragraph attributes
    Props chars = Json::object(); // partial character attributes (the `char` member)
    Json extra = Json::object();
    bool operator==(const ParagraphStyle&) const = default;
};

struct CharacterStyle {
    std::string id;
    std::string name;
    std::optional<std::string> basedOn;
    Props chars = Json::object(); // the `char` member
    Json extra = Json::object();
    bool operator==(const CharacterStyle&) const = default;
};

// A named colour; its colour is RGB or CMYK, never a swatch reference.
struct Swatch {
    std::string id;
    std::string name;
    Color color;
    Json extra = Json::object();
    bool operator==(const Swatch&) const = default;
};

using ParagraphStylePtr = std::shared_ptr<const ParagraphStyle>;
using CharacterStylePtr = std::shared_ptr<const CharacterStyle>;

} // namespace pagora::model
