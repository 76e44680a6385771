/*
 * Converts the main document of a DOCX into paragraphs with publication styles and run props.
 * docxToParagraphs reads the package, builds DocxStyles from the styles, numbering and
 * relationships parts, and hands the body to a BodyConverter. The converter walks block content
 * recursively and maps each paragraph's style chain to a publication style. It turns numbering and
 * typed markers into list styles, gathers run formatting through applyRunProps and finishRunProps,
 * and feeds the text to a ParagraphCollector. Tables are flattened into tab-separated rows,
 * content the model cannot hold adds a warning, and a field stack kept across runs skips the
 * instruction text of complex fields.
 */
#include "import/text/Docx.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>

#include "import/text/DocxPackage.h"
#include "import/text/DocxStyles.h"
#include "model/Color.h"
#include "model/Links.h"
#include "model/PublicationJson.h"
#include "model/TextOperations.h"
#include "model/Utf.h"

namespace pagora::import::text {

namespace {

using model::Json;

const std::string kTableWarning = "Tables were flattened to tab-separated paragraphs.";
const std::string kPictureWarning = "Pictures and drawings inside the DOCX were not imported.";
const std::string kNoteWarning = "Footnotes/endnotes were not imported.";
const std::string kEquationWarning = "Equations were not imported.";
// The size the tracking of a run without its own size is computed against.
constexpr double kDefaultFontSize = 11;
// Complex fields nest (a field's result may hold fields); deeper nesting is not followed.
constexpr std::size_t kMaxFieldDepth = 64;

// Lowercases ASCII and drops spaces, underscores and hyphens so style ids and names compare
// loosely; e.g. "Heading 1" and "heading_1" both become "heading1". Other bytes pass through
// unchanged.
std::string normalizedName(std::string_view name) {
    std::string out;
    for (const char c : name) {
        if (c == ' ' || c == '_' || c == '-') continue;
        out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c);
    }
    return out;
}

// Maps a normalised key to a publication style. Headings 3 to 9 all become ps_h3; only
// single-digit keys match, so "heading10" maps to nothing. Any key starting with listbullet or
// listnumber maps to a list style. Unknown keys give none, so the caller can try the next style in
// the chain.
std::optional<std::string> mappedStyle(const std::string& key) {
    if (key == "heading1") return "ps_h1";
    if (key == "heading2") return "ps_h2";
    if (key.size() == 8 && key.starts_with("heading") && key[7] >= '3' && key[7] <= '9')
        return "ps_h3";
    if (key == "title") return "ps_title";
    if (key == "subtitle") return "ps_subtitle";
    if (key == "quote" || key == "intensequote" || key == "blocktext") return "ps_quote";
    if (key == "caption") return "ps_caption";
    if (key.starts_with("listbullet")) return "ps_bullet";
    if (key.starts_with("listnumber")) return "ps_number";
    if (key == "bodytext") return "ps_normal";
    return std::nullopt;
}

// Accepts exactly six hex digits in either case. Anything of another length or with a stray
// character gives none; e.g. "auto".
std::optional<model::Color> hexColor(std::string_view hex) {
    if (hex.size() != 6) return std::nullopt;
    unsigned value = 0;
    const auto [ptr, ec] = std::from_chars(hex.data(), hex.data() + 6, value, 16);
    if (ec != std::errc() || ptr != hex.data() + 6) return std::nullopt;
    return model::rgb(((value >> 16) & 0xFF) / 255.0, ((value >> 8) & 0xFF) / 255.0,
                      (value & 0xFF) / 255.0);
}

// Looks up a highlight name in a fixed table of sixteen, matching case-sensitively; an unknown
// name gives none.
std::optional<model::Color> highlightColor(std::string_view name) {
    static const std::array<std::pair<std::string_view, const char*>, 16> kColors = {{
        {"yellow", "FFFF00"},
        {"green", "00FF00"},
        {"cyan", "00FFFF"},
        {"magenta", "FF00FF"},
        {"blue", "0000FF"},
        {"red", "FF0000"},
        {"darkBlue", "000080"},
        {"darkCyan", "008080"},
        {"darkGreen", "008000"},
        {"darkMagenta", "800080"},
        {"darkRed", "800000"},
        {"darkYellow", "808000"},
        {"darkGray", "808080"},
        {"lightGray", "C0C0C0"},
        {"black", "000000"},
        {"white", "FFFFFF"},
    }};
    for (const auto& [known, hex] : kColors)
        if (known == name) return hexColor(hex);
    return std::nullopt;
}

// Run properties while they are gathered: the spacing waits for the final size.
struct RunProps {
    Json props = Json::object();
    // Kept aside because tracking is relative to the final font size, which a later style or the
    // run's own rPr may still set.
    std::optional<double> spacing; // points
};

// Layers one rPr over out, and later calls overwrite the keys they set, so callers apply base
// styles first and the run's own rPr last. In right-to-left runs the complex-script bold, size,
// font and language win; w:b is ignored there and w:bCs everywhere else. Size and shading are
// resolved after the loop, so their place within the element does not matter.
void applyRunProps(const XmlNode& rPr, RunProps& out, bool rtl) {
    Json& p = out.props;
    // A highlight set by an earlier layer keeps this layer's shading from replacing it.
    bool highlighted = p.contains("highlight");
    const XmlNode* shading = nullptr;
    const XmlNode* size = nullptr;
    const XmlNode* sizeCs = nullptr;
    for (const XmlNode* e : rPr.children()) {
        const std::string_view n = e->name;
        const std::string_view* v = val(*e);
        if ((n == "w:b" && !rtl) || (n == "w:bCs" && rtl)) {
            p["fontWeight"] = toggleOn(*e) ? 700 : 400;
        } else if (n == "w:i") {
            p["fontStyle"] = toggleOn(*e) ? "italic" : "normal";
        } else if (n == "w:u") {
            // Any underline value except none counts as underlined, and so does a missing value.
            p["underline"] = !(v && *v == "none");
        } else if (n == "w:strike" || n == "w:dstrike") {
            p["strikethrough"] = toggleOn(*e);
        } else if (n == "w:sz") {
            size = e;
        } else if (n == "w:szCs") {
            sizeCs = e;
        } else if (n == "w:color") {
            if (v && *v != "auto")
                if (const auto c = hexColor(*v)) p["color"] = model::toJson(*c);
        } else if (n == "w:highlight") {
            if (v && *v != "none")
                if (const auto c = highlightColor(*v)) {
                    p["highlight"] = model::toJson(*c);
                    highlighted = true;
                }
        } else if (n == "w:shd") {
            shading = e;
        } else if (n == "w:rFonts") {
            // The first non-empty font attribute in script order wins; e.g. ascii before hAnsi in
            // left-to-right runs.
            const std::array<const char*, 3> order =
                rtl ? std::array<const char*, 3>{"w:cs", "w:ascii", "w:hAnsi"}
                    : std::array<const char*, 3>{"w:ascii", "w:hAnsi", "w:cs"};
            for (const char* key : order)
                if (const std::string_view* family = e->attribute(key); family && !family->empty()) {
                    p["fontFamily"] = *family;
                    break;
                }
        } else if (n == "w:vertAlign") {
            // Any other value resets the position to normal; an element without a value leaves the
            // earlier position.
            if (v && *v == "superscript")
                p["position"] = "superscript";
            else if (v && *v == "subscript")
                p["position"] = "subscript";
            else if (v)
                p["position"] = "normal";
        } else if (n == "w:caps") {
            p["caps"] = toggleOn(*e) ? "allCaps" : "normal";
        } else if (n == "w:smallCaps") {
            p["caps"] = toggleOn(*e) ? "smallCaps" : "normal";
        } else if (n == "w:lang") {
            const std::array<const char*, 3> order =
                rtl ? std::array<const char*, 3>{"w:bidi", "w:val", "w:eastAsia"}
                    : std::array<const char*, 3>{"w:val", "w:eastAsia", "w:bidi"};
            for (const char* key : order)
                if (const std::string_view* lang = e->attribute(key); lang && !lang->empty()) {
                    p["lang"] = *lang;
                    break;
                }
        } else if (n == "w:spacing") {
            // Spacing is in twips, so 40 gives 2 pt; a value that does not parse leaves any
            // earlier spacing.
            if (v) {
                int twips = 0;
                const auto [ptr, ec] = std::from_chars(v->data(), v->data() + v->size(), twips);
                if (ec == std::errc()) out.spacing = twips / 20.0;
            }
        }
    }
    // The complex-script size wins in right-to-left runs; otherwise w:sz is used, falling back to
    // w:szCs when only that is present.
    const XmlNode* sz = rtl && sizeCs ? sizeCs : size ? size : sizeCs;
    if (sz && val(*sz)) {
        int halfPoints = 0;
        const std::string_view s = *val(*sz);
        const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), halfPoints);
        // Sizes are in half-points, so 24 gives 12 pt; values outside 1 to 3276 are ignored.
        if (ec == std::errc() && halfPoints >= 1 && halfPoints <= 3276)
            p["fontSize"] = halfPoints / 2.0;
    }
    // Shading fills other than auto and white become a highlight only when no w:highlight set one,
    // in this layer or an earlier one.
    if (shading && !highlighted) {
        const std::string_view* fill = shading->attribute("w:fill");
        if (fill && *fill != "auto" && *fill != "FFFFFF" && *fill != "ffffff")
            if (const auto c = hexColor(*fill)) p["highlight"] = model::toJson(*c);
    }
}

