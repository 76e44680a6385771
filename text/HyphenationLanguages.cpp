#include "text/HyphenationLanguages.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace pagora::text {

namespace {

// Key -> pattern set name (data/hyphenation/<set>.hyp), sorted by key for binary search.
constexpr std::pair<std::string_view, std::string_view> SETS[] = {
    {"af", "af"},         {"bg", "bg"},       {"bn", "bn"},
    {"ca", "ca"},         {"cs", "cs"},       {"cy", "cy"},
    {"da", "da"},         {"de", "de-1996"},  {"de-ch", "de-ch-1901"},
    {"el", "el-monoton"}, {"en-gb", "en-gb"}, {"en-us", "en-us"},
    {"es", "es"},         {"et", "et"},       {"eu", "eu"},
    {"fi", "fi"},         {"fr", "fr"},       {"ga", "ga"},
    {"gl", "gl"},         {"gu", "gu"},       {"hi", "hi"},
    {"hr", "hr"},         {"hu", "hu"},       {"hy", "hy"},
    {"id", "id"},         {"is", "is"},       {"it", "it"},
    {"ka", "ka"},         {"kn", "kn"},       {"la", "la"},
    {"lt", "lt"},         {"lv", "lv"},       {"mk", "mk"},
    {"ml", "ml"},         {"mr", "mr"},       {"nb", "nb"},
    {"nl", "nl"},         {"nn", "nn"},       {"oc", "oc"},
    {"or", "or"},         {"pa", "pa"},       {"pl", "pl"},
    {"pt", "pt"},         {"ro", "ro"},       {"ru", "ru"},
    {"sk", "sk"},         {"sl", "sl"},       {"sq", "sq"},
    {"sr", "sr-cyrl"},    {"sv", "sv"},       {"ta", "ta"},
    {"te", "te"},         {"tr", "tr"},       {"uk", "uk"},
};

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

std::optional<std::string_view> patternSetForKey(std::string_view key) {
    auto found =
        std::lower_bound(std::begin(SETS), std::end(SETS), key,
                         [](const auto& entry, std::string_view k) { return entry.first < k; });
    if (found == std::end(SETS) || found->first != key) return std::nullopt;
    return found->second;
}

std::vector<std::string_view> hyphenationKeys() {
    std::vector<std::string_view> keys;
    for (const auto& entry : SETS)
        keys.push_back(entry.first);
    return keys;
}

std::optional<std::string> hyphenationKey(std::string_view tag) {
    // 1. Lower-case the tag and split it into subtags at "-" or "_".
    // 2. The primary subtag picks the language; en and de look at the other subtags for a region
    //    (en: gb, au, nz, ie, za, in -> British; de: ch -> Swiss), no -> nb, sh and bs -> hr.
    // 3. Any other primary subtag is its own key when a pattern set exists for it.
    std::vector<std::string> subtags(1);
    for (char c : tag) {
        if (c == '-' || c == '_')
            subtags.emplace_back();
        else
            subtags.back().push_back(lower(c));
    }
    const std::string& primary = subtags.front();
    auto hasSubtag = [&](std::initializer_list<std::string_view> wanted) {
        for (std::size_t i = 1; i < subtags.size(); ++i) {
            for (std::string_view w : wanted) {
                if (subtags[i] == w) return true;
            }
        }
        return false;
    };
    if (primary == "en")
        return std::string(hasSubtag({"gb", "au", "nz", "ie", "za", "in"}) ? "en-gb" : "en-us");
    if (primary == "de") return std::string(hasSubtag({"ch"}) ? "de-ch" : "de");
    if (primary == "no") return std::string("nb");
    if (primary == "sh" || primary == "bs") return std::string("hr");
    if (primary.empty() || primary.find('-') != std::string::npos || !patternSetForKey(primary))
        return std::nullopt;
    // Keys with a region (en-gb, de-ch) are reached only through their language above.
    return primary;
}

} // namespace pagora::text
