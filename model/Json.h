#pragma once
// JSON as the publication uses it: member order is kept (it is visible in files), numbers are
// written locale-free in their shortest exact form, and foreign text is parsed with bounds.

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace pagora::model {

using Json = nlohmann::ordered_json;

// Raised when text is not JSON or exceeds the reader's bounds.
class JsonParseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct JsonReadLimits {
    // Arrays and objects nested deeper than this make the text invalid.
    int maxDepth = 256;
    // Object members named "__proto__", "constructor" or "prototype" are dropped at any depth.
    bool dropPrototypeMembers = true;
};

// Parses UTF-8 JSON text. Throws JsonParseError on a syntax error, invalid UTF-8 or too deep
// nesting. Never recurses on the input's nesting.
Json parseJson(std::string_view text, const JsonReadLimits& limits = {});

enum class JsonStyle { Compact, Indented };

// Writes JSON. Floating-point numbers are written in the shortest form that reads back exactly,
// integral values without a fraction; non-finite numbers, which JSON cannot hold, become null.
std::string writeJson(const Json& value, JsonStyle style = JsonStyle::Compact);

// Formats a double the way writeJson does.
std::string formatNumber(double value);

} // namespace pagora::model
