#include "ui/PublicationStatistics.h"

#include <string>

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include "model/Story.h"

namespace pagora::ui {

namespace {

// Letters and digits make words; a combining mark continues one, so that words of scripts that
// write vowels as marks (Devanagari, Thai) are not cut apart.
bool startsWord(UChar32 c) {
    return u_isalpha(c) || u_isdigit(c);
}
bool continuesWord(UChar32 c) {
    return startsWord(c) || (U_GET_GC_MASK(c) & U_GC_M_MASK) != 0;
}

} // namespace

PublicationStatistics publicationStatistics(const model::Publication& publication) {
    PublicationStatistics out;
    out.pages = publication.pages.size();
    out.assets = publication.assets.size();
    std::u16string text;
    bool first = true;
    for (const auto& [id, story] : publication.stories) {
        if (!story) continue;
        if (!first) text += u' ';
        first = false;
        text += model::storyText(*story);
    }
    out.characters = text.size();
    bool inWord = false;
    for (std::size_t i = 0; i < text.size();) {
        UChar32 c = 0;
        U16_NEXT(text.data(), i, text.size(), c);
        const bool word = inWord ? continuesWord(c) : startsWord(c);
        if (word && !inWord) ++out.words;
        inWord = word;
    }
    return out;
}

} // namespace pagora::ui