// The finished props: tracking from the spacing, and values equal to the defaults removed.
Json finishRunProps(RunProps run) {
    Json& p = run.props;
    if (run.spacing && *run.spacing != 0) {
        const double size = p.contains("fontSize") ? p["fontSize"].get<double>() : kDefaultFontSize;
        // Tracking is in thousandths of the size, rounded to hundredths; e.g. 2 pt at the default
        // 11 pt gives 2 / 11 × 1000 = 181.82.
        p["tracking"] = std::round(*run.spacing / size * 1000 * 100) / 100;
    }
    // Removing values equal to the defaults leaves only what differs; e.g. a run whose bold was
    // toggled off carries no fontWeight.
    const auto dropIf = [&p](const char* key, const Json& normal) {
        if (p.contains(key) && p[key] == normal) p.erase(key);
    };
    dropIf("fontWeight", 400);
    dropIf("fontStyle", "normal");
    dropIf("underline", false);
    dropIf("strikethrough", false);
    dropIf("position", "normal");
    dropIf("caps", "normal");
    return std::move(run.props);
}

// Every other format, decimal included, gives decimal.
std::string listFormat(const std::string& format) {
    if (format == "lowerLetter") return "lower-alpha";
    if (format == "upperLetter") return "upper-alpha";
    if (format == "lowerRoman") return "lower-roman";
    if (format == "upperRoman") return "upper-roman";
    return "decimal";
}

