/*
 * Turns the CSS of style elements into simple-selector rules and gives each element the
 * declarations that match it. collect walks the markup tree in document order and passes each
 * CSS-typed style element's text to add. add strips comments, cuts the text into brace blocks and
 * skips at-rules. It turns each comma-separated selector into a Rule that shares its block's
 * declarations and takes its index as order. matching sorts the rules that hit by specificity,
 * then by that order, and joins their declarations weakest first; selectors that are not simple
 * are recorded once in unsupported.
 */
#include "svg/SvgStyleSheet.h"

#include <algorithm>

#include "svg/SvgValues.h"

namespace pagora::svg {

namespace {

// Rules beyond this count are dropped: a style sheet is matched against every element.
constexpr std::size_t kMaxRules = 4096;

std::string lowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool isIdentChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || static_cast<unsigned char>(c) >= 0x80;
}

// Parses one simple selector; false when it is anything else.
bool parseSelector(std::string_view text, StyleSheet::Rule& rule) {
    text = trim(text);
    if (text.empty()) return false;
    std::size_t i = 0;
    // Specificity adds 1 for a tag name, 10 per class and 100 per id, so "rect.a#b" scores 111;
    // "*" adds nothing.
    if (text[0] == '*') {
        rule.tag = "*";
        i = 1;
    } else {
        while (i < text.size() && isIdentChar(text[i]))
            ++i;
        rule.tag = std::string(text.substr(0, i));
        if (!rule.tag.empty()) rule.specificity += 1;
    }
    while (i < text.size()) {
        const char kind = text[i];
        // Anything but '.' or '#' here, such as the space of a descendant selector or a ':'
        // pseudo-class, rejects the whole selector, as does a bare '.' or '#'.
        if (kind != '.' && kind != '#') return false;
        const std::size_t start = ++i;
        while (i < text.size() && isIdentChar(text[i]))
            ++i;
        if (i == start) return false;
        const std::string name(text.substr(start, i - start));
        if (kind == '.') {
            rule.classes.push_back(name);
            rule.specificity += 10;
        } else {
            rule.ids.push_back(name);
            rule.specificity += 100;
        }
    }
    return true;
}

// Returns a view into buffer, so the view lives only as long as buffer does. An unclosed comment
// drops everything after its opening.
std::string_view stripComments(std::string_view css, std::string& buffer) {
    buffer.clear();
    std::size_t i = 0;
    while (i < css.size()) {
        const std::size_t open = css.find("/*", i);
        if (open == std::string_view::npos) {
            buffer.append(css.substr(i));
            break;
        }
        buffer.append(css.substr(i, open - i));
        const std::size_t close = css.find("*/", open + 2);
        if (close == std::string_view::npos) break;
        i = close + 2;
    }
    return buffer;
}

} // namespace

// Splits on each ';' and takes the name up to the first ':', so a value keeps any later colons. A
// part with no colon, or with an empty name or value after trimming, is dropped; values keep their
// case.
Declarations parseDeclarations(std::string_view text) {
    Declarations out;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t end = text.find(';', i);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view decl = text.substr(i, end - i);
        i = end + 1;
        const std::size_t colon = decl.find(':');
        if (colon == std::string_view::npos) continue;
        std::string name = lowerAscii(trim(decl.substr(0, colon)));
        std::string_view value = trim(decl.substr(colon + 1));
        if (const std::size_t bang = value.find("!important"); bang != std::string_view::npos)
            value = trim(value.substr(0, bang));
        if (!name.empty() && !value.empty()) out.emplace_back(std::move(name), std::string(value));
    }
    return out;
}

