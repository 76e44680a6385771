/*
 * Builds PDF object values and turns them into text, plus the number, date, hex and hash helpers
 * the writer needs. A PdfValue is a variant that serializeTo walks recursively: arrays and
 * dictionaries recurse into their items, and leaf kinds go to num, serializeName or
 * serializeString. Dictionaries are flat vectors searched linearly, so entry order, and therefore
 * output order, is the order keys were first set. Dates come from either a clock time or an ISO
 * 8601 text, and both end in the same "D:" formatter. hash128 and hexLower are independent byte
 * helpers.
 */
#include "output/PdfObjects.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "model/Utf.h"

namespace pagora::output {

bool PdfArray::operator==(const PdfArray& other) const {
    return items == other.items;
}

// Goes through set, so a key repeated in the list keeps its first position but takes its last
// value.
PdfDict::PdfDict(std::initializer_list<std::pair<std::string, PdfValue>> entries) {
    for (const auto& [key, value] : entries)
        set(key, value);
}

// A linear scan that returns on the first match, so a key appears at most once and replacing a
// value never moves it.
PdfDict& PdfDict::set(std::string key, PdfValue value) {
    for (auto& entry : entries_) {
        if (entry.first == key) {
            entry.second = std::move(value);
            return *this;
        }
    }
    entries_.emplace_back(std::move(key), std::move(value));
    return *this;
}

// The optional's value is copied into the entry; an empty optional leaves the dictionary
// unchanged.
PdfDict& PdfDict::setIf(std::string key, const std::optional<PdfValue>& value) {
    if (value) set(std::move(key), *value);
    return *this;
}

bool PdfDict::has(std::string_view key) const {
    return find(key) != nullptr;
}

const PdfValue* PdfDict::find(std::string_view key) const {
    for (const auto& entry : entries_)
        if (entry.first == key) return &entry.second;
    return nullptr;
}

bool PdfDict::operator==(const PdfDict& other) const {
    return entries_ == other.entries_;
}

PdfArray array(std::initializer_list<PdfValue> items) {
    return PdfArray{std::vector<PdfValue>(items)};
}

PdfArray numbers(std::span<const double> values) {
    PdfArray result;
    result.items.reserve(values.size());
    for (double v : values)
        result.items.emplace_back(v);
    return result;
}

std::string num(double x, int decimals) {
    // NaN and infinities would make the later cast to an integer undefined, so they are written
    // "0" before any arithmetic.
    if (!std::isfinite(x)) return "0";
    decimals = std::clamp(decimals, 0, 9);
    const double scale = std::pow(10.0, decimals);
    // Rounds half up in fixed point: x = 1.23456 with 4 decimals gives floor(12345.6 + 0.5) =
    // 12346, and x = -0.245 with 2 decimals gives floor(-24.0) = -24.
    const double scaled = std::floor(x * scale + 0.5);
    // Values that round to zero, including negative ones such as -0.00001, return "0" here rather
    // than "-0".
    if (scaled == 0) return "0";
    // Beyond 2^53 the fixed-point digits carry no information; such values (never sensible page
    // coordinates) are written as rounded integers.
    if (std::fabs(scaled) >= 9007199254740992.0) {
        char buffer[400];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::round(x),
                                          std::chars_format::fixed, 0);
        return std::string(buffer, result.ptr);
    }
    // The integer is split into whole and fraction by dividing by 10^decimals, so no
    // floating-point formatting, and no locale, is involved.
    const auto units = static_cast<std::int64_t>(scaled);
    const std::uint64_t magnitude =
        units < 0 ? static_cast<std::uint64_t>(-units) : static_cast<std::uint64_t>(units);
    std::uint64_t divisor = 1;
    for (int i = 0; i < decimals; ++i)
        divisor *= 10;
    const std::uint64_t whole = magnitude / divisor;
    std::uint64_t fraction = magnitude % divisor;
    std::string out;
    if (units < 0) out += '-';
    // With a zero whole part the "0" is dropped only when a fraction follows, so 0.5 becomes ".5"
    // while 3 stays "3".
    if (whole != 0 || fraction == 0) out += std::to_string(whole);
    if (fraction != 0) {
        std::string digits = std::to_string(fraction);
        // Left-pads the fraction to the full width before trimming: 0.00005 with 4 decimals gives
        // 1 unit, "1" becomes "0001", so the result is ".0001"; for 2.5 the digits "5000" are
        // trimmed to "5".
        digits.insert(0, static_cast<std::size_t>(decimals) - digits.size(), '0');
        while (!digits.empty() && digits.back() == '0')
            digits.pop_back();
        out += '.';
        out += digits;
    }
    return out;
}

PdfName name(std::string_view text) {
    return PdfName{std::string(text)};
}

PdfString str(std::string_view text) {
    return PdfString{model::utf8ToUtf16(text)};
}

PdfString str(std::u16string text) {
    return PdfString{std::move(text)};
}

PdfString bytesString(std::vector<std::uint8_t> bytes) {
    return PdfString{std::move(bytes)};
}

PdfRaw raw(std::string text) {
    return PdfRaw{std::move(text)};
}

