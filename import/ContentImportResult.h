#pragma once
// What a content import (a picture, a drawing, a block of text) reports: the first item it
// inserted, if any, and the warnings for the user.

#include <optional>
#include <string>
#include <vector>

namespace pagora::import {

struct ContentImportResult {
    std::optional<std::string> itemId; // none when nothing was inserted
    std::vector<std::string> warnings;
};

} // namespace pagora::import
