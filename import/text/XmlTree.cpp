#include "import/text/XmlTree.h"

#include <expat.h>

namespace pagora::import::text {

const std::string* XmlNode::attribute(std::string_view key) const {
    for (const auto& [k, v] : attributes)
        if (k == key) return &v;
    return nullptr;
}

const XmlNode* XmlNode::child(std::string_view childName) const {
    for (const auto& c : children)
        if (c->name == childName) return c.get();
    return nullptr;
}

struct XmlTreeBuilder::State {
    XML_Parser parser = nullptr;
    std::unique_ptr<XmlNode> root;
    std::vector<XmlNode*> stack;
    int skippedDepth = 0; // levels below the cut-off
    bool failed = false;

    static void onStart(void* data, const XML_Char* name, const XML_Char** attrs) {
        auto* s = static_cast<State*>(data);
        if (s->skippedDepth > 0 || static_cast<int>(s->stack.size()) >= kMaxXmlDepth) {
            ++s->skippedDepth;
            return;
        }
        auto node = std::make_unique<XmlNode>();
        node->name = name;
        for (int i = 0; attrs[i]; i += 2) node->attributes.emplace_back(attrs[i], attrs[i + 1]);
        XmlNode* raw = node.get();
        if (s->stack.empty()) {
            if (s->root) return; // a second root cannot occur in well-formed XML
            s->root = std::move(node);
        } else {
            s->stack.back()->children.push_back(std::move(node));
        }
        s->stack.push_back(raw);
    }

    static void onEnd(void* data, const XML_Char*) {
        auto* s = static_cast<State*>(data);
        if (s->skippedDepth > 0) {
            --s->skippedDepth;
            return;
        }
        if (!s->stack.empty()) s->stack.pop_back();
    }

    static void onText(void* data, const XML_Char* text, int length) {
        auto* s = static_cast<State*>(data);
        if (s->skippedDepth > 0 || s->stack.empty()) return;
        auto& children = s->stack.back()->children;
        // Expat may report one text in pieces: they join into one node.
        if (!children.empty() && children.back()->isText()) {
            children.back()->text.append(text, static_cast<std::size_t>(length));
            return;
        }
        auto node = std::make_unique<XmlNode>();
        node->text.assign(text, static_cast<std::size_t>(length));
        children.push_back(std::move(node));
    }
};

XmlTreeBuilder::XmlTreeBuilder() : state_(std::make_unique<State>()) {
    state_->parser = XML_ParserCreate("UTF-8");
    if (!state_->parser) {
        state_->failed = true;
        return;
    }
    XML_SetUserData(state_->parser, state_.get());
    XML_SetElementHandler(state_->parser, State::onStart, State::onEnd);
    XML_SetCharacterDataHandler(state_->parser, State::onText);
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
        const bool final = last && n == chunk.size();
        if (XML_Parse(state_->parser, chunk.data(), static_cast<int>(n), final) ==
            XML_STATUS_ERROR) {
            state_->failed = true;
            return false;
        }
        chunk.remove_prefix(n);
    } while (!chunk.empty());
    return true;
}

std::unique_ptr<XmlNode> XmlTreeBuilder::take() {
    // Malformed XML keeps what was read before the fault: a damaged part still gives its text.
    return std::move(state_->root);
}

std::unique_ptr<XmlNode> parseXml(std::string_view xml) {
    XmlTreeBuilder builder;
    builder.feed(xml, true);
    return builder.take();
}

} // namespace pagora::import::text