void StyleSheet::add(std::string_view cssText) {
    std::string buffer;
    const std::string_view css = stripComments(cssText, buffer);
    std::size_t i = 0;
    while (i < css.size() && rules.size() < kMaxRules) {
        const std::size_t open = css.find('{', i);
        if (open == std::string_view::npos) break;
        // A block ends at its matching brace, so the nested blocks of at-rules are skipped whole.
        std::size_t close = open + 1;
        int depth = 1;
        for (; close < css.size() && depth > 0; ++close) {
            if (css[close] == '{')
                ++depth;
            else if (css[close] == '}')
                --depth;
        }
        const std::string_view prelude = trim(css.substr(i, open - i));
        // When the braces balance, close is one past the matching '}': for "a{x:1}" open is 1,
        // close is 6 and the body is "x:1". An unclosed block runs to the end.
        const std::string_view body = css.substr(open + 1, close - open - 2 + (depth > 0 ? 1 : 0));
        i = close;
        // An at-rule is dropped together with its nested blocks, since i has already moved past
        // its matching brace.
        if (prelude.starts_with("@")) continue;
        const Declarations declarations = parseDeclarations(body);
        std::size_t start = 0;
        // The <= lets the selector after the last comma be read; empty pieces from stray commas
        // are skipped.
        while (start <= prelude.size()) {
            std::size_t comma = prelude.find(',', start);
            if (comma == std::string_view::npos) comma = prelude.size();
            const std::string_view selector = trim(prelude.substr(start, comma - start));
            start = comma + 1;
            if (selector.empty()) continue;
            Rule rule;
            if (!parseSelector(selector, rule)) {
                const std::string s(selector);
                if (std::find(unsupported.begin(), unsupported.end(), s) == unsupported.end())
                    unsupported.push_back(s);
                continue;
            }
            rule.order = rules.size();
            rule.declarations = declarations;
            rules.push_back(std::move(rule));
        }
    }
}

StyleSheet StyleSheet::collect(const markup::Node& root) {
    StyleSheet sheet;
    // Children are pushed in reverse so they pop in document order, which numbers the rules as
    // they appear.
    std::vector<const markup::Node*> stack{&root};
    while (!stack.empty()) {
        const markup::Node* n = stack.back();
        stack.pop_back();
        if (!n->isElement()) continue;
        // The children of a style element are not walked. A missing or empty type counts as CSS.
        if (n->localName() == "style") {
            const std::string* type = n->attr("type");
            if (!type || type->empty() || *type == "text/css") sheet.add(n->textContent());
            continue;
        }
        for (auto it = n->children.rbegin(); it != n->children.rend(); ++it)
            stack.push_back(&*it);
    }
    return sheet;
}

// The tag is compared case-sensitively with the local name. Every id and class of a rule must be
// present, so "#a#b" with two different names matches nothing.
Declarations StyleSheet::matching(const markup::Node& element) const {
    if (rules.empty()) return {};
    const std::string_view tag = element.localName();
    const std::string* id = element.attr("id");
    const std::string* cls = element.attr("class");
    const std::vector<std::string_view> classes =
        cls ? splitList(*cls) : std::vector<std::string_view>{};
    std::vector<const Rule*> hits;
    for (const Rule& r : rules) {
        if (!r.tag.empty() && r.tag != "*" && r.tag != tag) continue;
        bool ok = true;
        for (const std::string& i : r.ids)
            ok = ok && id && *id == i;
        for (const std::string& c : r.classes)
            ok = ok && std::find(classes.begin(), classes.end(), c) != classes.end();
        if (ok) hits.push_back(&r);
    }
    // Lowest specificity first, ties in source order, so the strongest rule's declarations come
    // last: ".a" (10) lands after "rect" (1) wherever each stands in the sheet.
    std::stable_sort(hits.begin(), hits.end(), [](const Rule* a, const Rule* b) {
        return a->specificity != b->specificity ? a->specificity < b->specificity
                                                : a->order < b->order;
    });
    Declarations out;
    for (const Rule* r : hits)
        out.insert(out.end(), r->declarations.begin(), r->declarations.end());
    return out;
}

} // namespace pagora::svg