namespace {

constexpr char kHexLower[] = "0123456789abcdef";

// High nibble first, so 0xAB becomes "ab".
void appendHexByte(std::string& out, std::uint8_t byte) {
    out += kHexLower[byte >> 4];
    out += kHexLower[byte & 15];
}

} // namespace

std::string hexLower(std::span<const std::uint8_t> bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes)
        appendHexByte(out, b);
    return out;
}

std::string serializeName(std::string_view text) {
    std::string out = "/";
    out.reserve(text.size() + 1);
    for (char ch : text) {
        const auto b = static_cast<std::uint8_t>(ch);
        // '#' is in the set, so a literal '#' is itself escaped, and "A B" becomes "/A#20B".
        const bool delimiter = std::string_view("()<>[]{}/%#").find(ch) != std::string_view::npos;
        if (b < 33 || b > 126 || delimiter) {
            out += '#';
            appendHexByte(out, b);
        } else {
            out += ch;
        }
    }
    return out;
}

std::string serializeString(const PdfString& string) {
    // Byte strings are always hex strings, whatever their content.
    if (const auto* bytes = std::get_if<std::vector<std::uint8_t>>(&string.value)) {
        std::string hex = "<";
        hex += hexLower(*bytes);
        hex += '>';
        return hex;
    }
    const auto& text = std::get<std::u16string>(string.value);
    // An empty text counts as printable and is written "()".
    bool printable = true;
    for (char16_t ch : text)
        printable = printable && ch >= 0x20 && ch <= 0x7E;
    std::string out;
    if (printable) {
        out.reserve(text.size() + 2);
        out += '(';
        for (char16_t ch : text) {
            if (ch == '\\' || ch == '(' || ch == ')') out += '\\';
            out += static_cast<char>(ch);
        }
        out += ')';
        return out;
    }
    // Each UTF-16 code unit becomes four hex digits after the byte-order mark, so "é" (U+00E9)
    // becomes "<feff00e9>" and a surrogate pair stays as its two units.
    out.reserve(text.size() * 4 + 6);
    out += "<feff";
    for (char16_t ch : text) {
        appendHexByte(out, static_cast<std::uint8_t>(ch >> 8));
        appendHexByte(out, static_cast<std::uint8_t>(ch & 0xFF));
    }
    out += '>';
    return out;
}

// Recursive for arrays and dictionaries; dictionary entries follow insertion order and have no
// blank between entries, relying on each key's leading slash to separate them.
void serializeTo(std::string& out, const PdfValue& value) {
    std::visit(
        [&out](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::nullptr_t>) {
                out += "null";
            } else if constexpr (std::is_same_v<T, double>) {
                out += num(v, 6);
            } else if constexpr (std::is_same_v<T, bool>) {
                out += v ? "true" : "false";
            } else if constexpr (std::is_same_v<T, PdfName>) {
                out += serializeName(v.text);
            } else if constexpr (std::is_same_v<T, PdfRef>) {
                // References are always written with generation 0.
                out += std::to_string(v.number);
                out += " 0 R";
            } else if constexpr (std::is_same_v<T, PdfString>) {
                out += serializeString(v);
            } else if constexpr (std::is_same_v<T, PdfRaw>) {
                out += v.text;
            } else if constexpr (std::is_same_v<T, PdfArray>) {
                out += '[';
                bool first = true;
                for (const PdfValue& item : v.items) {
                    if (!first) out += ' ';
                    first = false;
                    serializeTo(out, item);
                }
                out += ']';
            } else {
                out += "<<";
                for (const auto& [key, item] : v.entries()) {
                    out += serializeName(key);
                    out += ' ';
                    serializeTo(out, item);
                }
                out += ">>";
            }
        },
        value.value);
}

std::string serialize(const PdfValue& value) {
    std::string out;
    serializeTo(out, value);
    return out;
}

std::string pdfDate(std::chrono::sys_seconds time) {
    using namespace std::chrono;
    const auto day = floor<days>(time);
    const year_month_day ymd{day};
    const hh_mm_ss hms{time - day};
    const int y = static_cast<int>(ymd.year());
    // Years outside 0..9999 do not fit the four-digit field, so they fall back to the fixed date.
    if (y < 0 || y > 9999) return "D:20000101000000Z";
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "D:%04d%02u%02u%02d%02d%02dZ", y,
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                  static_cast<int>(hms.seconds().count()));
    return buffer;
}

namespace {

// Reads exactly `count` digits at `pos`; -1 when they are not all digits.
int readDigits(std::string_view text, std::size_t& pos, int count) {
    // Checks the length before reading, so a short text fails with -1 instead of reading past its
    // end; pos moves only on success.
    if (pos + static_cast<std::size_t>(count) > text.size()) return -1;
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const char ch = text[pos + static_cast<std::size_t>(i)];
        if (ch < '0' || ch > '9') return -1;
        value = value * 10 + (ch - '0');
    }
    pos += static_cast<std::size_t>(count);
    return value;
}

