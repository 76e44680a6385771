/*
 * Builds an arena-backed XML tree with expat. XmlTreeBuilder installs start, end and character
 * handlers that append nodes to the current parent using a stack of open elements. The handlers
 * intern names in XmlDocument and copy texts and attribute values into its TextArena, so every
 * view in the tree lives as long as the document. feed may be called repeatedly, with last set on
 * the final chunk, and take hands over the document and leaves a fresh one.
 */
#include "import/text/XmlTree.h"

#include <expat.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace pagora::import::text {

char* TextArena::reserve(std::size_t bytes, std::size_t room) {
    // A request that does not fit starts a new block and leaves the rest of the old one unused.
    // The new block is kBlockBytes, or bytes plus room when that is larger.
    if (capacity_ - used_ < bytes) {
        const std::size_t size = std::max(kBlockBytes, bytes + room);
        blocks_.push_back(std::make_unique<char[]>(size));
        used_ = 0;
        capacity_ = size;
    }
    char* at = blocks_.back().get() + used_;
    used_ += bytes;
    return at;
}

std::string_view TextArena::add(std::string_view text) {
    if (text.empty()) return {};
    char* at = reserve(text.size());
    std::memcpy(at, text.data(), text.size());
    return {at, text.size()};
}

std::string_view TextArena::extend(std::string_view last, std::string_view more) {
    if (more.empty()) return last;
    // Grows in place when `last` ends where the current block's free space starts.
    if (!last.empty() && !blocks_.empty() &&
        last.data() + last.size() == blocks_.back().get() + used_ &&
        capacity_ - used_ >= more.size()) {
        std::memcpy(blocks_.back().get() + used_, more.data(), more.size());
        used_ += more.size();
        return {last.data(), last.size() + more.size()};
    }
    // A moved text gets as much room again in a new block, so a long text reported in many
    // pieces is copied a logarithmic number of times rather than once per piece.
    const std::size_t needed = last.size() + more.size();
    // Example: a 200 KB text with 100 KB more that cannot grow in place moves to a 600 KB block
    // (300 KB needed plus as much room), where the next pieces can be appended in place.
    char* at = reserve(needed, needed);
    if (!last.empty()) std::memcpy(at, last.data(), last.size());
    std::memcpy(at + last.size(), more.data(), more.size());
    return {at, last.size() + more.size()};
}

std::string_view XmlDocument::intern(std::string_view name) {
    auto found = names_.find(name);
    // Transparent hashing lets find take the string_view without building a std::string; only a
    // new name is copied into the set.
    if (found == names_.end()) found = names_.emplace(name).first;
    return *found;
}

const std::string_view* XmlNode::attribute(std::string_view key) const {
    // Linear scan in written order; the first attribute with that key wins.
    for (const XmlAttribute* a = firstAttribute_; a; a = a->next)
        if (a->key == key) return &a->value;
    return nullptr;
}

const XmlNode* XmlNode::child(std::string_view childName) const {
    for (const XmlNode* c = firstChild_; c; c = c->next_)
        if (c->name == childName) return c;
    return nullptr;
}

struct XmlTreeBuilder::State {
    XML_Parser parser = nullptr;
    std::unique_ptr<XmlDocument> document = std::make_unique<XmlDocument>();
    std::vector<XmlNode*> stack;
    int skippedDepth = 0; // levels below the cut-off
    bool failed = false;
};

