/*
 * Picks the ordered list of family names to try for a code point the chosen face cannot draw. ICU
 * gives the code point's script code and whether it has emoji presentation. The script code picks
 * a row of a fixed table, except for Han, whose order depends on the language's primary subtag and
 * on whether it asks for traditional characters. fallbackLanguageKey keeps exactly the parts of
 * the language that hanFamilies reads, so callers can cache one answer per key.
 */
#include "text/FallbackFamilies.h"

#include <algorithm>
#include <map>
#include <unicode/uchar.h>
#include <unicode/uscript.h>

namespace pagora::text {

namespace {

// Lower-cases ASCII letters only; every other byte, UTF-8 included, passes through, so the result
// can be searched for lower-case literal markers.
std::string lowered(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; });
    return out;
}

// "zh-Hant-TW" gives "zh" and "JA_jp" gives "ja". With no separator, find returns npos and substr
// keeps the whole tag; an empty tag gives "".
std::string primarySubtag(std::string_view language) {
    const std::string tag = lowered(language);
    const std::size_t end = tag.find_first_of("-_");
    return tag.substr(0, end);
}

// Built once on the first call. Scripts without a row, "Zzzz" among them, get no families from it.
const std::map<std::string, std::vector<std::string>, std::less<>>& scriptTable() {
    static const std::map<std::string, std::vector<std::string>, std::less<>> table{
        {"Arab", {"Noto Sans Arabic", "Noto Naskh Arabic"}},
        {"Hebr", {"Noto Sans Hebrew", "Noto Serif Hebrew"}},
        {"Deva", {"Noto Sans Devanagari", "Noto Serif Devanagari"}},
        {"Thai", {"Noto Sans Thai", "Noto Serif Thai"}},
        {"Hang", {"Noto Sans KR", "Noto Sans CJK KR"}},
        {"Hira", {"Noto Sans JP", "Noto Sans CJK JP"}},
        {"Kana", {"Noto Sans JP", "Noto Sans CJK JP"}},
        {"Bopo", {"Noto Sans TC", "Noto Sans SC"}},
        {"Latn", {"Noto Sans"}},
        {"Grek", {"Noto Sans"}},
        {"Cyrl", {"Noto Sans"}},
        {"Zyyy", {"Noto Sans", "Noto Sans Symbols", "Noto Sans Symbols 2", "Noto Sans Math"}},
    };
    return table;
}

// Three groups joined with the language's own group first: "ja" gives JP, SC, KR; "ko" gives KR,
// SC, JP; traditional "zh" gives TC/HK, SC, JP; any other tag, an empty one included, gives SC,
// JP, KR.
std::vector<std::string> hanFamilies(std::string_view language) {
    const std::vector<std::string> jp{"Noto Sans JP", "Noto Sans CJK JP"};
    const std::vector<std::string> kr{"Noto Sans KR", "Noto Sans CJK KR"};
    const std::vector<std::string> sc{"Noto Sans SC", "Noto Sans CJK SC"};
    std::vector<std::vector<std::string>> groups;
    const std::string primary = primarySubtag(language);
    if (primary == "ja")
        groups = {jp, sc, kr};
    else if (primary == "ko")
        groups = {kr, sc, jp};
    else if (primary == "zh" && isTraditionalChinese(language))
        groups = {{"Noto Sans TC", "Noto Sans HK", "Noto Sans CJK TC"}, sc, jp};
    else
        groups = {sc, jp, kr};
    std::vector<std::string> result;
    for (const auto& group : groups)
        result.insert(result.end(), group.begin(), group.end());
    return result;
}

} // namespace

std::string scriptCodeOf(char32_t codePoint) {
    UErrorCode status = U_ZERO_ERROR;
    const UScriptCode script = uscript_getScript(static_cast<UChar32>(codePoint), &status);
    // Any failure, or a script with no short name, becomes "Zzzz", so callers always get a code to
    // compare.
    if (U_FAILURE(status)) return "Zzzz";
    const char* name = uscript_getShortName(script);
    return name ? name : "Zzzz";
}

bool isTraditionalChinese(std::string_view language) {
    const std::string tag = lowered(language);
    // Plain substring search over the whole tag: "zh-Hant" matches through "hant" and "zh-TW"
    // through "-tw". The primary subtag is not checked here; hanFamilies checks "zh" first.
    for (const char* marker : {"hant", "-tw", "-hk", "-mo"})
        if (tag.find(marker) != std::string::npos) return true;
    return false;
}

std::vector<std::string> fallbackFamilies(char32_t codePoint, std::string_view language) {
    const std::string script = scriptCodeOf(codePoint);
    // Han returns before the emoji test, so a Han code point never gets Noto Emoji.
    if (script == "Hani") return hanFamilies(language);
    std::vector<std::string> result;
    if (u_hasBinaryProperty(static_cast<UChar32>(codePoint), UCHAR_EMOJI_PRESENTATION))
        result.emplace_back("Noto Emoji");
    const auto& table = scriptTable();
    if (auto it = table.find(script); it != table.end())
        result.insert(result.end(), it->second.begin(), it->second.end());
    return result;
}

// For example "ja-JP" gives "ja" and "zh-Hant" gives "zht"; a non-Han code point gives "" for
// every language.
std::string fallbackLanguageKey(char32_t codePoint, std::string_view language) {
    if (scriptCodeOf(codePoint) != "Hani") return {};
    // The key uses the same test as the Han order, so two tags share a cached answer only when
    // they share the order.
    return primarySubtag(language) + (isTraditionalChinese(language) ? "t" : "");
}

} // namespace pagora::text
