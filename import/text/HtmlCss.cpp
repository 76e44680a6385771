/*
 * Reads the small part of CSS that HTML import uses. A style sheet has its comments removed and is
 * cut into rules whose selectors are a tag or "*" plus class and id parts. styleOf matches those
 * rules against an element's tag, class list and id, applies them in ascending specificity and
 * then sheet order, and lets the element's style attribute override them, giving one value per
 * property. The value helpers turn colour, font-size and font-family text into model colours,
 * point sizes and a single family name, and return nothing for text they cannot read.
 */
#include "import/text/HtmlCss.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

namespace pagora::import::text {

namespace {

// Bytes of 0x80 and above count, so UTF-8 encoded non-ASCII names stay whole inside a tag, class
// or id.
bool isIdentChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || static_cast<unsigned char>(c) >= 0x80;
}

// Reads the leading run of digits, dots and signs as a double and hands back the trimmed remainder
// as the unit: "12.5pt" gives 12.5 with "pt", and " 50 % " gives 50 with "%". Text with no such
// run, or an infinite or NaN value, gives none and leaves unit untouched.
std::optional<double> parseNumber(std::string_view text, std::string_view& unit) {
    text = trimAscii(text);
    std::size_t end = 0;
    while (end < text.size() && (std::isdigit(static_cast<unsigned char>(text[end])) ||
                                 text[end] == '.' || text[end] == '-' || text[end] == '+'))
        ++end;
    if (end == 0) return std::nullopt;
    double value = 0;
    std::string number(text.substr(0, end));
    // std::from_chars rejects a leading '+', so one is removed first; a lone "+" then becomes
    // empty and fails to parse.
    if (number.front() == '+') number.erase(0, 1);
    const auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (ec != std::errc() || !std::isfinite(value)) return std::nullopt;
    unit = trimAscii(text.substr(end));
    return value;
}

std::vector<std::string> splitWords(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    for (const char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
            if (!word.empty()) words.push_back(std::move(word));
            // A moved-from string has an unspecified value, so it is cleared before the next word
            // is built.
            word.clear();
        } else {
            word.push_back(c);
        }
    }
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

} // namespace

// Only A to Z change; other bytes, UTF-8 sequences included, pass through unchanged.
std::string lowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return out;
}

std::string_view trimAscii(std::string_view text) {
    const auto blank = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
    };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Pieces without a colon or with an empty name are skipped. Duplicates are kept in order, so the