XmlTreeBuilder::XmlTreeBuilder() : state_(std::make_unique<State>()) {
    state_->parser = XML_ParserCreate("UTF-8");
    if (!state_->parser) {
        state_->failed = true;
        return;
    }
    XML_SetUserData(state_->parser, this);
    XML_SetElementHandler(
        state_->parser,
        [](void* data, const XML_Char* name, const XML_Char** attrs) {
            State& s = *static_cast<XmlTreeBuilder*>(data)->state_;
            // A start at depth kMaxXmlDepth, or anywhere inside a skipped subtree, only increments
            // skippedDepth. The matching end events decrement it before the stack is touched
            // again, so dropped subtrees never enter the tree.
            if (s.skippedDepth > 0 || static_cast<int>(s.stack.size()) >= kMaxXmlDepth) {
                ++s.skippedDepth;
                return;
            }
            if (s.stack.empty() && s.document->root) {
                ++s.skippedDepth; // a second root cannot occur in well-formed XML
                return;
            }
            XmlDocument& doc = *s.document;
            XmlNode& node = doc.nodes.add();
            node.name = doc.intern(name);
            XmlAttribute* last = nullptr;
            // attrs is expat's null-terminated array of alternating names and values; the linked
            // list keeps their written order.
            for (int i = 0; attrs[i]; i += 2) {
                XmlAttribute& a = doc.attributes.add();
                a.key = doc.intern(attrs[i]);
                a.value = doc.texts.add(attrs[i + 1]);
                if (last)
                    last->next = &a;
                else
                    node.firstAttribute_ = &a;
                last = &a;
            }
            // Children are appended through lastChild_, so each append takes constant time and
            // siblings stay in document order.
            if (s.stack.empty()) {
                s.document->root = &node;
            } else {
                XmlNode& parent = *s.stack.back();
                if (parent.lastChild_)
                    parent.lastChild_->next_ = &node;
                else
                    parent.firstChild_ = &node;
                parent.lastChild_ = &node;
            }
            s.stack.push_back(&node);
        },
        [](void* data, const XML_Char*) {
            State& s = *static_cast<XmlTreeBuilder*>(data)->state_;
            if (s.skippedDepth > 0) {
                --s.skippedDepth;
                return;
            }
            if (!s.stack.empty()) s.stack.pop_back();
        });
    XML_SetCharacterDataHandler(state_->parser, [](void* data, const XML_Char* text, int length) {
        State& s = *static_cast<XmlTreeBuilder*>(data)->state_;
        // Text outside the root or inside a skipped subtree is dropped.
        if (s.skippedDepth > 0 || s.stack.empty()) return;
        XmlNode& parent = *s.stack.back();
        // Expat may report one text in pieces: they join into one node.
        const std::string_view piece(text, static_cast<std::size_t>(length));
        // Pieces join only when the previous child is text, so text on either side of a child
        // element stays in two nodes.
        if (parent.lastChild_ && parent.lastChild_->isText()) {
            parent.lastChild_->text = s.document->texts.extend(parent.lastChild_->text, piece);
            return;
        }
        XmlNode& node = s.document->nodes.add();
        node.text = s.document->texts.add(piece);
        if (parent.lastChild_)
            parent.lastChild_->next_ = &node;
        else
            parent.firstChild_ = &node;
        parent.lastChild_ = &node;
    });
    XML_SetParamEntityParsing(state_->parser, XML_PARAM_ENTITY_PARSING_NEVER);
}

XmlTreeBuilder::~XmlTreeBuilder() {
    if (state_->parser) XML_ParserFree(state_->parser);
}

bool XmlTreeBuilder::feed(std::string_view chunk, bool last) {
    if (state_->failed) return false;
    // Expat takes int lengths: large chunks go in slices.
    constexpr std::size_t kSlice = 1u << 20;
    do {
        const std::size_t n = std::min(chunk.size(), kSlice);
        // Only the last slice of the last chunk is final: a 2.5 MiB last chunk makes three calls,
        // and only the third is final. The do-while also passes an empty last chunk once, so expat
        // still learns that the input ended.
        const bool final = last && n == chunk.size();
        if (XML_Parse(state_->parser, chunk.data(), static_cast<int>(n), final) ==
            XML_STATUS_ERROR) {
            // failed stays set: every later feed returns false without parsing.
            state_->failed = true;
            return false;
        }
        chunk.remove_prefix(n);
    } while (!chunk.empty());
    return true;
}

std::unique_ptr<XmlDocument> XmlTreeBuilder::take() {
    // Malformed XML keeps what was read before the fault: a damaged part still gives its text.
    std::unique_ptr<XmlDocument> document = std::move(state_->document);
    // The builder keeps a fresh empty document, so a second take without further input returns a
    // document whose root is null.
    state_->document = std::make_unique<XmlDocument>();
    state_->stack.clear();
    return document;
}

std::unique_ptr<XmlDocument> parseXml(std::string_view xml) {
    XmlTreeBuilder builder;
    // A parse error is not reported here; callers see it only as a tree that stops early or has a
    // null root.
    builder.feed(xml, true);
    return builder.take();
}

} // namespace pagora::import::text
