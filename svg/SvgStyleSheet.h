#pragma once
// The rules of a document's style elements, limited to simple selectors (an optional tag name or
// "*", then ".class" and "#id" parts), and the declarations of style attributes.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "markup/MarkupParser.h"

namespace pagora::svg {

using Declarations = std::vector<std::pair<std::string, std::string>>;

// "a: b; c: d" with names lower-cased, values trimmed and "!important" dropped.
Declarations parseDeclarations(std::string_view text);

struct StyleSheet {
    struct Rule {
        std::string tag; // empty or "*" for any
        std::vector<std::string> classes;
        std::vector<std::string> ids;
        int specificity = 0;
        std::size_t order = 0;
        Declarations declarations;
    };
    std::vector<Rule> rules;
    // Selectors that were not simple, in first-seen order without duplicates.
    std::vector<std::string> unsupported;

    // Gathers the rules of every style element under `root`.
    static StyleSheet collect(const markup::Node& root);
    // Adds the rules of one style text.
    void add(std::string_view css);
    // The declarations of the rules matching the element, by specificity then order.
    Declarations matching(const markup::Node& element) const;
};

} // namespace pagora::svg
