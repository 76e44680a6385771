/*
 * Writes list numbers in decimal, alphabetic and roman forms, and walks a story's paragraphs to
 * give each one its marker. listMarkers keeps one running counter and the numbering settings of
 * the last numbered paragraph. A numbered paragraph with equal settings continues the count. Any
 * other numbered paragraph restarts at its own start, and bullets and paragraphs outside a list
 * forget the settings, so the next numbered paragraph starts afresh.
 */
#include "text/ListMarkers.h"

#include <array>
#include <utility>

#include "model/Utf.h"

namespace pagora::text {

namespace {

// Letters are prepended, so the least significant comes out first: n = 28 gives 'b' (27 % 26 = 1),
// then n = 1 becomes 0 and gives 'a', so "ab". The case comes only from a.
std::string alphabetic(std::int64_t n, char a) {
    if (n <= 0) return "0";
    std::string out;
    // Bijective base 26: there is no zero digit, so each step takes one off before dividing.
    while (n > 0) {
        --n;
        out.insert(out.begin(), static_cast<char>(a + n % 26));
        n /= 26;
    }
    return out;
}

// Greedy subtraction from the largest value down. The subtractive pairs are table entries, so 1994
// gives m, cm, xc, iv, that is "mcmxciv". Above 1000 the m repeats without limit.
std::string roman(std::int64_t n, bool upper) {
    if (n <= 0) return "0";
    static constexpr std::array<std::pair<int, const char*>, 13> kNumerals{{{1000, "m"},
                                                                            {900, "cm"},
                                                                            {500, "d"},
                                                                            {400, "cd"},
                                                                            {100, "c"},
                                                                            {90, "xc"},
                                                                            {50, "l"},
                                                                            {40, "xl"},
                                                                            {10, "x"},
                                                                            {9, "ix"},
                                                                            {5, "v"},
                                                                            {4, "iv"},
                                                                            {1, "i"}}};
    std::string out;
    for (const auto& [value, letters] : kNumerals) {
        for (; n >= value; n -= value)
            out += letters;
    }
    if (upper) {
        // Every table letter is lower-case ASCII, so shifting by 'A' - 'a' upper-cases the whole
        // string.
        for (char& c : out)
            c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

// What decides whether a numbered paragraph continues the numbering of the one before it.
struct NumberingKey {
    model::NumberFormat format;
    std::string prefix;
    std::string suffix;
    double indent;
    bool operator==(const NumberingKey&) const = default;
};

} // namespace

// Decimal, and any value outside the listed cases, reach std::to_string, which writes zero and
// negative numbers as they are ("-3").
std::string formatListNumber(std::int64_t n, model::NumberFormat format) {
    switch (format) {
    case model::NumberFormat::LowerAlpha:
        return alphabetic(n, 'a');
    case model::NumberFormat::UpperAlpha:
        return alphabetic(n, 'A');
    case model::NumberFormat::LowerRoman:
        return roman(n, false);
    case model::NumberFormat::UpperRoman:
        return roman(n, true);
    case model::NumberFormat::Decimal:
        break;
    }
    return std::to_string(n);
}

std::vector<std::optional<std::u16string>>
listMarkers(std::span<const std::optional<model::ListStyle>> lists) {
    std::vector<std::optional<std::u16string>> markers;
    markers.reserve(lists.size());
    // Empty means the next numbered paragraph starts at its own start value.
    std::optional<NumberingKey> remembered;
    std::int64_t counter = 0;
    for (const auto& list : lists) {
        if (!list) {
            remembered.reset();
            markers.emplace_back();
            continue;
        }
        if (list->type == model::ListType::Bullet) {
            remembered.reset();
            markers.push_back(list->bulletChar.empty() ? std::u16string(u"\u2022")
                                                       : model::utf8ToUtf16(list->bulletChar));
            continue;
        }
        NumberingKey key{list->format, list->prefix, list->suffix, list->indent};
        // Example: three numbered paragraphs with equal settings and start 1 show 1, 2, 3; a
        // bullet before the third resets the settings, so the third shows 1.
        counter = remembered == key ? counter + 1 : list->start;
        remembered = std::move(key);
        // Prefix and suffix are UTF-8 and joined around the number before a single conversion to
        // UTF-16.
        markers.push_back(model::utf8ToUtf16(
            list->prefix + formatListNumber(counter, list->format) + list->suffix));
    }
    return markers;
}

} // namespace pagora::text
