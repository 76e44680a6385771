#pragma once
// Fonts installed on the computer, loaded into the font registry only when a publication asks for
// their family (loading every installed font at start would take seconds and much memory).

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/Editor.h"
#include "core/Notifications.h"
#include "core/Platform.h"
#include "core/UiState.h"
#include "text/HbFontRegistry.h"

namespace pagora::core {

// The installed families the registry did not already know, for the font pickers.
struct InstalledFamilies {
    std::vector<std::string> system;
};

// The substitutions of the publication shown last, for the font pickers and the import report.
struct SubstitutionState {
    std::string docId;
    std::vector<text::FamilySubstitution> substitutions;
};

// "Fonts substituted: {list}" stays longer than other warnings: it explains changed line breaks.
inline constexpr Milliseconds kSubstitutionToastDuration{7000};

class InstalledFonts {
public:
    InstalledFonts(Platform& platform, text::HbFontRegistry& registry)
        : platform_(platform), registry_(registry) {}
    InstalledFonts(const InstalledFonts&) = delete;
    InstalledFonts& operator=(const InstalledFonts&) = delete;

    // Asks the platform for the installed faces and keeps them; publishes the families the
    // registry does not know, without duplicates, in the collation order of `locale`. A failure
    // is logged as "[pagora] could not list system fonts". The listing may finish later.
    void listInstalledFonts(const std::string& locale = "en");
    // Runs `task` once no listing is running: at once when none was started or it has finished,
    // else right after the listing's result arrived. Opening files handed over at start waits
    // here, since which installed families exist decides what their text is set in.
    void afterListing(std::function<void()> task);
    bool isListing() const { return listing_; }

    // Loads every listed file of the family not loaded before, registered as installed fonts.
    // Nothing when the registry knows the family. A file that fails is logged as
    // "[pagora] failed to load system font {path}" and skipped. Returns whether anything loaded.
    bool ensureInstalledFamily(const std::string& family);
    // For a family the registry still lacks: walks its substitute families in order; a known
    // one ends the walk, the first installed one is loaded. Returns whether anything loaded.
    bool ensureSubstitute(const std::string& family);

    // After an open or import: loads the installed families (then substitutes) the
    // publication's styles and runs name; when anything loaded, calls `fontsChanged` (which clears
    // layout caches and invalidates the editor's layout). Then publishes the publication's
    // substitutions and, when any affects a character, warns "Fonts substituted: {list}".
    void ensurePublicationFonts(Editor& editor, Notifier& notifier,
                                const std::function<void()>& fontsChanged);

    Store<InstalledFamilies>& families() { return families_; }
    Store<SubstitutionState>& substitutions() { return substitutions_; }
    const std::vector<InstalledFont>& listed() const { return listed_; }

private:
    Platform& platform_;
    text::HbFontRegistry& registry_;
    std::vector<InstalledFont> listed_;
    std::set<std::string> loadedPaths_;
    bool listing_ = false;
    std::vector<std::function<void()>> waiting_;
    Store<InstalledFamilies> families_;
    Store<SubstitutionState> substitutions_;
};

// Every family a publication names: in paragraph styles, character styles and the resolved
// character attributes of every run; in first-seen order.
std::vector<std::string> publicationFamilies(const model::Publication& publication);

// "A → B, C → D": requested and substitute family of every substitution that affects text.
std::string substitutionList(const std::vector<text::FamilySubstitution>& substitutions);

} // namespace pagora::core
