#pragma once
// The text stream ("Quill/QuillSub/CONTENTS"): the characters of every story, story lengths and
// ids, character and paragraph formatting, paragraph styles, fonts, colours and the positions of
// inline objects, fields and table cell ends, read into interchange stories. Never fails:
// damage gives partial text and report entries.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "import/pub/ImportBudget.h"
#include "import/pub/PubDocument.h"

namespace pagora::import::pub {

struct TextContext {
    // The colour of a scheme slot.
    std::function<std::optional<PubColorValue>(std::uint32_t slot)> resolveColor;
    // The object id of an inline object, or none.
    std::function<std::optional<std::string>(std::uint32_t objectId)> resolveInlineObject;
};

struct PubText {
    std::map<std::string, PubStory> stories;
    std::map<std::string, PubParagraphStyle> paragraphStyles;
    std::optional<std::string> defaultParagraphStyleId;
    std::vector<std::string> fonts;
};

PubText readPubText(Bytes stream, const TextContext& context, PubReport& report,
                    ImportBudget& budget);

// The language tag of a Windows language identifier: none for the neutral ids (which leave the
// language unset), "" for an unlisted one.
std::optional<std::string> languageTag(std::uint32_t lcid);

// A symbol font's Unicode character for a code 0x20–0xFF, or 0 when it has none. `font` is the
// normalised name ("wingdings", "wingdings 1", "wingdings 2", "wingdings 3", "webdings",
// "symbol"); any other name gives 0.
char32_t symbolToUnicode(const std::string& font, std::uint32_t code);

// The name lower-cased, trimmed and with runs of white space reduced to one space.
std::string normalizedFontName(const std::string& name);
bool isSymbolFont(const std::string& normalizedName);

} // namespace pagora::import::pub