// later one wins when the list is applied to a map.
CssDeclarations parseDeclarations(std::string_view text) {
    CssDeclarations out;
    std::size_t start = 0;
    // The <= lets the piece after the last semicolon be read, or the whole text when there is
    // none; start then passes the end and the loop stops.
    while (start <= text.size()) {
        std::size_t end = text.find(';', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view declaration = text.substr(start, end - start);
        // Only the first colon separates name from value, so a value that contains colons keeps
        // them.
        const std::size_t colon = declaration.find(':');
        if (colon != std::string_view::npos) {
            const std::string name = lowerAscii(trimAscii(declaration.substr(0, colon)));
            std::string value(trimAscii(declaration.substr(colon + 1)));
            const std::string lowered = lowerAscii(value);
            // The marker is found case-insensitively in a lowered copy. Lowering keeps the length,
            // so the same index cuts the value, which keeps its original case.
            if (const std::size_t bang = lowered.find("!important"); bang != std::string::npos)
                value = std::string(trimAscii(std::string_view(value).substr(0, bang)));
            if (!name.empty()) out.emplace_back(name, value);
        }
        start = end + 1;
    }
    return out;
}

void CssRules::addSheet(std::string_view css) {
    // 1. Drop comments.
    // 2. Walk "prelude { block }" pairs; an at-rule skips its block (with nesting) or its ";".
    // 3. Keep each selector of the prelude that is simple.
    std::string text;
    for (std::size_t i = 0; i < css.size();) {
        if (css.compare(i, 2, "/*") == 0) {
            const std::size_t end = css.find("*/", i + 2);
            // An unclosed comment removes everything after its opening.
            i = end == std::string_view::npos ? css.size() : end + 2;
        } else {
            text.push_back(css[i++]);
        }
    }
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t open = text.find('{', i);
        const std::size_t semicolon = text.find(';', i);
        const std::string_view prelude = trimAscii(
            std::string_view(text).substr(i, (open == std::string::npos ? text.size() : open) - i));
        // A statement at-rule, one whose ';' comes before any '{', is skipped through its
        // semicolon.
        if (!prelude.empty() && prelude.front() == '@' &&
            (open == std::string::npos || (semicolon != std::string::npos && semicolon < open))) {
            i = semicolon == std::string::npos ? text.size() : semicolon + 1;
            continue;
        }
        // Trailing text with no '{' is not a rule and is dropped.
        if (open == std::string::npos) break;
        // The block ends at the matching brace (or with the text).
        std::size_t close = open + 1;
        // If the braces never balance, close reaches the end and the block runs to the end of the
        // text; i then passes the end, which stops the walk.
        for (int depth = 1; close < text.size(); ++close) {
            if (text[close] == '{')
                ++depth;
            else if (text[close] == '}' && --depth == 0)
                break;
        }
        const std::string_view block = std::string_view(text).substr(open + 1, close - open - 1);
        i = close + 1;
        // A block at-rule such as @media is skipped as a whole, nested rules included.
        if (!prelude.empty() && prelude.front() == '@') continue;
        // The declarations are read once and copied into each selector of a comma list, so "h1, .x
        // { color: red }" gives two rules.
        const CssDeclarations declarations = parseDeclarations(block);
        std::size_t start = 0;
        while (start <= prelude.size()) {
            std::size_t comma = prelude.find(',', start);
            if (comma == std::string_view::npos) comma = prelude.size();
            const std::string_view selector = trimAscii(prelude.substr(start, comma - start));
            start = comma + 1;
            if (selector.empty()) continue;
            Rule rule;
            std::size_t k = 0;
            // Specificity is 1 for a tag, 10 per class and 100 per id: "p.note#top" gives 111. "*"
            // adds nothing. Tags are lowered; classes and ids keep their case.
            if (selector[0] == '*') {
                k = 1;
            } else {
                while (k < selector.size() && isIdentChar(selector[k]))
                    ++k;
                rule.tag = lowerAscii(selector.substr(0, k));
                if (!rule.tag.empty()) rule.specificity += 1;
            }
            bool simple = true;
            while (k < selector.size() && simple) {
                const char kind = selector[k];
                // A space, '>', ':', '[' or any other character makes the selector compound, and
                // the whole selector is dropped, as is a '.' or '#' with no name after it.
                if (kind != '.' && kind != '#') {
                    simple = false;
                    break;
                }
                std::size_t end = k + 1;
                while (end < selector.size() && isIdentChar(selector[end]))
                    ++end;
                if (end == k + 1) {
                    simple = false;
                    break;
                }
                std::string name(selector.substr(k + 1, end - k - 1));
                if (kind == '.')
                    rule.classes.push_back(std::move(name)), rule.specificity += 10;
                else
                    rule.ids.push_back(std::move(name)), rule.specificity += 100;
                k = end;
            }
            if (!simple) continue;
            // order is the position in rules_, which grows across calls, so on equal specificity a
            // later rule wins, including one from a later sheet.
            rule.order = rules_.size();
            rule.declarations = declarations;
            rules_.push_back(std::move(rule));
        }
    }
}

