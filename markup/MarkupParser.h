#pragma once

// The tolerant markup parser shared by the SVG importer and the HTML converter. It reads XML and
// HTML as people write them: every input gives a tree, unknown entities stay as written, a closing
// tag without an open element is ignored, and nothing is ever fetched. There are no document type
// definitions and no external entities: the only entities are the fixed list in decodeEntities.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pagora::markup {

enum class NodeKind { Element, Text };

// One node of the tree: an element with its name, attributes (in document order, the first of
// duplicates kept) and children, or a text whose `text` holds UTF-8 with entities decoded.
struct Node {
    NodeKind kind = NodeKind::Element;
    std::string name;
    std::vector<std::pair<std::string, std::string>> attrs;
    std::vector<Node> children;
    std::string text;

    bool isElement() const { return kind == NodeKind::Element; }
    // The attribute's value, or null when the element has no such attribute.
    const std::string* attr(std::string_view key) const;
    // The name without its namespace prefix (the part after the last ":").
    std::string_view localName() const;
    // The texts of all descendants joined in document order.
    std::string textContent() const;
};

struct ParseOptions {
    // HTML rules: lower-cased names, void and raw-text elements, implied end tags.
    bool html = false;
};

// Open elements beyond this depth are added to the tree but not opened: what follows them goes to
// the element at the limit, so the tree, and every walk over it, stays bounded in depth.
inline constexpr std::size_t kMaxOpenElements = 256;

// Parses markup into a tree whose root is a pseudo element with an empty name. Never throws on
// any input; the work is linear in the input's length.
Node parseXml(std::string_view text, const ParseOptions& options = {});

// Decodes character references: numeric ones (decimal or hexadecimal; 128–159 through the
// Windows-1252 table; invalid or out of range ones give U+FFFD) and the fixed list of named ones.
// A name without ";" is decoded only when it is a known name; anything else stays as written.
std::string decodeEntities(std::string_view text);

// Appends the UTF-8 form of a code point; surrogates and values beyond U+10FFFF give U+FFFD.
void appendUtf8(std::string& out, char32_t cp);

} // namespace pagora::markup
