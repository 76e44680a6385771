/*
 * Reads and writes JSON on top of the ordered nlohmann type. parseJson runs the library parser
 * with a callback that enforces the nesting limit and drops prototype-named members. If the parser
 * reports a number out of range, parseJson retries once on text where overflowing numbers are
 * replaced by null. Any other library error becomes JsonParseError. writeJson walks the value
 * recursively through writeValue, which escapes strings with writeString, indents with newline and
 * formats doubles with formatNumber.
 */
#include "model/Json.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace pagora::model {

namespace {

// During parsing the callback's key event passes the member name as a string value, so anything
// that is not a string is never treated as a prototype name.
bool isPrototypeName(const Json& key) {
    if (!key.is_string()) return false;
    const auto& name = key.get_ref<const std::string&>();
    return name == "__proto__" || name == "constructor" || name == "prototype";
}

void writeString(std::string& out, const std::string& text) {
    out += '"';
    for (unsigned char ch : text) {
        switch (ch) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (ch < 0x20) {
                static const char* hex = "0123456789abcdef";
                out += "\\u00";
                out += hex[ch >> 4];
                out += hex[ch & 15];
            } else {
                out += static_cast<char>(ch);
            }
        }
    }
    out += '"';
}

// Compact style writes nothing here. Indented style starts a new line with two spaces per level,
// so depth 3 gives six spaces.
void newline(std::string& out, JsonStyle style, int depth) {
    if (style == JsonStyle::Compact) return;
    out += '\n';
    out.append(static_cast<size_t>(depth) * 2, ' ');
}

// Discarded and binary values, which JSON text cannot hold, are written as null.
void writeValue(std::string& out, const Json& value, JsonStyle style, int depth) {
    switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
        out += "null";
        break;
    case Json::value_t::boolean:
        out += value.get<bool>() ? "true" : "false";
        break;
    case Json::value_t::number_integer:
        out += std::to_string(value.get<int64_t>());
        break;
    case Json::value_t::number_unsigned:
        out += std::to_string(value.get<uint64_t>());
        break;
    case Json::value_t::number_float:
        out += formatNumber(value.get<double>());
        break;
    case Json::value_t::string:
        writeString(out, value.get_ref<const std::string&>());
        break;
    case Json::value_t::binary:
        out += "null";
        break;
    case Json::value_t::array: {
        out += '[';
        bool first = true;
        for (const auto& element : value) {
            if (!first) out += ',';
            first = false;
            newline(out, style, depth + 1);
            writeValue(out, element, style, depth + 1);
        }
        // An empty container gets no line break, so it prints as [] or {} in both styles.
        if (!value.empty()) newline(out, style, depth);
        out += ']';
        break;
    }
    case Json::value_t::object: {
        out += '{';
        bool first = true;
        // Members come out in the object's stored order, which the ordered type keeps as inserted.
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (!first) out += ',';
            first = false;
            newline(out, style, depth + 1);
            writeString(out, it.key());
            out += style == JsonStyle::Compact ? ":" : ": ";
            writeValue(out, it.value(), style, depth + 1);
        }
        if (!value.empty()) newline(out, style, depth);
        out += '}';
        break;
    }
    }
}

// JSON numbers too large for a double make the parser fail. A number that overflows is no worse
// than any other invalid value, so it is read as null and the record's default applies instead of
// losing the whole document. Returns the text with such numbers replaced, or nothing when none.
std::optional<std::string> nullOverflowingNumbers(std::string_view text) {
    // Strings are copied verbatim so that digits inside them are never taken for numbers.
    std::string out;
    bool changed = false;
    size_t i = 0;
    while (i < text.size()) {
        char ch = text[i];
        if (ch == '"') {
            size_t j = i + 1;
            while (j < text.size() && text[j] != '"')
                j += text[j] == '\\' ? 2 : 1;
            j = std::min(j + 1, text.size());
            out.append(text.substr(i, j - i));
            i = j;
        } else if (ch == '-' || (ch >= '0' && ch <= '9')) {
            // The token greedily takes digits, dots, exponent letters and signs; strtod then
            // decides. For example, "1e999" gives infinity and becomes null, while a lone "-"
            // gives 0 and is kept.
            size_t j = i + 1;
            while (j < text.size() &&
                   (std::isdigit(static_cast<unsigned char>(text[j])) || text[j] == '.' ||
                    text[j] == 'e' || text[j] == 'E' || text[j] == '+' || text[j] == '-')) {
                ++j;
            }
            std::string token(text.substr(i, j - i));
            double value = std::strtod(token.c_str(), nullptr);
            if (std::isinf(value)) {
                out += "null";
                changed = true;
            } else {
                out += token;
            }
            i = j;
        } else {
            out += ch;
            ++i;
        }
    }
    if (!changed) return std::nullopt;
    return out;
}

} // namespace

Json parseJson(std::string_view text, const JsonReadLimits& limits) {
    bool tooDeep = false;
    // Returning false on a container start discards that container, and tooDeep makes the whole
    // parse fail afterwards. Returning false on a key skips that member.
    Json::parser_callback_t callback = [&](int depth, Json::parse_event_t event, Json& parsed) {
        if (event == Json::parse_event_t::object_start ||
            event == Json::parse_event_t::array_start) {
            if (depth >= limits.maxDepth) {
                tooDeep = true;
                return false;
            }
        }
        if (event == Json::parse_event_t::key && limits.dropPrototypeMembers &&
            isPrototypeName(parsed)) {
            return false;
        }
        return true;
    };
    Json result;
    try {
        result = Json::parse(text.begin(), text.end(), callback, /*allow_exceptions=*/true);
    } catch (const Json::out_of_range& e) {
        auto repaired = nullOverflowingNumbers(text);
        if (!repaired) throw JsonParseError(e.what());
        return parseJson(*repaired, limits);
    } catch (const Json::exception& e) {
        throw JsonParseError(e.what());
    }
    if (tooDeep) {
        throw JsonParseError("JSON nesting deeper than " + std::to_string(limits.maxDepth));
    }
    return result;
}

// Zero, including negative zero, gives "0". Integral values below 1e15 in magnitude are written as
// plain integers, so 3.0 gives "3". Everything else takes the shortest round-trip form from
// to_chars, for example 0.1 gives "0.1". A to_chars failure yields an empty string.
std::string formatNumber(double value) {
    if (!std::isfinite(value)) return "null";
    if (value == 0) return "0"; // also folds -0
    if (std::trunc(value) == value && std::fabs(value) < 1e15) {
        return std::to_string(static_cast<int64_t>(value));
    }
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, ec == std::errc() ? end : buffer);
}

std::string writeJson(const Json& value, JsonStyle style) {
    std::string out;
    writeValue(out, value, style, 0);
    return out;
}

} // namespace pagora::model
