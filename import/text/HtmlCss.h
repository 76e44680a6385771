#pragma once
// The little CSS an HTML text import reads: simple selectors from style elements, declarations
// from style attributes, colours and font sizes.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "markup/MarkupParser.h"
#include "model/Color.h"

namespace pagora::import::text {

using CssDeclarations = std::vector<std::pair<std::string, std::string>>;

// Declarations split at ";", names lower-cased and trimmed, "!important" dropped.
CssDeclarations parseDeclarations(std::string_view text);

class CssRules {
public:
    // Adds the rules of a style sheet: simple selectors only (an optional tag name or "*", then
    // ".class" and "#id" parts); at-rules and other selectors are skipped.
    void addSheet(std::string_view css);
    // The element's style: matching rules by specificity, then order, then its style attribute.
    std::map<std::string, std::string> styleOf(const markup::Node& element) const;
    bool empty() const { return rules_.empty(); }

private:
    struct Rule {
        std::string tag; // empty: any
        std::vector<std::string> classes;
        std::vector<std::string> ids;
        int specificity = 0;
        std::size_t order = 0;
        CssDeclarations declarations;
    };
    std::vector<Rule> rules_;
};

// A CSS colour: #rgb, #rrggbb, rgb()/rgba() and the common names; none for anything else and
// for "transparent".
std::optional<model::Color> parseCssColor(std::string_view text);

// A font size against the current size: keywords, pt, px, em, rem, %, pc, mm, cm, in and
// unitless numbers; rounded to hundredths; none when unreadable.
std::optional<double> parseFontSize(std::string_view text, double currentSize);

// The family a font-family list or face attribute names, generic names mapped to shipped fonts.
std::string fontFamilyFrom(std::string_view list);

std::string lowerAscii(std::string_view text);
std::string_view trimAscii(std::string_view text);

} // namespace pagora::import::text