// A fixed set of bullet-like characters plus the asterisk and the hyphen.
bool isBulletPrefix(char16_t c) {
    return std::u16string_view(u"\u2022\u00B7\u25AA\u25E6\u2023\u2013\u2043*-").find(c) !=
           std::u16string_view::npos;
}

// Removes the first `count` code units of the paragraph's text.
void dropPrefix(model::Paragraph& paragraph, std::size_t count) {
    // Cuts across run boundaries; e.g. a 3-unit prefix over runs of 1 and 5 units empties the
    // first and removes 2 from the second. Emptied runs stay in the paragraph.
    for (model::Run& run : paragraph.runs) {
        if (count == 0) break;
        const std::size_t cut = std::min(count, run.text.size());
        run.text.erase(0, cut);
        count -= cut;
    }
}

// A typed list marker at the start of the text: "•\t", "1.\t", "\t3)\t", "\t2\t"; the length of
// the marker and whether it numbers.
std::optional<std::pair<std::size_t, bool>> typedMarker(std::u16string_view text) {
    // The marker is an optional leading tab, then a bullet character or one to nine digits, and it
    // must end in a tab. Digits need a following '.' or ')' unless the marker began with a tab.
    // E.g. "12.\tItem" gives (4, true), "\t2\tItem" gives (3, true) and "-Item" gives none.
    std::size_t i = 0;
    const bool tab = !text.empty() && text[0] == u'\t';
    if (tab) i = 1;
    if (i >= text.size()) return std::nullopt;
    bool numbered = false;
    if (isBulletPrefix(text[i])) {
        ++i;
    } else {
        const std::size_t digits = i;
        // At most nine digits are taken, so a longer number runs into a non-tab character and
        // gives none.
        while (i < text.size() && i - digits < 9 && text[i] >= u'0' && text[i] <= u'9')
            ++i;
        if (i == digits) return std::nullopt;
        numbered = true;
        if (i < text.size() && (text[i] == u'.' || text[i] == u')'))
            ++i;
        else if (!tab)
            return std::nullopt;
    }
    if (i >= text.size() || text[i] != u'\t') return std::nullopt;
    return std::make_pair(i + 1, numbered);
}

