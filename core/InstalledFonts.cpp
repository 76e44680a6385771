/*
 * Keeps the platform's list of installed font faces and loads their files into the font registry
 * only on demand. listInstalledFonts fills listed_ through a callback the platform may call later,
 * publishes the families the registry lacks in locale order, then runs the tasks queued by
 * afterListing; the listing_ flag ties these together. ensurePublicationFonts gathers the families
 * a publication names, loads installed ones, then substitutes for any still missing, and finally
 * publishes and announces the remaining substitutions. The ensure methods only see what listed_
 * holds, so before a listing has succeeded they load nothing.
 */
#include "core/InstalledFonts.h"

#include <algorithm>
#include <memory>

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "core/Log.h"
#include "model/Styles.h"
#include "text/OfficeFontTable.h"

namespace pagora::core {

namespace {

// Sorts names the way the user's language orders them; plain byte order when ICU has no
// collator for the locale.
void sortForLocale(std::vector<std::string>& names, const std::string& locale) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(
        icu::Collator::createInstance(icu::Locale::forLanguageTag(locale, status), status));
    if (U_FAILURE(status) || !collator) {
        std::sort(names.begin(), names.end());
        return;
    }
    // stable_sort keeps names that the collator ranks equal in the order they were first listed.
    std::stable_sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
        UErrorCode compareStatus = U_ZERO_ERROR;
        return collator->compareUTF8(a, b, compareStatus) == UCOL_LESS;
    });
}

// Takes a non-empty string "fontFamily" from the attributes; the linear search keeps each name
// once, in first-seen order.
void addFamily(std::vector<std::string>& families, const model::Json& props) {
    if (!props.is_object()) return;
    auto it = props.find("fontFamily");
    if (it == props.end() || !it->is_string()) return;
    const std::string family = it->get<std::string>();
    if (!family.empty() && std::find(families.begin(), families.end(), family) == families.end()) {
        families.push_back(family);
    }
}

} // namespace

void InstalledFonts::listInstalledFonts(const std::string& locale) {
    // A second call while a listing runs is ignored, including its locale.
    if (listing_) return;
    listing_ = true;
    // The callback captures the locale by value and `this`, so it may run after this method
    // returns but the object must outlive the listing.
    auto finish = [this, locale](FontListing listing) {
        if (listing.error) {
            logLine("[pagora] could not list system fonts: " + *listing.error);
        } else {
            // On failure listed_ keeps whatever an earlier listing left.
            listed_ = std::move(listing.fonts);
            std::vector<std::string> names;
            for (const InstalledFont& font : listed_) {
                if (font.family.empty() || registry_.hasFamily(font.family)) continue;
                if (std::find(names.begin(), names.end(), font.family) == names.end()) {
                    names.push_back(font.family);
                }
            }
            sortForLocale(names, locale);
            families_.set([&](InstalledFamilies& state) { state.system = std::move(names); });
        }
        // listing_ is cleared before the queued tasks run, so a task that calls afterListing runs
        // at once; exchange empties waiting_ so each task runs only once.
        listing_ = false;
        auto waiting = std::exchange(waiting_, {});
        for (auto& task : waiting)
            task();
    };
    try {
        // A synchronous throw is turned into a failed listing, so listing_ is still reset and the
        // waiting tasks still run.
        platform_.listSystemFonts(finish);
    } catch (const std::exception& error) {
        finish(FontListing{{}, std::string(error.what())});
    }
}

void InstalledFonts::afterListing(std::function<void()> task) {
    if (listing_) {
        waiting_.push_back(std::move(task));
    } else {
        task();
    }
}

bool InstalledFonts::ensureInstalledFamily(const std::string& family) {
    // A registered family loads nothing more, even when other listed files of it exist.
    if (registry_.hasFamily(family)) return false;
    const std::string wanted = text::normalizeFamily(family);
    bool loaded = false;
    for (const InstalledFont& font : listed_) {
        // Every listed file of the family is tried, not only the first; both names go through
        // text::normalizeFamily before comparing.
        if (text::normalizeFamily(font.family) != wanted || loadedPaths_.contains(font.path)) {
            continue;
        }
        // Remembered before trying, so a broken file is not read again for every publication.
        loadedPaths_.insert(font.path);
        try {
            const Bytes bytes = platform_.loadSystemFont(font.path);
            registry_.registerFont(bytes, text::FaceSource::System);
            loaded = true;
        } catch (const std::exception&) {
            logLine("[pagora] failed to load system font " + font.path);
        }
    }
    // True when at least one file registered, even if others failed.
    return loaded;
}

bool InstalledFonts::ensureSubstitute(const std::string& family) {
    if (registry_.hasFamily(family)) return false;
    // Substitutes neither registered nor listed are skipped; the first listed one decides the
    // result, which is false when all its files failed or were tried before.
    for (const std::string& substitute : text::substituteFamilies(family)) {
        if (registry_.hasFamily(substitute)) return false;
        const std::string wanted = text::normalizeFamily(substitute);
        const bool installed =
            std::any_of(listed_.begin(), listed_.end(), [&](const InstalledFont& font) {
                return text::normalizeFamily(font.family) == wanted;
            });
        if (installed) return ensureInstalledFamily(substitute);
    }
    return false;
}

void InstalledFonts::ensurePublicationFonts(Editor& editor, Notifier& notifier,
                                            const std::function<void()>& fontsChanged) {
    const model::PublicationPtr publication = editor.publication();
    const std::vector<std::string> families = publicationFamilies(*publication);
    bool loaded = false;
    for (const std::string& family : families)
        loaded = ensureInstalledFamily(family) || loaded;
    // Substitutes come after all installed families, so a family just loaded is not substituted.
    for (const std::string& family : families)
        loaded = ensureSubstitute(family) || loaded;
    if (loaded && fontsChanged) fontsChanged();

    std::vector<text::FamilySubstitution> found;
    // With no faces registered the published list is empty.
    if (registry_.hasFaces()) found = text::fontSubstitutions(*publication, registry_);
    // Replaces the state wholesale, so an earlier publication's substitutions are dropped.
    substitutions_.set([&](SubstitutionState& state) {
        state.docId = publication->id;
        state.substitutions = found;
    });
    const std::string list = substitutionList(found);
    if (!list.empty()) {
        notifier.notify("Fonts substituted: " + list, ToastKind::Warning,
                        kSubstitutionToastDuration);
    }
}

std::vector<std::string> publicationFamilies(const model::Publication& publication) {
    std::vector<std::string> families;
    for (const auto& [id, style] : publication.paragraphStyles)
        addFamily(families, style->chars);
    for (const auto& [id, style] : publication.characterStyles)
        addFamily(families, style->chars);
    for (const auto& [id, story] : publication.stories) {
        for (const auto& paragraph : story->paragraphs) {
            for (const model::Run& run : paragraph->runs) {
                // Runs are resolved, so a family inherited from styles counts the same as one set
                // on the run.
                const std::string family =
                    model::resolveRun(publication, *paragraph, run).fontFamily;
                if (!family.empty() &&
                    std::find(families.begin(), families.end(), family) == families.end()) {
                    families.push_back(family);
                }
            }
        }
    }
    return families;
}

std::string substitutionList(const std::vector<text::FamilySubstitution>& substitutions) {
    std::string list;
    for (const text::FamilySubstitution& substitution : substitutions) {
        // Substitutions that affect no character are left out: with chars 5 and 0 only the first
        // appears, as "A → B".
        if (substitution.chars <= 0) continue;
        if (!list.empty()) list += ", ";
        list += substitution.requested + " → " + substitution.family;
    }
    return list;
}

} // namespace pagora::core