std::map<std::string, std::string> CssRules::styleOf(const markup::Node& element) const {
    std::map<std::string, std::string> style;
    if (!rules_.empty()) {
        std::vector<std::string> classes;
        if (const std::string* c = element.attr("class")) classes = splitWords(*c);
        const std::string* id = element.attr("id");
        std::vector<const Rule*> matching;
        // Every class of a rule must appear among the element's space-separated classes, and every
        // id part must equal its id, so a rule with two different ids matches nothing.
        for (const Rule& rule : rules_) {
            if (!rule.tag.empty() && rule.tag != element.name) continue;
            const bool classesMatch =
                std::all_of(rule.classes.begin(), rule.classes.end(), [&](const std::string& c) {
                    return std::find(classes.begin(), classes.end(), c) != classes.end();
                });
            const bool idsMatch = std::all_of(rule.ids.begin(), rule.ids.end(),
                                              [&](const std::string& i) { return id && *id == i; });
            if (classesMatch && idsMatch) matching.push_back(&rule);
        }
        // Ascending order makes later map writes override earlier ones. For a p of class x, "p
        // {color:red}" is applied before ".x {color:blue}", so blue wins.
        std::stable_sort(matching.begin(), matching.end(), [](const Rule* a, const Rule* b) {
            return a->specificity != b->specificity ? a->specificity < b->specificity
                                                    : a->order < b->order;
        });
        for (const Rule* rule : matching)
            for (const auto& [name, value] : rule->declarations)
                style[name] = value;
    }
    // The style attribute is applied last and beats every sheet rule; because "!important" is
    // stripped, no sheet rule can outrank it.
    if (const std::string* inline_ = element.attr("style"))
        for (const auto& [name, value] : parseDeclarations(*inline_))
            style[name] = value;
    return style;
}

std::optional<model::Color> parseCssColor(std::string_view text) {
    const std::string v = lowerAscii(trimAscii(text));
    if (v.empty() || v == "transparent") return std::nullopt;
    if (v[0] == '#') {
        std::string hex = v.substr(1);
        // The three- and four-digit forms double each of the first three digits, and the
        // eight-digit form is cut to six, so alpha is ignored. "#f80" becomes "ff8800": red 1,
        // green 136/255, blue 0.
        if (hex.size() == 3 || hex.size() == 4) {
            std::string full;
            for (std::size_t k = 0; k < 3; ++k)
                full += std::string(2, hex[k]);
            hex = full;
        }
        if (hex.size() == 8) hex.resize(6);
        if (hex.size() != 6) return std::nullopt;
        unsigned value = 0;
        const auto [ptr, ec] = std::from_chars(hex.data(), hex.data() + 6, value, 16);
        if (ec != std::errc() || ptr != hex.data() + 6) return std::nullopt;
        return model::rgb(((value >> 16) & 0xFF) / 255.0, ((value >> 8) & 0xFF) / 255.0,
                          (value & 0xFF) / 255.0);
    }
    // This branch covers rgba() too. Commas and the alpha slash become spaces, so comma and space
    // syntax split alike, and only the first three words are read. "rgb(100%, 50%, 0)" gives 1,
    // 0.5, 0, and "rgb(300 0 0 / .5)" clamps to 1, 0, 0.
    if (v.starts_with("rgb")) {
        const std::size_t open = v.find('('), close = v.find(')');
        if (open == std::string::npos || close == std::string::npos || close < open)
            return std::nullopt;
        std::string inner = v.substr(open + 1, close - open - 1);
        std::replace(inner.begin(), inner.end(), ',', ' ');
        std::replace(inner.begin(), inner.end(), '/', ' ');
        const std::vector<std::string> parts = splitWords(inner);
        if (parts.size() < 3) return std::nullopt;
        double channels[3];
        for (int k = 0; k < 3; ++k) {
            std::string_view unit;
            const auto n = parseNumber(parts[k], unit);
            if (!n) return std::nullopt;
            channels[k] = std::clamp(unit == "%" ? *n / 100 : *n / 255, 0.0, 1.0);
        }
        return model::rgb(channels[0], channels[1], channels[2]);
    }
    static const std::pair<std::string_view, const char*> kNames[] = {
        {"black", "#000000"},     {"white", "#ffffff"},     {"red", "#ff0000"},
        {"green", "#008000"},     {"blue", "#0000ff"},      {"yellow", "#ffff00"},
        {"cyan", "#00ffff"},      {"aqua", "#00ffff"},      {"magenta", "#ff00ff"},
        {"fuchsia", "#ff00ff"},   {"gray", "#808080"},      {"grey", "#808080"},
        {"silver", "#c0c0c0"},    {"maroon", "#800000"},    {"olive", "#808000"},
        {"lime", "#00ff00"},      {"navy", "#000080"},      {"purple", "#800080"},
        {"teal", "#008080"},      {"orange", "#ffa500"},    {"pink", "#ffc0cb"},
        {"brown", "#a52a2a"},     {"darkblue", "#00008b"},  {"darkred", "#8b0000"},
        {"darkgreen", "#006400"}, {"lightgray", "#d3d3d3"}, {"lightgrey", "#d3d3d3"},
        {"darkgray", "#a9a9a9"},  {"darkgrey", "#a9a9a9"}};
    // A name resolves by recursing once into the '#' branch with its hex text.
    for (const auto& [name, hex] : kNames)
        if (name == v) return parseCssColor(hex);
    return std::nullopt;
}