// Walks one document body. It holds the styles and the result's warnings by reference, plus a
// complex-field stack that carries over between runs and paragraphs.
class BodyConverter {
public:
    BodyConverter(const DocxStyles& styles, std::vector<std::string>& warnings)
        : styles_(styles), warnings_(warnings) {}

    // Paragraphs and tables are converted in order, and content controls, custom XML and
    // insertions are unwrapped. Every other block element, e.g. section properties or deletions,
    // is skipped.
    void block(const XmlNode& parent, ParagraphCollector& out) {
        for (const XmlNode* node : parent.children()) {
            if (node->name == "w:p")
                paragraph(*node, out);
            else if (node->name == "w:tbl")
                table(*node, out);
            else if (node->name == "w:sdt" || node->name == "w:sdtContent" ||
                     node->name == "w:customXml" || node->name == "w:ins")
                block(*node, out);
        }
    }

private:
    // Inline state inherited by nested wrappers: the hyperlink target the runs get.
    struct Pending {
        std::optional<std::string> link;
    };

    void paragraph(const XmlNode& p, ParagraphCollector& out) {
        // 1. The style chain and the publication style it maps to.
        // 2. Alignment, direction and numbering, base style first, then the paragraph.
        // 3. Runs, with the chain's run properties as defaults when no style mapped.
        // 4. A typed list marker turns an unstyled paragraph into a list paragraph.
        const XmlNode* pPr = p.child("w:pPr");
        // The document's default paragraph style applies when the paragraph names none.
        std::optional<std::string> styleId = styles_.defaultParagraphStyle();
        if (pPr)
            if (const XmlNode* s = pPr->child("w:pStyle"); s && val(*s)) styleId = *val(*s);
        std::vector<const DocxStyle*> chain;
        if (styleId) chain = styles_.chain(*styleId);
        std::optional<std::string> style;
        // The first chain entry is tried by id and then by name, its ancestors by name only, and
        // the nearest style that maps wins; e.g. a custom style based on Heading 2 becomes ps_h2.
        for (std::size_t k = 0; k < chain.size() && !style; ++k) {
            if (k == 0) style = mappedStyle(normalizedName(chain[k]->id));
            if (!style) style = mappedStyle(normalizedName(chain[k]->name));
        }
        Json props = Json::object();
        const XmlNode* numPr = nullptr;
        std::vector<const XmlNode*> pprs;
        // Base style first and the paragraph's own pPr last, so later layers overwrite alignment
        // and direction, and the last numPr found is the one used.
        for (auto it = chain.rbegin(); it != chain.rend(); ++it)
            if ((*it)->paragraphProps) pprs.push_back((*it)->paragraphProps);
        if (pPr) pprs.push_back(pPr);
        for (const XmlNode* ppr : pprs) {
            for (const XmlNode* e : ppr->children()) {
                const std::string_view* v = val(*e);
                if (e->name == "w:jc" && v) {
                    if (*v == "left" || *v == "start")
                        props["align"] = "start";
                    else if (*v == "right" || *v == "end")
                        props["align"] = "end";
                    else if (*v == "center")
                        props["align"] = "center";
                    else if (*v == "both" || v->starts_with("kashida") || *v == "lowKashida" ||
                             *v == "mediumKashida" || *v == "highKashida" || *v == "thaiDistribute")
                        props["align"] = "justify";
                    else if (*v == "distribute")
                        props["align"] = "justifyAll";
                } else if (e->name == "w:bidi") {
                    props["direction"] = toggleOn(*e) ? "rtl" : "ltr";
                } else if (e->name == "w:numPr") {
                    numPr = e;
                }
            }
        }
        RunProps defaults;
        // Run defaults from the chain are applied only when no publication style mapped, so runs
        // in a mapped paragraph carry only their run style's and their own formatting.
        if (!style)
            for (auto it = chain.rbegin(); it != chain.rend(); ++it)
                if ((*it)->runProps) applyRunProps(*(*it)->runProps, defaults, false);
        const bool mapped = style.has_value();
        bool listed = false;
        if (numPr) listed = numbering(*numPr, style, props);
        // Empty paragraphs are started with KeepEmpty::Yes; trailing empty ones are removed at the
        // end of docxToParagraphs.
        out.start(style, std::move(props), KeepEmpty::Yes);
        inline_(p, out, defaults, {});
        // Only an unstyled, unnumbered paragraph is checked for a typed marker, which is cut from
        // its text; e.g. "1.\tStep" becomes "Step" in ps_number.
        if (!mapped && !listed)
            if (model::Paragraph* open = out.open()) {
                const std::u16string text = model::paragraphText(*open);
                if (const auto marker = typedMarker(text)) {
                    dropPrefix(*open, marker->first);
                    open->styleId = marker->second ? "ps_number" : "ps_bullet";
                }
            }
        out.end();
    }

