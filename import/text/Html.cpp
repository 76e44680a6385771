/*
 * Turns HTML, including Word clipboard HTML, into styled paragraphs. parseHtml parses the markup,
 * gathers the rules of every style element and then walks either the clipboard fragment or the
 * body with HtmlConverter. Formatting flows down the tree by value in Inherited, copied and
 * changed per element. The converter's members hold what the walk shares: the paragraph collector,
 * whether the last character written was a space, the cell counts of open table rows and the
 * settings of the current pre block. Block elements close the open paragraph before and after
 * their children; inline elements only change the run format their descendants get.
 */
#include "import/text/Html.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string>

#include "import/text/HtmlCss.h"
#include "markup/MarkupParser.h"
#include "model/Links.h"
#include "model/PublicationJson.h"
#include "model/Utf.h"

namespace pagora::import::text {

namespace {

using model::Json;
using Style = std::map<std::string, std::string>;

const std::string kTableWarning = "Tables were flattened to tab-separated paragraphs.";
const std::string kImageWarning = "Images inside HTML were not imported.";

bool oneOf(std::string_view name, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// An element with one of these names is dropped together with everything inside it, because
// element returns before visiting its children.
bool isSkipped(std::string_view name) {
    return oneOf(name,
                 {"script",   "style",  "head",   "title", "meta",     "link",   "template",
                  "noscript", "iframe", "object", "svg",   "math",     "canvas", "video",
                  "audio",    "select", "button", "input", "textarea", "xml",    "o:smarttagtype"});
}

// Elements that open and close their own paragraph; a display value of block, list-item, flex,
// grid or table also makes an element block.
bool isBlockElement(std::string_view name) {
    return oneOf(name,
                 {"p",      "div",     "h1",         "h2",    "h3",      "h4",         "h5",
                  "h6",     "li",      "blockquote", "pre",   "section", "article",    "header",
                  "footer", "main",    "nav",        "aside", "figure",  "figcaption", "address",
                  "center", "dt",      "dd",         "dl",    "ul",      "ol",         "table",
                  "tr",     "caption", "hr",         "body",  "html",    "form",       "fieldset",
                  "legend", "details", "summary"});
}

const std::string* find(const Style& style, const std::string& key) {
    const auto it = style.find(key);
    return it == style.end() ? nullptr : &it->second;
}

// Case-insensitive whole-word match in a whitespace-separated list: "Title main" contains "title",
// but "MsoTitle" does not. A null list gives false.
bool hasWord(const std::string* list, std::string_view word) {
    if (!list) return false;
    std::size_t start = 0;
    const std::string lower = lowerAscii(*list);
    while (start < lower.size()) {
        std::size_t end = lower.find_first_of(" \t\n\r\f", start);
        if (end == std::string::npos) end = lower.size();
        if (std::string_view(lower).substr(start, end - start) == word) return true;
        start = end + 1;
    }
    return false;
}

// "l0 level2 lfo1": whether a list is named ("l" and digits) and the level number.
struct MsoList {
    bool named = false;
    int level = 0;
    bool ignore = false;
};

// Example: "l0 level2 lfo1" gives named (from "l0") and level 2; "lfo1" is not a name, since "fo1"
// is not all digits. "Ignore" gives ignore without a name. Only "level" followed by one to three
// digits counts, which keeps stoi within range.
MsoList parseMsoList(const std::string& value) {
    MsoList list;
    const std::string v = lowerAscii(value);
    std::size_t start = 0;
    while (start < v.size()) {
        std::size_t end = v.find_first_of(" \t\n\r", start);
        if (end == std::string::npos) end = v.size();
        const std::string_view word = std::string_view(v).substr(start, end - start);
        start = end + 1;
        if (word == "ignore") list.ignore = true;
        if (word.size() > 1 && word[0] == 'l' &&
            std::all_of(word.begin() + 1, word.end(), [](char c) { return c >= '0' && c <= '9'; }))
            list.named = true;
        if (word.starts_with("level") && word.size() > 5 && word.size() < 9 &&
            std::all_of(word.begin() + 5, word.end(), [](char c) { return c >= '0' && c <= '9'; }))
            list.level = std::stoi(std::string(word.substr(5)));
    }
    return list;
}

// size is the current font size and serves as the base for small, big and relative font sizes.
// listDepth counts enclosing ul and ol elements, and ordered tells whether the innermost of them
// is an ol.
struct Inherited {
    RunFormat format;
    double size = 12;
    bool pre = false;
    int listDepth = 0;
    bool ordered = false;
    std::optional<std::string> direction;
    std::optional<std::string> align;
};

class HtmlConverter {
public:
    HtmlConverter(const CssRules& css, std::vector<std::string>& warnings)
        : css_(css), warnings_(warnings) {}

    // Elements go to element; every other node is handed to text with its text field.
    void children(const markup::Node& node, const Inherited& inherited) {
        for (const markup::Node& child : node.children) {
            if (child.isElement())
                element(child, inherited);
            else
                text(child.text, inherited);
        }
    }

    std::vector<model::Paragraph> finish() {
        endParagraph();
        return out_.finish();
    }

private:
    // Walks the runs from the end and strips trailing spaces until a run keeps some text. Setting
    // lastSpace_ afterwards makes the next paragraph drop its leading whitespace.
    void endParagraph() {
        if (model::Paragraph* open = out_.open()) {
            // Trailing spaces go.
            for (auto run = open->runs.rbegin(); run != open->runs.rend(); ++run) {
                while (!run->text.empty() && run->text.back() == u' ')
                    run->text.pop_back();
                if (!run->text.empty()) break;
            }
        }
        out_.end();
        lastSpace_ = true;
    }

    void emit(std::u16string_view text, const RunFormat& format) {
        // Used for pre text, which skips whitespace collapsing but must still leave lastSpace_
        // right for the text that follows.
        if (!out_.hasOpen()) lastSpace_ = true;
        out_.text(text, format);
    }

    void text(const std::string& utf8, const Inherited& in) {
        const std::u16string text = model::utf8ToUtf16(utf8);
        // In pre, each line feed ends the paragraph and starts a new one with the pre's style and
        // properties, and a CR before the feed is dropped. Example: the pre's first text
        // "\nab\ncd" skips the feed at index 0, emits "ab", then starts a new paragraph for "cd".
        if (in.pre) {
            std::size_t start = 0;
            for (std::size_t k = 0; k <= text.size(); ++k) {
                if (k < text.size() && text[k] != u'\n') continue;
                std::u16string_view line = std::u16string_view(text).substr(start, k - start);
                if (!line.empty() && line.back() == u'\r') line.remove_suffix(1);
                emit(line, in.format);
                if (k < text.size()) {
                    // The first line feed right after the opening tag belongs to the markup.
                    if (!(k == 0 && preStart_)) {
                        out_.keepOpenParagraph();
                        endParagraph();
                        out_.start(preStyle_, preProps_);
                    }
                }
                // Cleared after the first line, so only a line feed at index 0 of the first text
                // after the opening tag is skipped.
                preStart_ = false;
                start = k + 1;
            }
            return;
        }
        // Outside pre, each run of space, tab, CR, LF or form feed becomes one space, and none at
        // all at the start of a paragraph or after an earlier space, even across text nodes.
        // Example: "  a \n b" at a paragraph start gives "a b". No-break spaces are kept.
        if (!out_.hasOpen()) lastSpace_ = true;
        std::u16string collapsed;
        collapsed.reserve(text.size());
        for (const char16_t c : text) {
            const bool space = c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
            if (space) {
                if (!lastSpace_) collapsed.push_back(u' ');
                lastSpace_ = true;
            } else {
                collapsed.push_back(c);
                lastSpace_ = false;
            }
        }
        out_.text(collapsed, in.format);
    }

    // display:none, mso-hide:all, or an mso-list holding Ignore without a list name hides the
    // element and all its content. This drops Word's typed list markers; the list style is chosen
    // from them separately by msoMarker.
    static bool hidden(const Style& style) {
        if (const std::string* d = find(style, "display"); d && lowerAscii(*d) == "none")
            return true;
        if (const std::string* h = find(style, "mso-hide"); h && lowerAscii(*h) == "all")
            return true;
        if (const std::string* l = find(style, "mso-list")) {
            const MsoList list = parseMsoList(*l);
            if (list.ignore && !list.named) return true;
        }
        return false;
    }

    // The text of the marker Word writes before a list paragraph (in an element with
    // mso-list: Ignore), trimmed.
    std::string msoMarker(const markup::Node& node, int depth = 0) const {
        if (depth > 64) return {};
        for (const markup::Node& child : node.children) {
            if (!child.isElement()) continue;
            const Style style = css_.styleOf(child);
            if (const std::string* l = find(style, "mso-list"); l && parseMsoList(*l).ignore) {
                std::string t = child.textContent();
                std::string out;
                for (std::size_t k = 0; k < t.size(); ++k) {
                    if (t.compare(k, 2, "\xC2\xA0") == 0) {
                        ++k;
                        continue;
                    }
                    if (t[k] != ' ' && t[k] != '\t' && t[k] != '\n' && t[k] != '\r')
                        out.push_back(t[k]);
                }
                return out;
            }
            std::string inner = msoMarker(child, depth + 1);
            if (!inner.empty()) return inner;
        }
        return {};
    }

    // Two to five characters, ending in '.' or ')', with only ASCII letters or digits before that:
    // "1.", "a)" and "iv." count as numbered, while a one-character or symbol bullet does not.
    static bool numberedMarker(const std::string& marker) {
        if (marker.size() < 2 || marker.size() > 5) return false;
        const char last = marker.back();
        if (last != '.' && last != ')') return false;
        return std::all_of(marker.begin(), marker.end() - 1, [](char c) {
            return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        });
    }

    void setSize(Inherited& in, double size) {
        // Rounded to two decimals: small inside small starting at 12 gives 9.96 and then 8.27
        // (from 8.2668).
        in.size = std::round(size * 100) / 100;
        in.format.props["fontSize"] = in.size;
    }

    // Tag-implied formatting is set first, and the element's style declarations can then override
    // it. The declarations are visited in key order, so "background-color" comes after
    // "background" and wins when both set a highlight.
    void characterFormat(const markup::Node& node, const std::string& name, const Style& style,
                         Inherited& in) {
        Json& p = in.format.props;
        if (oneOf(name, {"b", "strong"})) p["fontWeight"] = 700;
        if (oneOf(name, {"i", "em", "cite", "dfn", "var", "address"})) p["fontStyle"] = "italic";
        if (oneOf(name, {"u", "ins"})) p["underline"] = true;
        if (oneOf(name, {"s", "strike", "del"})) p["strikethrough"] = true;
        if (name == "sup") p["position"] = "superscript";
        if (name == "sub") p["position"] = "subscript";
        if (oneOf(name, {"code", "kbd", "samp", "tt", "pre"})) in.format.styleId = "cs_code";
        if (name == "mark") p["highlight"] = model::toJson(model::rgb(1, 1, 0));
        if (name == "small") setSize(in, in.size * 0.83);
        if (name == "big") setSize(in, in.size * 1.2);
        if (name == "a")
            if (const std::string* href = node.attr("href")) {
                const std::string trimmed(trimAscii(*href));
                const std::string lower = lowerAscii(trimmed);
                // The link is kept only when it is not empty, not a same-page "#" anchor, not a
                // javascript: URL in any letter case, and isAllowedLink accepts it.
                if (!trimmed.empty() && trimmed[0] != '#' && !lower.starts_with("javascript:") &&
                    model::isAllowedLink(trimmed))
                    in.format.link = trimmed;
            }
        if (name == "font") {
            if (const std::string* c = node.attr("color"))
                if (const auto color = parseCssColor(*c)) p["color"] = model::toJson(*color);
            if (const std::string* face = node.attr("face"))
                p["fontFamily"] = fontFamilyFrom(*face);
            if (const std::string* s = node.attr("size")) {
                static constexpr double kSizes[] = {7.5, 10, 12, 13.5, 18, 24, 36};
                const std::string v(trimAscii(*s));
                int n = 0;
                try {
                    // HTML sizes 1 to 7 index the table, and a signed value is relative to 3: "+1"
                    // gives 4 (13.5), "-1" gives 2 (10), "9" clamps to 7 (36) and "0" clamps to 1
                    // (7.5). Text that stoi cannot read leaves the size unchanged.
                    n = std::stoi(v);
                    if (!v.empty() && (v[0] == '+' || v[0] == '-')) n += 3;
                } catch (...) {
                    n = 0;
                }
                if (n != 0 || v == "0") setSize(in, kSizes[std::clamp(n, 1, 7) - 1]);
            }
        }
        for (const auto& [key, value] : style) {
            const std::string v = lowerAscii(trimAscii(value));
            if (key == "font-weight") {
                if (v == "bold" || v == "bolder")
                    p["fontWeight"] = 700;
                else if (v == "normal" || v == "lighter")
                    p["fontWeight"] = 400;
                else if (!v.empty() && v.find_first_not_of("0123456789") == std::string::npos &&
                         v.size() < 6)
                    p["fontWeight"] = std::clamp(std::stoi(v), 100, 900);
            } else if (key == "font-style") {
                if (v == "italic" || v == "oblique")
                    p["fontStyle"] = "italic";
                else if (v == "normal")
                    p["fontStyle"] = "normal";
            } else if (key == "font-size") {
                // The inherited size is passed to parseFontSize as its base.
                if (const auto size = parseFontSize(v, in.size)) setSize(in, *size);
            } else if (key == "font-family") {
                // Read from the raw value, not the lowercased one, so family names keep their
                // letter case.
                const std::string family = fontFamilyFrom(value);
                if (!family.empty()) p["fontFamily"] = family;
            } else if (key == "color") {
                if (const auto color = parseCssColor(v)) p["color"] = model::toJson(*color);
            } else if ((key == "background-color" || key == "background") &&
                       !oneOf(name, {"p", "div", "body", "td", "tr", "table"})) {
                std::optional<model::Color> color = parseCssColor(v);
                // For the shorthand, each space-separated word is tried in turn until one parses
                // as a colour, as in "url(x) #ff0 no-repeat".
                if (!color && key == "background") {
                    std::size_t start = 0;
                    while (!color && start < v.size()) {
                        std::size_t end = v.find(' ', start);
                        if (end == std::string::npos) end = v.size();
                        color = parseCssColor(std::string_view(v).substr(start, end - start));
                        start = end + 1;
                    }
                }
                // A white background is not treated as a highlight.
                if (color && !(color->r == 1 && color->g == 1 && color->b == 1))
                    p["highlight"] = model::toJson(*color);
            } else if (key == "text-decoration" || key == "text-decoration-line") {
                if (v.find("underline") != std::string::npos) p["underline"] = true;
                if (v.find("line-through") != std::string::npos) p["strikethrough"] = true;
                if (v == "none") p["underline"] = false, p["strikethrough"] = false;
            } else if (key == "vertical-align") {
                if (v == "super")
                    p["position"] = "superscript";
                else if (v == "sub")
                    p["position"] = "subscript";
            } else if (key == "text-transform") {
                if (v == "uppercase") p["caps"] = "allCaps";
            } else if (key == "font-variant") {
                if (v == "small-caps") p["caps"] = "smallCaps";
            }
        }
        // lang is preferred over xml:lang, and a blank value sets nothing.
        const std::string* lang = node.attr("lang");
        if (!lang) lang = node.attr("xml:lang");
        if (lang && !trimAscii(*lang).empty()) p["lang"] = std::string(trimAscii(*lang));
    }

    void element(const markup::Node& node, const Inherited& inherited) {
        const std::string& name = node.name;
        if (isSkipped(name)) return;
        const Style style = css_.styleOf(node);
        if (hidden(style)) return;
        Inherited in = inherited;
        characterFormat(node, name, style, in);
        // A line break becomes U+2028 inside the current paragraph rather than a new paragraph;
        // setting lastSpace_ drops the whitespace that follows it.
        if (name == "br") {
            out_.keepOpenParagraph();
            out_.text(u"\u2028", in.format);
            lastSpace_ = true;
            return;
        }
        // The alt text is added as ordinary text; the image itself is never converted, only warned
        // about.
        if (name == "img") {
            if (const std::string* alt = node.attr("alt")) text(*alt, in);
            addWarning(warnings_, kImageWarning);
            return;
        }
        if (name == "hr") {
            endParagraph();
            return;
        }
        if (name == "table") addWarning(warnings_, kTableWarning);
        if (name == "ul" || name == "ol") {
            ++in.listDepth;
            in.ordered = name == "ol";
        }
        if (const std::string* dir = node.attr("dir")) {
            const std::string d = lowerAscii(trimAscii(*dir));
            if (d == "rtl" || d == "ltr") in.direction = d;
        }
        // Checked after the dir attribute, so a CSS direction overrides it.
        if (const std::string* d = find(style, "direction")) {
            const std::string v = lowerAscii(trimAscii(*d));
            if (v == "rtl" || v == "ltr") in.direction = v;
        }
        // CSS text-align is preferred over the align attribute, and center always forces centred
        // alignment.
        const std::string* alignValue = find(style, "text-align");
        if (!alignValue) alignValue = node.attr("align");
        if (alignValue) {
            const std::string a = lowerAscii(trimAscii(*alignValue));
            if (oneOf(a, {"left", "right", "center", "justify", "start", "end"})) in.align = a;
        }
        if (name == "center") in.align = "center";

        const std::string* display = find(style, "display");
        const std::string displayValue = display ? lowerAscii(trimAscii(*display)) : std::string();
        const bool block = isBlockElement(name) ||
                           oneOf(displayValue, {"block", "list-item", "flex", "grid", "table"});
        std::optional<MsoList> mso;
        if (const std::string* l = find(style, "mso-list")) {
            const MsoList list = parseMsoList(*l);
            if (list.named && list.level > 0) mso = list;
        }
        // The open paragraph is closed before the block's content and closed again after it, so
        // text following the block starts a new paragraph.
        if (block) {
            endParagraph();
            std::optional<std::string> paragraphStyle;
            Json props = Json::object();
            // The first matching rule wins; h4 to h6 share ps_h3, and the title and subtitle
            // classes must appear as whole words.
            if (name == "h1")
                paragraphStyle = "ps_h1";
            else if (name == "h2")
                paragraphStyle = "ps_h2";
            else if (oneOf(name, {"h3", "h4", "h5", "h6"}))
                paragraphStyle = "ps_h3";
            else if (name == "blockquote")
                paragraphStyle = "ps_quote";
            else if (name == "figcaption" || name == "caption")
                paragraphStyle = "ps_caption";
            else if ((name == "p" || name == "div") && hasWord(node.attr("class"), "title"))
                paragraphStyle = "ps_title";
            else if ((name == "p" || name == "div") && hasWord(node.attr("class"), "subtitle"))
                paragraphStyle = "ps_subtitle";
            else if (name == "li") {
                paragraphStyle = in.ordered ? "ps_number" : "ps_bullet";
                // Nested items are indented 14 per level of list nesting: depth 2 gives 28 and
                // depth 3 gives 42, while depth 1 gets no indent.
                if (in.listDepth > 1) props["indentStart"] = 14 * in.listDepth;
            }
            // A Word list paragraph overrides the choice made from its tag. Number or bullet
            // follows the marker's text, and the level is capped at 9, so level 2 gives 28 and
            // level 12 gives 126.
            if (mso) {
                paragraphStyle = numberedMarker(msoMarker(node)) ? "ps_number" : "ps_bullet";
                if (mso->level > 1) props["indentStart"] = 14 * std::min(mso->level, 9);
            }
            if (in.direction) props["direction"] = *in.direction;
            if (in.align) props["align"] = *in.align;
            // The pre's style and properties are remembered so that text can restart paragraphs
            // with the same settings at each line feed. in.pre reaches only this element's
            // descendants.
            if (name == "pre") {
                in.pre = true;
                preStyle_ = paragraphStyle;
                preProps_ = props;
                preStart_ = true;
            }
            out_.start(std::move(paragraphStyle), std::move(props));
            lastSpace_ = true;
        }
        // A stack with one cell count per open row, so a table nested inside a cell counts its own
        // cells.
        if (name == "tr") rowCells_.push_back(0);
        if (name == "th") in.format.props["fontWeight"] = 700;
        if ((name == "td" || name == "th") && !rowCells_.empty()) {
            // A tab goes before every cell of a row except the first: "<tr><td>a<td>b" gives
            // "a\tb". td and th are not blocks, so a row's cells share the paragraph its tr
            // opened.
            if (rowCells_.back()++ > 0) out_.text(u"\t", in.format);
            lastSpace_ = true;
        }
        children(node, in);
        if (name == "tr" && !rowCells_.empty()) rowCells_.pop_back();
        if (block) endParagraph();
    }

    const CssRules& css_;
    std::vector<std::string>& warnings_;
    ParagraphCollector out_;
    bool lastSpace_ = true;
    std::vector<int> rowCells_;
    std::optional<std::string> preStyle_;
    Json preProps_ = Json::object();
    bool preStart_ = false;
};

// Style sheets from every style element, at any depth up to the parser's nesting limit, are added
// in document order; the text inside a style element is not searched further.
void collectStyles(const markup::Node& node, CssRules& css, int depth = 0) {
    if (depth > static_cast<int>(markup::kMaxOpenElements) + 1) return;
    for (const markup::Node& child : node.children) {
        if (!child.isElement()) continue;
        if (child.name == "style")
            css.addSheet(child.textContent());
        else
            collectStyles(child, css, depth + 1);
    }
}

// Returns the first match in depth-first document order, bounded by the same nesting limit.
const markup::Node* findElement(const markup::Node& node, std::string_view name, int depth = 0) {
    if (depth > static_cast<int>(markup::kMaxOpenElements) + 1) return nullptr;
    for (const markup::Node& child : node.children) {
        if (!child.isElement()) continue;
        if (child.name == name) return &child;
        if (const markup::Node* found = findElement(child, name, depth + 1)) return found;
    }
    return nullptr;
}

} // namespace

Converted parseHtml(std::u16string_view html, const HtmlOptions& options) {
    // 1. Parse; gather the style elements' rules.
    // 2. Convert only the clipboard fragment when the markers are there; else the body (or the
    //    whole document), starting from the direction and language of html and body.
    const std::string text = model::utf16ToUtf8(html);
    markup::ParseOptions parse;
    parse.html = true;
    const markup::Node document = markup::parseXml(text, parse);
    CssRules css;
    collectStyles(document, css);
    Converted result;
    HtmlConverter converter(css, result.warnings);
    Inherited start;
    start.size = options.baseFontSize;
    // The markers are looked for in the raw text, and the end marker only after the start marker.
    // When both are found, only the text between them is parsed again and converted, and the html
    // and body dir and lang are not applied; style rules still come from the whole document.
    const std::size_t fragmentStart = text.find("<!--StartFragment-->");
    const std::size_t fragmentEnd = fragmentStart == std::string::npos
                                        ? std::string::npos
                                        : text.find("<!--EndFragment-->", fragmentStart);
    if (fragmentEnd != std::string::npos) {
        const std::size_t from = fragmentStart + std::string_view("<!--StartFragment-->").size();
        const markup::Node fragment =
            markup::parseXml(std::string_view(text).substr(from, fragmentEnd - from), parse);
        converter.children(fragment, start);
    } else {
        // html is read before body, so body's dir and lang override html's. Without a body, the
        // whole document is converted.
        for (const char* name : {"html", "body"})
            if (const markup::Node* e = findElement(document, name)) {
                if (const std::string* dir = e->attr("dir")) {
                    const std::string d = lowerAscii(trimAscii(*dir));
                    if (d == "rtl" || d == "ltr") start.direction = d;
                }
                if (const std::string* lang = e->attr("lang"); lang && !trimAscii(*lang).empty())
                    start.format.props["lang"] = std::string(trimAscii(*lang));
            }
        const markup::Node* body = findElement(document, "body");
        converter.children(body ? *body : document, start);
    }
    result.paragraphs = converter.finish();
    return result;
}

// Uses the default options and discards the warnings.
std::vector<model::Paragraph> htmlToParagraphs(std::u16string_view html) {
    return parseHtml(html).paragraphs;
}

} // namespace pagora::import::text
