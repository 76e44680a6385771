#pragma once
// A small element tree built by expat from XML fed in chunks. Names keep their prefixes as
// written ("w:p"), which is how word-processing parts are written in practice. External entities
// and DTD subsets are never loaded; nesting deeper than a limit is cut off (its content dropped),
// so code that walks the tree recursively stays within a bounded stack. Element and attribute
// names are interned once per document, texts and attribute values live in the document's text
// blocks, and nodes in large node blocks: a part of millions of elements costs a few large
// allocations, and freeing it frees only those.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace pagora::import::text {

struct XmlAttribute {
    std::string_view key;
    std::string_view value;
    const XmlAttribute* next = nullptr;
};

class XmlNode {
public:
    std::string_view name; // empty for a text node
    std::string_view text; // a text node's characters (UTF-8)

    bool isText() const { return name.empty(); }
    // The attribute's value, or none.
    const std::string_view* attribute(std::string_view key) const;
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

// Storage that keeps the addresses of what it hands out: fixed-size blocks, never moved.
template <typename T, std::size_t BlockSize>
class BlockPool {
public:
    T& add() {
        if (blocks_.empty() || used_ == BlockSize) {
            blocks_.push_back(std::make_unique<T[]>(BlockSize));
            used_ = 0;
        }
        return blocks_.back()[used_++];
    }

private:
    std::vector<std::unique_ptr<T[]>> blocks_;
    std::size_t used_ = BlockSize;
};

// Characters kept for the document's lifetime. The last text handed out can grow (expat reports
// one text in pieces); a text that no longer fits its block moves to a new one.
class TextArena {
public:
    std::string_view add(std::string_view text);
    // `last` (the most recent result of add or extend) followed by `more`.
    std::string_view extend(std::string_view last, std::string_view more);

private:
    static constexpr std::size_t kBlockBytes = 256 * 1024;
    // Space for `bytes`; a new block also leaves `room` free after them.
    char* reserve(std::size_t bytes, std::size_t room = 0);
    std::vector<std::unique_ptr<char[]>> blocks_;
    std::size_t used_ = 0, capacity_ = 0;
};

struct XmlDocument {
    const XmlNode* root = nullptr;
    BlockPool<XmlNode, 4096> nodes;
    BlockPool<XmlAttribute, 4096> attributes;
    TextArena texts;
    // The interned copy of an element or attribute name.
    std::string_view intern(std::string_view name);

private:
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    // The views in nodes and attributes point into these strings (set nodes never move).
    std::unordered_set<std::string, NameHash, std::equal_to<>> names_;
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