    // Returns whether the paragraph is a list, and numId 0 means it is not. Headings, titles,
    // quotes and captions keep their style and get no indent, but still count as listed, so typed
    // markers in them are left alone. An unknown level counts as a bullet. Levels above 0 are
    // indented 14 pt times the level plus one; e.g. level 2 gets 42.
    bool numbering(const XmlNode& numPr, std::optional<std::string>& style, Json& props) {
        const XmlNode* id = numPr.child("w:numId");
        if (!id || !val(*id) || *val(*id) == "0") return false;
        int ilvl = 0;
        if (const XmlNode* l = numPr.child("w:ilvl"); l && val(*l))
            std::from_chars(val(*l)->data(), val(*l)->data() + val(*l)->size(), ilvl);
        ilvl = std::clamp(ilvl, 0, 8);
        const bool keepsStyle =
            style && (style->starts_with("ps_h") || *style == "ps_title" ||
                      *style == "ps_subtitle" || *style == "ps_quote" || *style == "ps_caption");
        if (keepsStyle) return true;
        const DocxLevel* level = styles_.level(*val(*id), ilvl);
        const bool bullet = !level || level->format == "bullet";
        style = bullet ? "ps_bullet" : "ps_number";
        if (!bullet) {
            // The level text's first '%' and the digit after it form the number placeholder; e.g.
            // "(%1)" gives prefix "(" and suffix ")". Without a placeholder the suffix is a
            // period.
            const std::size_t percent = level->text.find('%');
            const std::string prefix =
                percent == std::string::npos ? std::string() : level->text.substr(0, percent);
            const std::string suffix =
                percent == std::string::npos
                    ? std::string(".")
                    : level->text.substr(std::min(level->text.size(), percent + 2));
            // Plain decimal numbering with a period needs no list props; any other format, prefix
            // or suffix is written out together with the level's start.
            if (level->format != "decimal" || !prefix.empty() || suffix != ".")
                props["list"] = Json{{"type", "number"},      {"format", listFormat(level->format)},
                                     {"prefix", prefix},      {"suffix", suffix},
                                     {"start", level->start}, {"indent", 18}};
        }
        if (ilvl > 0) props["indentStart"] = 14 * (ilvl + 1);
        return true;
    }

