#pragma once
// Style resolution (built-in defaults, then style chains, then overrides) and the operations that
// add, replace and delete paragraph and character styles.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/Attributes.h"
#include "model/Json.h"
#include "model/Publication.h"
#include "model/Story.h"
#include "model/Style.h"

namespace pagora::model {

// The paragraph style named by `styleId` and its ancestors through `basedOn`, root first. A null
// id starts at the publication's default paragraph style. The chain ends at a null or unknown
// `basedOn` or at a style already in the chain (a cycle).
std::vector<ParagraphStylePtr> paragraphStyleChain(const Publication& publication,
                                                   const std::optional<std::string>& styleId);

// The character style named by `styleId` and its ancestors, root first; empty for a null id.
// Unknown parents and cycles end the chain as for paragraph styles.
std::vector<CharacterStylePtr> characterStyleChain(const Publication& publication,
                                                   const std::optional<std::string>& styleId);

// The complete paragraph attributes: built-in defaults, each `para` of the paragraph's style
// chain (root first), then the paragraph's own props.
ParagraphAttributes resolveParagraph(const Publication& publication, const Paragraph& paragraph);

// The character attributes of the paragraph before any run formatting: built-in defaults and each
// `char` of its style chain. An empty `lang` becomes the publication's language.
CharacterAttributes resolveParagraphChar(const Publication& publication,
                                         const Paragraph& paragraph);

// The complete character attributes of a run: the paragraph's character base, each `char` of the
// run's character style chain, then the run's props. An empty `lang` becomes the publication's
// language.
CharacterAttributes resolveRun(const Publication& publication, const Paragraph& paragraph,
                               const Run& run);

// The members on which every record agrees, in the order of the first record; values are
// compared by their serialised JSON text. A member missing from a record counts as different, so
// a missing member in the result means "mixed". Empty input, or a first record that is not an
// object, gives an empty object.
Json commonAttributes(const std::vector<Json>& records);

// Merges each run into its predecessor when both have the same style, the same serialised props,
// the same link and the same unknown members, and neither is a field run. Returns whether any run
// was merged.
bool mergeEqualRuns(std::vector<Run>& runs);

// Whether a style may be based on `parentId`: never on itself, nor on a style that descends from
// it, since that would make its chain a cycle. Unknown parents are allowed (they end the chain).
bool paragraphStyleCanBeBasedOn(const Publication& publication, std::string_view styleId,
                                std::string_view parentId);
bool characterStyleCanBeBasedOn(const Publication& publication, std::string_view styleId,
                                std::string_view parentId);
// Adds the style, or replaces the style with the same id in its place. A style equal to the
// stored one leaves the stored node untouched.
void putParagraphStyle(Publication& publication, const ParagraphStyle& style);
void putCharacterStyle(Publication& publication, const CharacterStyle& style);

// Deletes a paragraph style. Nothing happens for an unknown id or the default paragraph style.
// Styles based on it take its parent, `nextStyleId`s naming it become null, and paragraphs using
// it move to its parent, or to the default style when it has no existing parent.
void deleteParagraphStyle(Publication& publication, std::string_view id);

// Deletes a character style; nothing happens for an unknown id. Styles based on it and runs using
// it take its parent (possibly none).
void deleteCharacterStyle(Publication& publication, std::string_view id);

} // namespace pagora::model
