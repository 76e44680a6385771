#pragma once
// PDF object values and their serialisation in one fixed compact syntax, so the same objects
// always give the same bytes (PDF Reference 1.7, section 3.2). Numbers are written with the C
// conventions whatever the process locale.

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace pagora::output {

// A name object; `text` is the name without the slash, as UTF-8.
struct PdfName {
    std::string text;
    bool operator==(const PdfName&) const = default;
};

// A reference to indirect object `number` (generation 0).
struct PdfRef {
    int number = 0;
    bool operator==(const PdfRef&) const = default;
    auto operator<=>(const PdfRef&) const = default;
};

// A string object: text (UTF-16) or raw bytes.
struct PdfString {
    std::variant<std::u16string, std::vector<std::uint8_t>> value;
    bool operator==(const PdfString&) const = default;
};

// Text written into the file unchanged.
struct PdfRaw {
    std::string text;
    bool operator==(const PdfRaw&) const = default;
};

struct PdfValue;

struct PdfArray {
    std::vector<PdfValue> items;
    bool operator==(const PdfArray&) const;
};

// A dictionary keeping its entries in insertion order; setting an existing key replaces its
// value in place.
class PdfDict {
public:
    PdfDict() = default;
    PdfDict(std::initializer_list<std::pair<std::string, PdfValue>> entries);

    PdfDict& set(std::string key, PdfValue value);
    // Sets the entry only when `value` holds something.
    PdfDict& setIf(std::string key, const std::optional<PdfValue>& value);
    bool has(std::string_view key) const;
    const PdfValue* find(std::string_view key) const;
    const std::vector<std::pair<std::string, PdfValue>>& entries() const { return entries_; }
    bool operator==(const PdfDict&) const;

private:
    std::vector<std::pair<std::string, PdfValue>> entries_;
};

// Any value the serialiser accepts. The default value is the null object.
struct PdfValue {
    std::variant<std::nullptr_t, double, bool, PdfName, PdfRef, PdfString, PdfRaw, PdfArray,
                 PdfDict>
        value;

    PdfValue() : value(nullptr) {}
    PdfValue(std::nullptr_t) : value(nullptr) {}
    template <typename T>
    requires(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>) PdfValue(T number)
        : value(static_cast<double>(number)) {}
    PdfValue(bool flag) : value(flag) {}
    PdfValue(PdfName v) : value(std::move(v)) {}
    PdfValue(PdfRef v) : value(v) {}
    PdfValue(PdfString v) : value(std::move(v)) {}
    PdfValue(PdfRaw v) : value(std::move(v)) {}
    PdfValue(PdfArray v) : value(std::move(v)) {}
    PdfValue(PdfDict v) : value(std::move(v)) {}
    PdfValue(const char*) = delete; // say name(), str() or raw()
    bool operator==(const PdfValue&) const = default;
};

// An array of the given values.
PdfArray array(std::initializer_list<PdfValue> items);
// An array of numbers.
PdfArray numbers(std::span<const double> values);

// `x` rounded half up to `decimals` decimals, written without trailing zeros, without a
// trailing point and without the leading zero of a magnitude below one (".5", "-.25"); zero,
// negative zero and non-finite values are written "0".
std::string num(double x, int decimals = 4);
PdfName name(std::string_view text);
// Text given as UTF-8.
PdfString str(std::string_view text);
PdfString str(std::u16string text);
PdfString bytesString(std::vector<std::uint8_t> bytes);
PdfRaw raw(std::string text);

// The value in the writer's syntax: numbers with 6 decimals, dictionaries as "<<" + "/Key value"
// entries without separators + ">>", arrays with single blanks between items.
std::string serialize(const PdfValue& value);
void serializeTo(std::string& out, const PdfValue& value);
// "/" + the UTF-8 bytes of `text`, with bytes outside 33..126 and the delimiters ( ) < > [ ] { }
// / % # written as "#" and two lower-case hex digits.
std::string serializeName(std::string_view text);
// Printable ASCII text becomes a literal string with \ ( ) escaped; other text a hex string of
// its UTF-16BE code units after the byte-order mark FE FF; bytes a hex string.
std::string serializeString(const PdfString& string);

// "D:YYYYMMDDHHMMSSZ" in UTC.
std::string pdfDate(std::chrono::sys_seconds time);
// The same for an ISO 8601 date ("2024-05-01", "2024-05-01T10:20:30", with optional fraction and
// "Z" or "+hh:mm" offset; a time without offset counts as UTC); "D:20000101000000Z" when the
// text is not such a date.
std::string pdfDate(std::string_view isoDate);

// A 128-bit content hash (four interleaved multiply-xor lanes): used for the document ID,
// image de-duplication and subset tags. Not cryptographic.
std::array<std::uint8_t, 16> hash128(std::span<const std::uint8_t> bytes);
// Lower-case hex of bytes.
std::string hexLower(std::span<const std::uint8_t> bytes);

} // namespace pagora::output