    // Recurses through inline wrappers and passes a copy of the pending link, so a hyperlink
    // applies only to its own runs. A link that has no relationship or fails isAllowedLink leaves
    // the outer link in force.
    void inline_(const XmlNode& parent, ParagraphCollector& out, const RunProps& defaults,
                 const Pending& pending) {
        for (const XmlNode* node : parent.children()) {
            const std::string_view n = node->name;
            if (n == "w:r") {
                run(*node, out, defaults, pending);
            } else if (n == "w:hyperlink") {
                Pending linked = pending;
                if (const std::string_view* rid = node->attribute("r:id"))
                    if (const std::string* target = styles_.hyperlink(*rid))
                        if (model::isAllowedLink(*target)) linked.link = *target;
                inline_(*node, out, defaults, linked);
            } else if (n == "w:ins" || n == "w:smartTag" || n == "w:fldSimple" ||
                       n == "w:customXml" || n == "w:bdo" || n == "w:dir" || n == "w:sdt" ||
                       n == "w:sdtContent" || n == "w:moveTo") {
                inline_(*node, out, defaults, pending);
            } else if (n == "m:oMath" || n == "m:oMathPara") {
                addWarning(warnings_, kEquationWarning);
            }
        }
    }

    // True while the innermost open field is in its instruction part, before its separate marker.
    bool inInstruction() const { return !fields_.empty() && fields_.back(); }

    // Props are built from the paragraph defaults, then the run style's chain base first, then the
    // run's own rPr. The text is gathered from the run's children and sent as one piece with the
    // finished format.
    void run(const XmlNode& r, ParagraphCollector& out, const RunProps& defaults,
             const Pending& pending) {
        const XmlNode* rPr = r.child("w:rPr");
        bool rtl = false;
        if (rPr)
            if (const XmlNode* e = rPr->child("w:rtl")) rtl = toggleOn(*e);
        RunProps props = defaults;
        if (rPr)
            if (const XmlNode* s = rPr->child("w:rStyle"); s && val(*s)) {
                const auto chain = styles_.chain(*val(*s));
                for (auto it = chain.rbegin(); it != chain.rend(); ++it)
                    if ((*it)->runProps) applyRunProps(*(*it)->runProps, props, rtl);
            }
        if (rPr) applyRunProps(*rPr, props, rtl);
        RunFormat format{std::nullopt, finishRunProps(std::move(props)), pending.link};
        std::u16string text;
        for (const XmlNode* e : r.children()) {
            const std::string_view n = e->name;
            // Field markers are handled even inside an instruction, so nested fields open and
            // close in step.
            if (n == "w:fldChar") {
                const std::string_view* type = e->attribute("w:fldCharType");
                if (!type) continue;
                if (*type == "begin" && fields_.size() < kMaxFieldDepth)
                    fields_.push_back(true);
                else if (*type == "separate" && !fields_.empty())
                    fields_.back() = false;
                else if (*type == "end" && !fields_.empty())
                    fields_.pop_back();
                continue;
            }
            if (n == "w:drawing" || n == "w:pict" || n == "w:object" ||
                n == "mc:AlternateContent") {
                addWarning(warnings_, kPictureWarning);
                continue;
            }
            if (n == "w:footnoteReference" || n == "w:endnoteReference") {
                addWarning(warnings_, kNoteWarning);
                continue;
            }
            // Everything else in a field's instruction part is skipped, while the result part
            // after separate is kept.
            if (inInstruction()) continue;
            if (n == "w:t") {
                for (const XmlNode* t : e->children())
                    if (t->isText()) text += model::utf8ToUtf16(t->text);
            } else if (n == "w:tab" || n == "w:ptab") {
                text.push_back(u'\t');
            } else if (n == "w:br") {
                const std::string_view* type = e->attribute("w:type");
                // Page breaks become form feed and column breaks vertical tab; every other break
                // becomes a line separator.
                text.push_back(type && *type == "page"     ? u'\f'
                               : type && *type == "column" ? u'\v'
                                                           : char16_t(0x2028));
            } else if (n == "w:cr") {
                text.push_back(0x2028);
            } else if (n == "w:noBreakHyphen") {
                text.push_back(0x2011);
            } else if (n == "w:softHyphen") {
                text.push_back(0x00AD);
            } else if (n == "w:sym") {
                const std::string_view* hex = e->attribute("w:char");
                unsigned value = 0;
                if (hex &&
                    std::from_chars(hex->data(), hex->data() + hex->size(), value, 16).ec ==
                        std::errc() &&
                    value > 0 && value < 0xFFFF) {
                    // Codes in the F000 to F0FF range are shifted down by F000, and codes below
                    // 0x20 are dropped; e.g. F041 becomes 0x41.
                    if (value >= 0xF000 && value <= 0xF0FF) value -= 0xF000;
                    if (value >= 0x20) text.push_back(static_cast<char16_t>(value));
                }
            }
        }
        out.text(std::move(text), std::move(format));
    }

