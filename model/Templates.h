#pragma once
// The template catalogue: six ready-made publications built for a locale (its paper, its units),
// used by the backstage, the New Publication dialog and `pagora new --template`.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/Publication.h"

namespace pagora::model {

struct TemplateInfo {
    std::string id;
    std::string nameKey;        // message key of the name, e.g. "template.flyer"
    std::string descriptionKey; // message key of the description
    std::string name;           // the English name and description, for the command line
    std::string description;
    std::string accent; // "#rrggbb", shown while the thumbnail is missing
};

// The templates in catalogue order.
const std::vector<TemplateInfo>& templates();
const TemplateInfo* templateById(std::string_view id);

// The complete publication of the template for the locale (BCP 47), or nothing for an unknown id.
std::optional<Publication> buildTemplate(std::string_view id, const std::string& locale);

} // namespace pagora::model
