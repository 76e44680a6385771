/*
 * Reads the styles, numbering and relationships parts once, in the constructor, into maps keyed by
 * id, and then answers lookups from them. chain follows basedOn links from a style, level goes
 * from a numbering instance to its abstract definition and then to one level, and hyperlink maps a
 * relationship id to its target. Each style keeps pointers to its w:pPr and w:rPr nodes rather
 * than copies, so the parsed parts must outlive this object.
 */
#include "import/text/DocxStyles.h"

#include <algorithm>
#include <charconv>
#include <unordered_set>

namespace pagora::import::text {

namespace {

// Missing or unparsable text gives the fallback. from_chars reads a leading number and ignores the
// rest, so "3x" reads as 3, while "+3" or "abc" give the fallback.
int toInt(const std::string_view* text, int fallback) {
    if (!text) return fallback;
    int value = fallback;
    const auto [ptr, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
    return ec == std::errc() ? value : fallback;
}

} // namespace

const std::string_view* val(const XmlNode& element) {
    return element.attribute("w:val");
}

bool toggleOn(const XmlNode& element) {
    const std::string_view* v = val(element);
    // An element with no w:val, such as a bare w:b, is on. Only the four listed values, matched
    // exactly, turn it off.
    return !v || (*v != "0" && *v != "false" && *v != "off" && *v != "none");
}

DocxStyles::DocxStyles(const XmlNode* styles, const XmlNode* numbering,
                       const XmlNode* relationships) {
    if (styles) {
        for (const XmlNode* node : styles->children()) {
            if (node->name != "w:style") continue;
            const std::string_view* id = node->attribute("w:styleId");
            if (!id) continue;
            DocxStyle style;
            style.id = std::string(*id);
            if (const std::string_view* type = node->attribute("w:type"))
                style.type = std::string(*type);
            if (const XmlNode* name = node->child("w:name"); name && val(*name))
                style.name = std::string(*val(*name));
            if (const XmlNode* based = node->child("w:basedOn"); based && val(*based))
                style.basedOn = std::string(*val(*based));
            style.paragraphProps = node->child("w:pPr");
            style.runProps = node->child("w:rPr");
            const std::string_view* isDefault = node->attribute("w:default");
            // Only the first paragraph style marked as default is taken; later ones are ignored.
            if (style.type == "paragraph" && isDefault &&
                (*isDefault == "1" || *isDefault == "true") && !defaultParagraph_)
                defaultParagraph_ = style.id;
            // emplace keeps the first style read for an id, so a later duplicate leaves the
            // earlier one in place.
            styles_.emplace(style.id, std::move(style));
        }
    }
    if (numbering) {
        for (const XmlNode* node : numbering->children()) {
            if (node->name == "w:abstractNum") {
                const std::string_view* id = node->attribute("w:abstractNumId");
                if (!id) continue;
                // Abstract definitions that share an id are merged into one level map, and a level
                // whose ilvl was already seen replaces the earlier one.
                auto& levels = abstract_[std::string(*id)];
                for (const XmlNode* lvl : node->children()) {
                    if (lvl->name != "w:lvl") continue;
                    DocxLevel level;
                    if (const XmlNode* f = lvl->child("w:numFmt"); f && val(*f))
                        level.format = std::string(*val(*f));
                    if (const XmlNode* t = lvl->child("w:lvlText"); t && val(*t))
                        level.text = std::string(*val(*t));
                    if (const XmlNode* s = lvl->child("w:start")) level.start = toInt(val(*s), 1);
                    // A missing or unreadable w:ilvl files the level under 0.
                    levels[toInt(lvl->attribute("w:ilvl"), 0)] = std::move(level);
                }
            } else if (node->name == "w:num") {
                const std::string_view* id = node->attribute("w:numId");
                const XmlNode* abstract = node->child("w:abstractNumId");
                // A later w:num with the same numId replaces the earlier mapping.
                if (id && abstract && val(*abstract))
                    numToAbstract_[std::string(*id)] = std::string(*val(*abstract));
            }
        }
    }
    if (relationships) {
        for (const XmlNode* node : relationships->children()) {
            if (node->name != "Relationship") continue;
            const std::string_view* id = node->attribute("Id");
            const std::string_view* type = node->attribute("Type");
            const std::string_view* target = node->attribute("Target");
            // Only relationships whose Type ends in the nine characters "hyperlink" are kept, such
            // as one ending in "/relationships/hyperlink"; images and other targets are skipped.
            if (id && type && target && type->size() >= 9 &&
                type->compare(type->size() - 9, 9, "hyperlink") == 0)
                links_[std::string(*id)] = std::string(*target);
        }
    }
}

std::vector<const DocxStyle*> DocxStyles::chain(std::string_view styleId) const {
    // A style met again ends the walk: basedOn loops occur in damaged files. Real chains are a
    // few styles long and are searched in place; a long one (a crafted file) gets a set, so the
    // walk stays linear.
    constexpr std::size_t kSearchedInPlace = 32;
    std::vector<const DocxStyle*> result;
    std::unordered_set<const DocxStyle*> seen;
    std::optional<std::string_view> id = styleId;
    // An id that names no style ends the walk, so a basedOn pointing at a missing style returns
    // the styles found up to that point.
    while (id) {
        const auto found = styles_.find(*id);
        if (found == styles_.end()) break;
        const DocxStyle* style = &found->second;
        if (result.size() < kSearchedInPlace) {
            if (std::find(result.begin(), result.end(), style) != result.end()) break;
        } else {
            // The set is filled once, with the 32 styles already collected, when the chain first
            // outgrows the in-place search; after that each step is a single insert.
            if (seen.empty()) seen.insert(result.begin(), result.end());
            if (!seen.insert(style).second) break;
        }
        result.push_back(style);
        id = found->second.basedOn ? std::optional<std::string_view>(*found->second.basedOn)
                                   : std::nullopt;
    }
    return result;
}

// Null when the instance maps to no abstract definition, that definition is absent, or it has no
// such level.
const DocxLevel* DocxStyles::level(std::string_view numId, int level) const {
    const auto abstract = numToAbstract_.find(numId);
    if (abstract == numToAbstract_.end()) return nullptr;
    const auto levels = abstract_.find(abstract->second);
    if (levels == abstract_.end()) return nullptr;
    const auto found = levels->second.find(level);
    return found == levels->second.end() ? nullptr : &found->second;
}

const std::string* DocxStyles::hyperlink(std::string_view relationshipId) const {
    const auto found = links_.find(relationshipId);
    return found == links_.end() ? nullptr : &found->second;
}

} // namespace pagora::import::text
