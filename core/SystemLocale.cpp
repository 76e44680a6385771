/*
 * Reads the first set, non-empty locale variable in the C library's order and reduces its POSIX
 * name to a language tag, which goes to systemLocaleOr with an empty tag when no variable gives
 * one.
 */
#include "core/SystemLocale.h"

#include <cstdlib>

#include "core/Bootstrap.h"

namespace pagora::core {

std::string localeTagFromPosix(std::string_view name) {
    // language[_territory][.codeset][@modifier]: the codeset and modifier say nothing about the
    // language's conventions that a publication takes.
    name = name.substr(0, name.find_first_of(".@"));
    // The check follows the trim, so "C.UTF-8" and "POSIX@x" give an empty tag too.
    if (name.empty() || name == "C" || name == "POSIX") return {};
    std::string tag;
    for (const char c : name) {
        const bool letterOrDigit =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!letterOrDigit && c != '_' && c != '-') return {};
        tag += c == '_' ? '-' : c;
    }
    return tag;
}

std::string systemLocaleTag() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        // A set variable naming no language, such as "C", still ends the search, so later
        // variables are never read.
        if (value && *value) return systemLocaleOr(localeTagFromPosix(value));
    }
    return systemLocaleOr({});
}

} // namespace pagora::core
