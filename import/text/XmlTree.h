#pragma once
// A small element tree built by expat from XML fed in chunks. Names keep their prefixes as
// written ("w:p"), which is how word-processing parts are written in practice. External entities
// and DTD subsets are never loaded; nesting deeper than a limit is cut off (its content dropped),
// so code that walks the tree recursively stays within a bounded stack. Nodes and attributes live
// in the document's pools and link to each other, so a part of millions of elements costs a few
// large allocations rather than several small ones per element.

#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

namespace pagora::import::text {

struct XmlAttribute {
    std::string key;
    std::string value;
    const XmlAttribute* next = nullptr;
};

class XmlNode {
public:
    std::string name; // empty for a text node
    std::string text; // a text node's characters (UTF-8)

    bool isText() const { return name.empty(); }
    // The attribute's value, or none.
    const std::string* attribute(std::string_view key) const;
    // The first child element of that name, or null.
    const XmlNode* child(std::string_view childName) const;

    // The children in document order: `for (const XmlNode* c : node.children())`.
    class Children {
    public:
        struct Iterator {
            const XmlNode* node;
            const XmlNode* operator*() const { return node; }
            Iterator& operator++() {
                node = node->next_;
                return *this;
            }
            bool operator!=(const Iterator& other) const { return node != other.node; }
        };
        explicit Children(const XmlNode* first) : first_(first) {}
        Iterator begin() const { return {first_}; }
        Iterator end() const { return {nullptr}; }

    private:
        const XmlNode* first_;
    };
    Children children() const { return Children(firstChild_); }

private:
    friend class XmlTreeBuilder;
    XmlNode* firstChild_ = nullptr;
    XmlNode* lastChild_ = nullptr;
    XmlNode* next_ = nullptr;
    const XmlAttribute* firstAttribute_ = nullptr;
};

struct XmlDocument {
    const XmlNode* root = nullptr;
    // Pools: deques keep the addresses of their elements.
    std::deque<XmlNode> nodes;
    std::deque<XmlAttribute> attributes;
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
    // The document (its root null when there was no element); for malformed XML, the elements
    // read before the fault.
    std::unique_ptr<XmlDocument> take();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Parses a whole document at once.
std::unique_ptr<XmlDocument> parseXml(std::string_view xml);

} // namespace pagora::import::text
