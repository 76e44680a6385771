#include "model/Styles.h"

#include <algorithm>
#include <memory>
#include <unordered_set>
#include <utility>

namespace pagora::model {

namespace {

// Walks `basedOn` links from `id`, stopping at a null or unknown id or at a style seen before, so
// a damaged file with cycles still resolves. The visited set keeps long chains linear.
template <class StylePtr>
std::vector<StylePtr> styleChain(const IdMap<StylePtr>& styles, std::optional<std::string> id) {
    std::vector<StylePtr> chain;
    std::unordered_set<std::string> visited;
    while (id) {
        const StylePtr* style = styles.find(*id);
        if (!style || !*style || !visited.insert(*id).second) break;
        chain.push_back(*style);
        id = (*style)->basedOn;
    }
    std::reverse(chain.begin(), chain.end());
    return chain;
}

// Replaces, in every story, each paragraph for which `rewrite` returns a new value. Stories and
// paragraphs that do not change keep their nodes.
template <class Rewrite> void rewriteParagraphs(Publication& publication, Rewrite rewrite) {
    std::vector<std::pair<std::string, StoryPtr>> changedStories;
    for (const auto& [storyId, story] : publication.stories) {
        if (!story) continue;
        std::vector<ParagraphPtr> paragraphs;
        bool changed = false;
        for (size_t i = 0; i < story->paragraphs.size(); ++i) {
            const ParagraphPtr& paragraph = story->paragraphs[i];
            std::optional<Paragraph> replacement;
            if (paragraph) replacement = rewrite(*paragraph);
            if (replacement && !changed) {
                paragraphs.reserve(story->paragraphs.size());
                for (size_t j = 0; j < i; ++j)
                    paragraphs.push_back(story->paragraphs[j]);
                changed = true;
            }
            if (replacement) {
                paragraphs.push_back(std::make_shared<const Paragraph>(std::move(*replacement)));
            } else if (changed) {
                paragraphs.push_back(paragraph);
            }
        }
        if (!changed) continue;
        auto copy = std::make_shared<Story>(*story);
        copy->paragraphs = ParagraphList(std::move(paragraphs));
        changedStories.emplace_back(storyId, std::move(copy));
    }
    for (auto& [storyId, story] : changedStories)
        publication.stories.put(storyId, std::move(story));
}

// The parent a style's dependants inherit when the style goes: its `basedOn`, except that a
// style based on itself has none.
std::optional<std::string> inheritedParent(const std::optional<std::string>& basedOn,
                                           std::string_view deletedId) {
    if (basedOn && *basedOn == deletedId) return std::nullopt;
    return basedOn;
}

// Whether the two values write as the same text, without writing them when that is clear: equal
// values write equally, and objects with different numbers of members write differently. Values
// that compare unequal can still write the same (a NaN writes as null), so the rest are written.
bool sameWrittenJson(const Json& a, const Json& b) {
    if (a == b) return true;
    if (a.is_object() && b.is_object() && a.size() != b.size()) return false;
    return writeJson(a) == writeJson(b);
}

} // namespace

std::vector<ParagraphStylePtr> paragraphStyleChain(const Publication& publication,
                                                   const std::optional<std::string>& styleId) {
    return styleChain(publication.paragraphStyles,
                      styleId ? styleId : std::optional(publication.defaultParagraphStyleId));
}

std::vector<CharacterStylePtr> characterStyleChain(const Publication& publication,
                                                   const std::optional<std::string>& styleId) {
    return styleChain(publication.characterStyles, styleId);
}

ParagraphAttributes resolveParagraph(const Publication& publication, const Paragraph& paragraph) {
    ParagraphAttributes attributes;
    for (const auto& style : paragraphStyleChain(publication, paragraph.styleId)) {
        applyParagraphProps(attributes, style->para);
    }
    applyParagraphProps(attributes, paragraph.props);
    return attributes;
}

CharacterAttributes resolveParagraphChar(const Publication& publication,
                                         const Paragraph& paragraph) {
    CharacterAttributes attributes;
    for (const auto& style : paragraphStyleChain(publication, paragraph.styleId)) {
        applyCharacterProps(attributes, style->chars);
    }
    if (attributes.lang.empty()) attributes.lang = publication.meta.lang;
    return attributes;
}

CharacterAttributes resolveRun(const Publication& publication, const Paragraph& paragraph,
                               const Run& run) {
    CharacterAttributes attributes = resolveParagraphChar(publication, paragraph);
    for (const auto& style : characterStyleChain(publication, run.styleId)) {
        applyCharacterProps(attributes, style->chars);
    }
    applyCharacterProps(attributes, run.props);
    if (attributes.lang.empty()) attributes.lang = publication.meta.lang;
    return attributes;
}

Json commonAttributes(const std::vector<Json>& records) {
    if (records.empty() || !records.front().is_object()) return Json::object();
    Json common = records.front();
    for (size_t i = 1; i < records.size() && !common.empty(); ++i) {
        const Json& record = records[i];
        Json kept = Json::object();
        if (record.is_object()) {
            for (auto it = common.begin(); it != common.end(); ++it) {
                auto other = record.find(it.key());
                if (other != record.end() && sameWrittenJson(*other, it.value())) {
                    kept[it.key()] = it.value();
                }
            }
        }
        common = std::move(kept);
    }
    return common;
}

bool mergeEqualRuns(std::vector<Run>& runs) {
    if (runs.size() < 2) return false;
    auto mergeable = [](const Run& a, const Run& b) {
        return !a.field && !b.field && a.styleId == b.styleId && a.link == b.link &&
               a.extra == b.extra &&
               sameWrittenJson(a.props, b.props);
    };
    std::vector<Run> merged;
    merged.reserve(runs.size());
    for (auto& run : runs) {
        if (!merged.empty() && mergeable(merged.back(), run)) {
            merged.back().text += run.text;
        } else {
            merged.push_back(std::move(run));
        }
    }
    bool changed = merged.size() != runs.size();
    runs = std::move(merged);
    return changed;
}

void putParagraphStyle(Publication& publication, const ParagraphStyle& style) {
    const ParagraphStylePtr* stored = publication.paragraphStyles.find(style.id);
    if (stored && *stored && **stored == style) return;
    publication.paragraphStyles.put(style.id, std::make_shared<const ParagraphStyle>(style));
}

void putCharacterStyle(Publication& publication, const CharacterStyle& style) {
    const CharacterStylePtr* stored = publication.characterStyles.find(style.id);
    if (stored && *stored && **stored == style) return;
    publication.characterStyles.put(style.id, std::make_shared<const CharacterStyle>(style));
}

// Deleting a paragraph style:
// 1. Ignore unknown ids and the default paragraph style.
// 2. The replacement for its paragraphs is its parent when that exists, else the default style;
//    a dangling parent would leave the paragraphs on a style that is not there.
// 3. Re-base its children onto its parent and clear `nextStyleId`s that name it.
// 4. Move its paragraphs to the replacement, then remove the style.
void deleteParagraphStyle(Publication& publication, std::string_view id) {
    const ParagraphStylePtr* found = publication.paragraphStyles.find(id);
    if (!found || !*found || id == publication.defaultParagraphStyleId) return;
    const std::string deletedId(id);
    const std::optional<std::string> parent = inheritedParent((*found)->basedOn, id);
    const std::string replacement = parent && publication.paragraphStyles.contains(*parent)
                                        ? *parent
                                        : publication.defaultParagraphStyleId;

    std::vector<ParagraphStyle> changedStyles;
    for (const auto& [styleId, style] : publication.paragraphStyles) {
        if (!style || styleId == deletedId) continue;
        bool rebase = style->basedOn == deletedId;
        bool clearNext = style->nextStyleId == deletedId;
        if (!rebase && !clearNext) continue;
        ParagraphStyle copy = *style;
        if (rebase) copy.basedOn = inheritedParent(parent, styleId);
        if (clearNext) copy.nextStyleId.reset();
        changedStyles.push_back(std::move(copy));
    }
    for (const auto& style : changedStyles)
        putParagraphStyle(publication, style);

    rewriteParagraphs(publication, [&](const Paragraph& paragraph) -> std::optional<Paragraph> {
        if (paragraph.styleId != deletedId) return std::nullopt;
        Paragraph copy = paragraph;
        copy.styleId = replacement;
        return copy;
    });
    publication.paragraphStyles.erase(deletedId);
}

// Deleting a character style: re-base its children and move its runs onto its parent (possibly
// none), merge runs that became equal neighbours, then remove the style.
void deleteCharacterStyle(Publication& publication, std::string_view id) {
    const CharacterStylePtr* found = publication.characterStyles.find(id);
    if (!found || !*found) return;
    const std::string deletedId(id);
    const std::optional<std::string> parent = inheritedParent((*found)->basedOn, id);

    std::vector<CharacterStyle> changedStyles;
    for (const auto& [styleId, style] : publication.characterStyles) {
        if (!style || styleId == deletedId || style->basedOn != deletedId) continue;
        CharacterStyle copy = *style;
        copy.basedOn = inheritedParent(parent, styleId);
        changedStyles.push_back(std::move(copy));
    }
    for (const auto& style : changedStyles)
        putCharacterStyle(publication, style);

    rewriteParagraphs(publication, [&](const Paragraph& paragraph) -> std::optional<Paragraph> {
        bool uses = std::any_of(paragraph.runs.begin(), paragraph.runs.end(),
                                [&](const Run& run) { return run.styleId == deletedId; });
        if (!uses) return std::nullopt;
        Paragraph copy = paragraph;
        for (auto& run : copy.runs) {
            if (run.styleId == deletedId) run.styleId = parent;
        }
        mergeEqualRuns(copy.runs);
        return copy;
    });
    publication.characterStyles.erase(deletedId);
}

namespace {

// Walks up from the parent through `basedOn`; meeting the style means the parent descends from it.
template <class Map>
bool canBeBasedOn(const Map& styles, std::string_view styleId, std::string_view parentId) {
    std::string_view current = parentId;
    for (std::size_t steps = 0; steps <= styles.size(); ++steps) {
        if (current == styleId) return false;
        const auto* style = styles.find(current);
        if (!style || !(*style)->basedOn) return true;
        current = *(*style)->basedOn;
    }
    return true; // a cycle above the parent that does not pass through the style
}

} // namespace

bool paragraphStyleCanBeBasedOn(const Publication& publication, std::string_view styleId,
                                std::string_view parentId) {
    return canBeBasedOn(publication.paragraphStyles, styleId, parentId);
}

bool characterStyleCanBeBasedOn(const Publication& publication, std::string_view styleId,
                                std::string_view parentId) {
    return canBeBasedOn(publication.characterStyles, styleId, parentId);
}

} // namespace pagora::model
