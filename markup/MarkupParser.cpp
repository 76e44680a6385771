/*
 * Builds a tree of element and text nodes from XML or HTML text without ever rejecting input.
 * Parser::run scans for "<", hands each markup construct to markup(), and sends the text between
 * constructs through decodeEntities into addText. stack_ holds the open elements, with the root at
 * index 0; start tags push onto it and end tags pop from it. HTML mode adds lower-cased names,
 * void and raw-text elements and implied end tags. Node's accessors read the finished tree, and
 * textContent walks it without recursion.
 */
#include "markup/MarkupParser.h"

#include <algorithm>
#include <array>

namespace pagora::markup {

// A linear scan that returns the first match. The pointer refers into attrs and becomes invalid
// once attrs grows.
const std::string* Node::attr(std::string_view key) const {
    for (const auto& [k, v] : attrs)
        if (k == key) return &v;
    return nullptr;
}

std::string_view Node::localName() const {
    const std::string_view n = name;
    // Uses rfind, so only the last segment survives: "a:b:c" gives "c". The view points into name
    // and lives only as long as name does.
    const std::size_t colon = n.rfind(':');
    return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

std::string Node::textContent() const {
    if (!isElement()) return text;
    std::string out;
    // An explicit stack: the tree is bounded in depth, but a walk should not depend on it.
    std::vector<const Node*> stack{this};
    // next runs parallel to stack: next.back() is the index of the next child of stack.back() to
    // visit. The walk is in pre-order, so <a>x<b>y</b>z</a> gives "xyz".
    std::vector<std::size_t> next{0};
    while (!stack.empty()) {
        const Node* n = stack.back();
        std::size_t& i = next.back();
        if (i >= n->children.size()) {
            stack.pop_back();
            next.pop_back();
            continue;
        }
        // i is incremented before next.push_back, so the reference is not used after that push may
        // reallocate next.
        const Node& c = n->children[i++];
        if (c.isElement()) {
            stack.push_back(&c);
            next.push_back(0);
        } else {
            out += c.text;
        }
    }
    return out;
}

namespace {

// Read only in HTML mode. These elements are never opened, so the content that follows them
// becomes their sibling.
constexpr std::array<std::string_view, 17> kVoidElements = {
    "area", "base",  "br",     "col",   "embed", "hr",       "img",   "input", "link",
    "meta", "param", "source", "track", "wbr",   "basefont", "frame", "keygen"};
// The content of these elements, up to the matching end tag, becomes one text child with no markup
// recognised inside it. Only textarea and title also decode entities.
constexpr std::array<std::string_view, 7> kRawTextElements = {
    "script", "style", "textarea", "title", "xmp", "noembed", "noframes"};
// Elements whose start closes an open p.
constexpr std::array<std::string_view, 35> kBlockElements = {
    "p",     "div",      "h1",         "h2",      "h3",      "h4",    "h5",
    "h6",    "ul",       "ol",         "dl",      "dt",      "dd",    "blockquote",
    "pre",   "section",  "article",    "header",  "footer",  "main",  "nav",
    "aside", "figure",   "figcaption", "address", "center",  "table", "hr",
    "form",  "fieldset", "legend",     "details", "summary", "menu",  "li"};

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& list, std::string_view name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

// ASCII only. A "<" followed by a digit, a space or a non-ASCII byte is not a tag, so it stays as
// text.
bool isNameStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
}
bool isNameChar(char c) {
    return isNameStart(c) || (c >= '0' && c <= '9') || c == '.' || c == '-';
}
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// Only ASCII letters change; every other byte, including UTF-8 sequences, passes through
// unchanged.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Case-insensitive search for "</name" (raw-text elements end only there).
std::size_t findClosingTag(std::string_view text, std::size_t from, std::string_view name) {
    // Only the candidate is lowered, so name must already be lower case; readName lowers element
    // names in HTML mode. The byte after the name must not be a name character: "</scripts" does
    // not end a script, while "</script >" does. The result is the position of the "<".
    std::size_t pos = from;
    while ((pos = text.find("</", pos)) != std::string_view::npos) {
        const std::string_view rest = text.substr(pos + 2);
        if (rest.size() >= name.size() && lower(rest.substr(0, name.size())) == name &&
            (rest.size() == name.size() || !isNameChar(rest[name.size()])))
            return pos;
        // Moves past the "</" just tested, so a failed candidate is never re-examined.
        pos += 2;
    }
    return std::string_view::npos;
}

class Parser {
public:
    // stack_[0] is the address of the member root_, so the parser must not be copied or moved
    // after construction. text_ is a view, so the input must outlive the parser.
    Parser(std::string_view text, const ParseOptions& options) : text_(text), html_(options.html) {
        stack_.push_back(&root_);
    }

    Node run() {
        // 1. Scan for "<"; the text before it goes to the open element.
        // 2. Classify what follows: comment, CDATA, declaration, processing instruction, end tag
        //    or start tag; anything else makes the "<" plain text.
        while (pos_ < text_.size()) {
            const std::size_t lt = text_.find('<', pos_);
            if (lt == std::string_view::npos) {
                addText(decodeEntities(text_.substr(pos_)));
                break;
            }
            if (lt > pos_) addText(decodeEntities(text_.substr(pos_, lt - pos_)));
            pos_ = lt;
            // When markup() returns true it has already advanced pos_. When it returns false
            // nothing was consumed, so the "<" becomes literal text and the scan resumes one byte
            // later, which keeps the loop moving.
            if (!markup()) {
                addText("<");
                ++pos_;
            }
        }
        // Moves root_ out, so run yields the tree only once.
        return std::move(root_);
    }

private:
    Node& top() { return *stack_.back(); }

    void addText(std::string t) {
        if (t.empty()) return;
        auto& children = top().children;
        // Consecutive text merges into one node. "a<3" arrives as three pieces but ends up as the
        // single text "a<3", and text on both sides of a comment also merges.
        if (!children.empty() && !children.back().isElement()) {
            children.back().text += t;
            return;
        }
        Node n;
        n.kind = NodeKind::Text;
        n.text = std::move(t);
        children.push_back(std::move(n));
    }

    std::size_t skipPast(std::string_view terminator, std::size_t from) {
        const std::size_t end = text_.find(terminator, from);
        // An unterminated construct consumes the rest of the input.
        return end == std::string_view::npos ? text_.size() : end + terminator.size();
    }

    // Handles the markup at pos_ (which is "<"); false when it is not markup.
    bool markup() {
        const std::string_view rest = text_.substr(pos_);
        // "<!--" and "<![CDATA[" are tested before the general "<!"; otherwise declaration() would
        // swallow them.
        if (rest.starts_with("<!--")) {
            pos_ = skipPast("-->", pos_ + 4);
            return true;
        }
        if (rest.starts_with("<![CDATA[")) {
            // 9 is the length of "<![CDATA[". The content is kept verbatim, without entity
            // decoding, and joins any neighbouring text.
            const std::size_t start = pos_ + 9;
            const std::size_t end = text_.find("]]>", start);
            const std::size_t stop = end == std::string_view::npos ? text_.size() : end;
            addText(std::string(text_.substr(start, stop - start)));
            pos_ = end == std::string_view::npos ? text_.size() : end + 3;
            return true;
        }
        if (rest.starts_with("<!")) {
            declaration();
            return true;
        }
        if (rest.starts_with("<?")) {
            pos_ = skipPast("?>", pos_ + 2);
            return true;
        }
        // endTag always returns true, so a "</" never falls back to text.
        if (rest.starts_with("</")) return endTag();
        // The size check guards rest[1] when "<" is the last byte of the input.
        if (rest.size() > 1 && isNameStart(rest[1])) {
            startTag();
            return true;
        }
        return false;
    }

    // A declaration such as a document type: skipped up to its ">", with square brackets nested
    // so that an internal subset is skipped whole (its entities are never defined).
    void declaration() {
        int depth = 0;
        // Starts after "<!". A "]" at depth 0 is ignored, so a stray bracket cannot end the
        // declaration early.
        std::size_t i = pos_ + 2;
        for (; i < text_.size(); ++i) {
            const char c = text_[i];
            if (c == '[')
                ++depth;
            else if (c == ']' && depth > 0)
                --depth;
            else if (c == '>' && depth == 0)
                break;
        }
        // When no ">" is found, i equals the input size and min stops pos_ at the end.
        pos_ = std::min(text_.size(), i + 1);
    }

    std::string readName(std::size_t& i) {
        const std::size_t start = i;
        while (i < text_.size() && isNameChar(text_[i]))
            ++i;
        std::string name(text_.substr(start, i - start));
        // Callers check isNameStart first, so the name has at least one character.
        return html_ ? lower(name) : name;
    }

    bool endTag() {
        std::size_t i = pos_ + 2;
        if (i >= text_.size() || !isNameStart(text_[i])) {
            // "</>" and "</ 3" are dropped like a bogus comment up to the next ">".
            pos_ = skipPast(">", i);
            return true;
        }
        const std::string name = readName(i);
        // Anything between the name and ">", as in "</div foo>", is ignored. An end tag without
        // ">" still closes its element.
        pos_ = skipPast(">", i);
        closeElement(name);
        return true;
    }

    // Pops back to the nearest open element of that name, if any.
    void closeElement(std::string_view name) {
        // k stops at 1, so the root is never popped. resize(k) drops the match and everything
        // above it: [root, div, p, span] with "</p>" leaves [root, div]. With no match the stack
        // stays as it is.
        for (std::size_t k = stack_.size(); k-- > 1;) {
            if (stack_[k]->name == name) {
                stack_.resize(k);
                return;
            }
        }
    }

    // Closes the nearest open element named `name` when it lies above every element in
    // `boundary`; used for the implied end tags of HTML.
    void closeWithin(std::initializer_list<std::string_view> names,
                     std::initializer_list<std::string_view> boundary) {
        for (std::size_t k = stack_.size(); k-- > 1;) {
            const std::string& n = stack_[k]->name;
            if (std::find(names.begin(), names.end(), n) != names.end()) {
                stack_.resize(k);
                return;
            }
            if (std::find(boundary.begin(), boundary.end(), n) != boundary.end()) return;
        }
    }

    void impliedEndTags(std::string_view name) {
        // A start tag of li with the stack [root, ul, li, p] first closes p, because li is a block
        // element, leaving [root, ul, li]. It then closes the earlier li, stopping at ul, leaving
        // [root, ul], so the new li becomes its sibling.
        if (contains(kBlockElements, name)) closeWithin({"p"}, {"td", "th", "li", "table"});
        if (name == "li")
            closeWithin({"li"}, {"ul", "ol", "menu"});
        else if (name == "td" || name == "th")
            closeWithin({"td", "th"}, {"tr", "table"});
        else if (name == "tr")
            closeWithin({"tr"}, {"table"});
    }

    void startTag() {
        std::size_t i = pos_ + 1;
        Node element;
        element.name = readName(i);
        bool selfClosing = false;
        // Attributes: name, then optionally "=" and a quoted, unquoted or missing value.
        while (i < text_.size()) {
            while (i < text_.size() && isSpace(text_[i]))
                ++i;
            if (i >= text_.size()) break;
            const char c = text_[i];
            if (c == '>') {
                ++i;
                break;
            }
            if (c == '/') {
                ++i;
                // A "/" not followed by ">" is skipped, so "<a / b>" still reads the attribute b.
                if (i < text_.size() && text_[i] == '>') {
                    selfClosing = true;
                    ++i;
                    break;
                }
                continue;
            }
            // A "=" right after the whitespace gives an empty key. Its value is still read and
            // then dropped.
            const std::size_t nameStart = i;
            while (i < text_.size() && !isSpace(text_[i]) && text_[i] != '=' && text_[i] != '>' &&
                   !(text_[i] == '/' && i + 1 < text_.size() && text_[i + 1] == '>'))
                ++i;
            std::string key(text_.substr(nameStart, i - nameStart));
            if (html_) key = lower(key);
            while (i < text_.size() && isSpace(text_[i]))
                ++i;
            std::string value;
            if (i < text_.size() && text_[i] == '=') {
                ++i;
                while (i < text_.size() && isSpace(text_[i]))
                    ++i;
                if (i < text_.size() && (text_[i] == '"' || text_[i] == '\'')) {
                    const char quote = text_[i++];
                    const std::size_t end = text_.find(quote, i);
                    const std::size_t stop = end == std::string_view::npos ? text_.size() : end;
                    value = decodeEntities(text_.substr(i, stop - i));
                    // With no closing quote, the value and the tag both run to the end of the
                    // input.
                    i = end == std::string_view::npos ? text_.size() : end + 1;
                } else {
                    const std::size_t start = i;
                    // An unquoted value runs up to whitespace or ">", so in "<br a=b/>" the "/"
                    // belongs to the value and the tag is not self-closing.
                    while (i < text_.size() && !isSpace(text_[i]) && text_[i] != '>')
                        ++i;
                    value = decodeEntities(text_.substr(start, i - start));
                }
            }
            // The first of duplicate attributes wins. An attribute without "=" gets an empty
            // value.
            if (!key.empty() && !element.attr(key)) element.attrs.emplace_back(key, value);
        }
        pos_ = i;

        // Implied end tags run before the element is appended, so the new element lands beside the
        // elements they close and not inside them.
        if (html_) impliedEndTags(element.name);
        const bool isVoid = html_ && contains(kVoidElements, element.name);
        // A self-closing raw-text element such as "<script/>" is empty and its following text is
        // parsed normally.
        const bool rawText = html_ && !selfClosing && contains(kRawTextElements, element.name);
        if (rawText) {
            const std::size_t end = findClosingTag(text_, pos_, element.name);
            const std::size_t stop = end == std::string_view::npos ? text_.size() : end;
            const std::string_view raw = text_.substr(pos_, stop - pos_);
            if (!raw.empty()) {
                Node t;
                t.kind = NodeKind::Text;
                const bool decoded = element.name == "textarea" || element.name == "title";
                t.text = decoded ? decodeEntities(raw) : std::string(raw);
                element.children.push_back(std::move(t));
            }
            // Moves past the ">" of the closing tag. Without a closing tag, the raw content runs
            // to the end of the input.
            pos_ = end == std::string_view::npos ? text_.size() : skipPast(">", end);
        }
        auto& siblings = top().children;
        siblings.push_back(std::move(element));
        // The element always enters the tree but is opened only when it can hold content. stack_
        // counts the root, so at most kMaxOpenElements elements are open above it, and deeper
        // content goes to the element at the limit.
        if (!selfClosing && !isVoid && !rawText && stack_.size() <= kMaxOpenElements)
            stack_.push_back(&siblings.back());
    }

    std::string_view text_;
    bool html_;
    std::size_t pos_ = 0;
    Node root_;
    // The open elements. Only the last one's children grow, so the pointers stay valid.
    std::vector<Node*> stack_;
};

} // namespace

Node parseXml(std::string_view text, const ParseOptions& options) {
    return Parser(text, options).run();
}

} // namespace pagora::markup