std::optional<std::chrono::sys_seconds> parseIsoDate(std::string_view text) {
    using namespace std::chrono;
    std::size_t pos = 0;
    const int y = readDigits(text, pos, 4);
    // Each separator is checked and consumed in the same expression, so "2024/05/01" and a text
    // ending after the year both fail.
    if (y < 0 || pos >= text.size() || text[pos++] != '-') return std::nullopt;
    const int mo = readDigits(text, pos, 2);
    if (mo < 0 || pos >= text.size() || text[pos++] != '-') return std::nullopt;
    const int d = readDigits(text, pos, 2);
    if (d < 0) return std::nullopt;
    const year_month_day ymd{year{y}, month{static_cast<unsigned>(mo)},
                             day{static_cast<unsigned>(d)}};
    // Rejects impossible calendar dates such as 2023-02-29 or month 13.
    if (!ymd.ok()) return std::nullopt;
    int h = 0, mi = 0, s = 0, offsetMinutes = 0;
    // Date-only text ("2024-05-01") skips this block and means midnight UTC.
    if (pos < text.size()) {
        if (text[pos] != 'T' && text[pos] != ' ') return std::nullopt;
        ++pos;
        h = readDigits(text, pos, 2);
        if (h < 0 || pos >= text.size() || text[pos++] != ':') return std::nullopt;
        mi = readDigits(text, pos, 2);
        if (mi < 0) return std::nullopt;
        if (pos < text.size() && text[pos] == ':') {
            ++pos;
            s = readDigits(text, pos, 2);
            if (s < 0) return std::nullopt;
            // Fraction digits are required after the point but are only skipped, so times are
            // truncated to whole seconds.
            if (pos < text.size() && text[pos] == '.') {
                ++pos;
                const std::size_t start = pos;
                while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9')
                    ++pos;
                if (pos == start) return std::nullopt;
            }
        }
        // Allows 24:00:00 and second 60; the sum below carries them into the next day or minute.
        if (h > 24 || mi > 59 || s > 60 || (h == 24 && (mi != 0 || s != 0))) return std::nullopt;
        // Any character other than 'Z', '+' or '-' is left in place here and rejected by the
        // end-of-text check.
        if (pos < text.size()) {
            if (text[pos] == 'Z') {
                ++pos;
            } else if (text[pos] == '+' || text[pos] == '-') {
                const int sign = text[pos] == '-' ? -1 : 1;
                ++pos;
                const int oh = readDigits(text, pos, 2);
                if (oh < 0) return std::nullopt;
                if (pos < text.size() && text[pos] == ':') ++pos;
                const int om = readDigits(text, pos, 2);
                // The offset colon is optional, so "+0200" and "+02:00" both give 120 minutes.
                if (om < 0 || oh > 23 || om > 59) return std::nullopt;
                offsetMinutes = sign * (oh * 60 + om);
            }
        }
        if (pos != text.size()) return std::nullopt;
    }
    // Subtracting the offset converts local time to UTC: "2024-05-01T10:20+02:00" becomes 08:20
    // UTC, written "D:20240501082000Z".
    return sys_days{ymd} + hours{h} + minutes{mi} + seconds{s} - minutes{offsetMinutes};
}

} // namespace

std::string pdfDate(std::string_view isoDate) {
    const auto time = parseIsoDate(isoDate);
    // Text that does not parse maps to the same fixed date as an out-of-range year.
    return time ? pdfDate(*time) : "D:20000101000000Z";
}

std::array<std::uint8_t, 16> hash128(std::span<const std::uint8_t> bytes) {
    // Four 32-bit lanes, each mixing every byte with its own odd multiplier and feeding the next
    // lane, then a final avalanche round. All arithmetic is modulo 2^32.
    std::uint32_t h1 = 1779033703u, h2 = 3144134277u, h3 = 1013904242u, h4 = 2773480762u;
    // Each lane mixes in the byte and the next lane's value; h4 uses the h1 already updated for
    // this byte, so the lanes form a chain.
    for (std::uint8_t k : bytes) {
        h1 = h2 ^ ((h1 ^ k) * 597399067u);
        h2 = h3 ^ ((h2 ^ k) * 2869860233u);
        h3 = h4 ^ ((h3 ^ k) * 951274213u);
        h4 = h1 ^ ((h4 ^ k) * 2716044179u);
    }
    h1 = (h3 ^ (h1 >> 18)) * 597399067u;
    h2 = (h4 ^ (h2 >> 22)) * 2869860233u;
    h3 = (h1 ^ (h3 >> 17)) * 951274213u;
    h4 = (h2 ^ (h4 >> 19)) * 2716044179u;
    // The other three words are xored with h1 so that each output word depends on every lane.
    const std::uint32_t words[4] = {h1 ^ h2 ^ h3 ^ h4, h2 ^ h1, h3 ^ h1, h4 ^ h1};
    std::array<std::uint8_t, 16> out{};
    // Each word is written big-endian, high byte first, giving the 16 output bytes in word order.
    for (int w = 0; w < 4; ++w)
        for (int i = 0; i < 4; ++i)
            out[static_cast<std::size_t>(w * 4 + i)] =
                static_cast<std::uint8_t>(words[w] >> (24 - 8 * i));
    return out;
}

} // namespace pagora::output
