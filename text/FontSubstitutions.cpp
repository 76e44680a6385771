// Substitution decisions for unregistered families and the per-publication substitution report.
#include <algorithm>
#include <memory>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "model/Publication.h"
#include "model/Styles.h"
#include "text/HbFontRegistry.h"

namespace pagora::text {

// Maps each reason to the lowercase name used in the substitution report.
const char* substitutionReasonName(SubstitutionReason reason) {
    switch (reason) {
    case SubstitutionReason::Equivalent:
        return "equivalent";
    case SubstitutionReason::Generic:
        return "generic";
    case SubstitutionReason::Default:
        return "default";
    }
    // Reached only when `reason` holds a value outside the three enumerators; such a value is
    // reported as "default".
    return "default";
}

// Returns nothing for a registered family. Otherwise it tries, in order, the office row's listed
// substitutes, the bundled family for the family's generic class, and finally `defaultFamily`,
// which is returned without asking `isRegistered`.
std::optional<FamilySubstitution>
decideSubstitution(std::string_view family,
                   const std::function<bool(std::string_view)>& isRegistered,
                   std::string_view defaultFamily) {
    if (isRegistered(family)) return std::nullopt;
    FamilySubstitution result;
    result.requested = std::string(family);
    result.generic = classifyFamily(family);
    // Records whether the requested family has known line metrics, whichever branch below picks
    // the substitute.
    result.originalMetrics = knownLineMetrics(family).has_value();
    if (const OfficeFont* row = findOfficeFont(family)) {
        const std::string key = normalizeFamily(family);
        for (std::string_view substitute : row->substitutes) {
            // A substitute whose normalized name equals the requested one would map the family
            // onto itself, so it is skipped like an unregistered one.
            if (normalizeFamily(substitute) == key || !isRegistered(substitute)) continue;
            result.family = std::string(substitute);
            result.reason = SubstitutionReason::Equivalent;
            return result;
        }
    }
    if (const std::string_view builtIn = genericBundledFamily(result.generic);
        isRegistered(builtIn)) {
        result.family = std::string(builtIn);
        result.reason = SubstitutionReason::Generic;
        return result;
    }
    result.family = std::string(defaultFamily);
    result.reason = SubstitutionReason::Default;
    return result;
}

std::vector<FamilySubstitution> fontSubstitutions(const model::Publication& publication,
                                                  const HbFontRegistry& registry) {
    // 1. Count the characters set in each resolved family; a paragraph without text counts its
    //    base family with no characters, so an unavailable family is still reported.
    std::vector<std::pair<std::string, int>> counts; // first-seen order
    // A linear search keeps first-seen order, at the cost of a pass over all families already seen
    // for every call.
    auto add = [&](const std::string& family, int chars) {
        const auto it = std::find_if(counts.begin(), counts.end(),
                                     [&](const auto& entry) { return entry.first == family; });
        if (it == counts.end())
            counts.emplace_back(family, chars);
        else
            it->second += chars;
    };
    for (const auto& [id, story] : publication.stories) {
        if (!story) continue;
        for (std::size_t p = 0; p < story->paragraphs.size(); ++p) {
            const model::Paragraph& paragraph = *story->paragraphs[p];
            const bool hasText =
                std::any_of(paragraph.runs.begin(), paragraph.runs.end(),
                            [](const model::Run& run) { return !run.text.empty(); });
            if (!hasText) add(model::resolveParagraphChar(publication, paragraph).fontFamily, 0);
            for (const model::Run& run : paragraph.runs)
                add(model::resolveRun(publication, paragraph, run).fontFamily,
                    static_cast<int>(run.text.size()));
        }
    }
    // 2. Ask the registry for each family's substitution.
    std::vector<FamilySubstitution> result;
    for (const auto& [family, chars] : counts) {
        // The registry answers only for families it does not have, so registered families drop out
        // here and the report lists just the unavailable ones.
        if (family.empty()) continue;
        if (auto substitution = registry.substitution(family)) {
            substitution->chars = chars;
            result.push_back(std::move(*substitution));
        }
    }
    // 3. Most characters first, then the requested names in collation order.
    UErrorCode status = U_ZERO_ERROR;
    // The root-locale collator gives a language-neutral order; if it cannot be created, the
    // comparator falls back to byte order.
    std::unique_ptr<icu::Collator> collator(
        icu::Collator::createInstance(icu::Locale::getRoot(), status));
    // A stable sort keeps first-seen order among equal keys. For example, counts {Calibri 0, Arial
    // 120, Cambria 0} sort as Arial, Calibri, Cambria.
    std::stable_sort(result.begin(), result.end(), [&](const auto& a, const auto& b) {
        if (a.chars != b.chars) return a.chars > b.chars;
        if (!collator || U_FAILURE(status)) return a.requested < b.requested;
        UErrorCode compareStatus = U_ZERO_ERROR;
        return collator->compareUTF8(a.requested, b.requested, compareStatus) == UCOL_LESS;
    });
    return result;
}

} // namespace pagora::text