    // Each row becomes one unstyled paragraph. Cells are separated by tabs and a cell's non-empty
    // paragraphs by spaces. Cells go through block, so the rows of nested tables are also joined
    // into the cell's text.
    void table(const XmlNode& tbl, ParagraphCollector& out) {
        addWarning(warnings_, kTableWarning);
        for (const XmlNode* tr : tbl.children()) {
            if (tr->name != "w:tr") continue;
            out.start(std::nullopt);
            bool firstCell = true;
            // Separators take the formatting of the text before them, so that runs merge.
            RunFormat last;
            for (const XmlNode* tc : tr->children()) {
                if (tc->name != "w:tc") continue;
                if (!firstCell) out.text(u"\t", last);
                firstCell = false;
                // The cell's paragraphs (and nested tables' rows) joined by spaces.
                ParagraphCollector cell;
                block(*tc, cell);
                bool firstParagraph = true;
                for (const model::Paragraph& paragraph : cell.finish()) {
                    if (model::paragraphText(paragraph).empty()) continue;
                    if (!firstParagraph) out.text(u" ", last);
                    firstParagraph = false;
                    for (const model::Run& run : paragraph.runs) {
                        // Separators copy the style and props but not the link, so a tab after
                        // linked text is not linked.
                        last = RunFormat{run.styleId, run.props, std::nullopt};
                        out.text(run.text, RunFormat{run.styleId, run.props, run.link});
                    }
                }
            }
            out.end();
        }
    }

    const DocxStyles& styles_;
    std::vector<std::string>& warnings_;
    // One entry per open complex field: true while its instruction part is read.
    std::vector<bool> fields_;
};

} // namespace

// A package that fails to read, or one without the document part or body, gives a single warning
// and no paragraphs. Missing styles, numbering or relationships parts are passed on as null.
Converted docxToParagraphs(std::span<const std::uint8_t> bytes) {
    Converted result;
    DocxPackageResult package = readDocxPackage(bytes);
    if (!package.package) {
        result.warnings.push_back(package.error);
        return result;
    }
    auto& parts = package.package->parts;
    const auto part = [&parts](const char* name) -> const XmlNode* {
        const auto found = parts.find(name);
        return found == parts.end() ? nullptr : found->second->root;
    };
    const XmlNode* document = part("word/document.xml");
    if (!document) {
        result.warnings.push_back("DOCX has no word/document.xml.");
        return result;
    }
    const XmlNode* body = document->child("w:body");
    if (!body) {
        result.warnings.push_back("DOCX document has no body.");
        return result;
    }
    const DocxStyles styles(part("word/styles.xml"), part("word/numbering.xml"),
                            part("word/_rels/document.xml.rels"));
    ParagraphCollector out;
    BodyConverter(styles, result.warnings).block(*body, out);
    result.paragraphs = out.finish();
    // Trailing empty paragraphs are dropped, but one paragraph is kept if any exist.
    while (result.paragraphs.size() > 1 && model::paragraphText(result.paragraphs.back()).empty())
        result.paragraphs.pop_back();
    return result;
}

} // namespace pagora::import::text
