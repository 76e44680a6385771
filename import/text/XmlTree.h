#pragma once
// A small element tree built by expat from XML fed in chunks. Names keep their prefixes as
// written ("w:p"), which is how word-processing parts are written in practice. External entities
// and DTD subsets are never loaded; nesting deeper than a limit is cut off (its content dropped),
// so code that walks the tree recursively stays within a bounded stack.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pagora::import::text {

struct XmlNode {
    std::string name; // empty for a text node
    std::vector<std::pair<std::string, std::string>> attributes;
    std::vector<std::unique_ptr<XmlNode>> children;
    std::string text; // a text node's characters (UTF-8)

    bool isText() const { return name.empty(); }
    // The attribute's value, or none.
    const std::string* attribute(std::string_view key) const;
    // The first child element of that name, or null.
    const XmlNode* child(std::string_view childName) const;
};

// Elements nested deeper than this are dropped with their content.
inline constexpr int kMaxXmlDepth = 200;

class XmlTreeBuilder {
public:
    XmlTreeBuilder();
    ~XmlTreeBuilder();
    XmlTreeBuilder(const XmlTreeBuilder&) = delete;
    XmlTreeBuilder& operator=(const XmlTreeBuilder&) = delete;

    // Parses the next chunk; false once the XML is malformed.
    bool feed(std::string_view chunk, bool last);
    // The document's root element (null when there was none); for malformed XML, the elements
    // read before the fault.
    std::unique_ptr<XmlNode> take();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Parses a whole document at once.
std::unique_ptr<XmlNode> parseXml(std::string_view xml);

} // namespace pagora::import::text