// Traces: "13px" gives 9.75, "1.5em" at 11 points gives 16.5, "larger" at 12 gives 14.4, and "5mm"
// gives 14.1732, which rounds to 14.17. Keywords ignore currentSize, so "medium" is 12 at any
// size.
std::optional<double> parseFontSize(std::string_view text, double currentSize) {
    const std::string v = lowerAscii(trimAscii(text));
    static const std::pair<std::string_view, double> kKeywords[] = {
        {"xx-small", 7}, {"x-small", 7.5}, {"small", 10},    {"medium", 12},
        {"large", 13.5}, {"x-large", 18},  {"xx-large", 24}, {"xxx-large", 36}};
    double size = 0;
    bool found = false;
    for (const auto& [name, points] : kKeywords)
        if (name == v) size = points, found = true;
    if (v == "larger") size = currentSize * 1.2, found = true;
    if (v == "smaller") size = currentSize / 1.2, found = true;
    if (!found) {
        std::string_view unit;
        const auto n = parseNumber(v, unit);
        if (!n) return std::nullopt;
        // px and unitless values use 0.75 points per pixel, and rem uses a fixed 12 points instead
        // of currentSize.
        if (unit == "pt")
            size = *n;
        else if (unit == "px" || unit.empty())
            size = *n * 0.75;
        else if (unit == "em")
            size = *n * currentSize;
        else if (unit == "rem")
            size = *n * 12;
        else if (unit == "%")
            size = *n / 100 * currentSize;
        else if (unit == "pc")
            size = *n * 12;
        else if (unit == "mm")
            size = *n * 72 / 25.4;
        else if (unit == "cm")
            size = *n * 72 / 2.54;
        else if (unit == "in")
            size = *n * 72;
        else
            return std::nullopt;
    }
    // The negated comparison also rejects NaN, so zero, negative and non-finite results all give
    // none.
    if (!(size > 0) || !std::isfinite(size)) return std::nullopt;
    return std::round(size * 100) / 100;
}

// Only the first comma-separated entry counts, with one pair of matching quotes removed: "'Open
// Sans', Arial" gives "Open Sans". Text without a comma is taken whole, and empty text gives an
// empty name.
std::string fontFamilyFrom(std::string_view list) {
    std::string_view first = list.substr(0, list.find(','));
    first = trimAscii(first);
    if (first.size() >= 2 && (first.front() == '"' || first.front() == '\'') &&
        first.back() == first.front())
        first = first.substr(1, first.size() - 2);
    first = trimAscii(first);
    const std::string lower = lowerAscii(first);
    if (lower == "serif") return "Noto Serif";
    if (lower == "sans-serif" || lower == "system-ui" || lower == "-apple-system")
        return "Noto Sans";
    if (lower == "monospace") return "Noto Sans Mono";
    return std::string(first);
}

} // namespace pagora::import::text
