#pragma once
// What a DOCX document's paragraphs refer to: its styles (with their basedOn chains), its
// numbering definitions and its hyperlink relationships.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "import/text/XmlTree.h"

namespace pagora::import::text {

struct DocxStyle {
    std::string id;
    std::string name;
    std::string type; // "paragraph", "character", …
    std::optional<std::string> basedOn;
    const XmlNode* paragraphProps = nullptr; // w:pPr
    const XmlNode* runProps = nullptr;       // w:rPr
};

struct DocxLevel {
    std::string format = "decimal"; // w:numFmt
    std::string text;               // w:lvlText, e.g. "%1."
    int start = 1;
};

class DocxStyles {
public:
    // Reads the parts; each may be null.
    DocxStyles(const XmlNode* styles, const XmlNode* numbering, const XmlNode* relationships);

    // The style and the styles it is based on, own style first, without loops.
    std::vector<const DocxStyle*> chain(std::string_view styleId) const;
    // The default paragraph style's id, when the document names one.
    const std::optional<std::string>& defaultParagraphStyle() const { return defaultParagraph_; }
    // The level of a numbering instance, or none when the instance or level is unknown.
    const DocxLevel* level(std::string_view numId, int level) const;
    // A hyperlink relationship's target, or none.
    const std::string* hyperlink(std::string_view relationshipId) const;

private:
    std::map<std::string, DocxStyle, std::less<>> styles_;
    std::optional<std::string> defaultParagraph_;
    std::map<std::string, std::map<int, DocxLevel>, std::less<>> abstract_;
    std::map<std::string, std::string, std::less<>> numToAbstract_;
    std::map<std::string, std::string, std::less<>> links_;
};

// A toggle property (w:b, w:caps, …) counts as on unless its w:val says otherwise.
bool toggleOn(const XmlNode& element);
// The attribute w:val, or none.
const std::string_view* val(const XmlNode& element);

} // namespace pagora::import::text
