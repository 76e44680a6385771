/*
 * Adds findings to an import report once the publication has been laid out. It adds one
 * approximate entry for each substituted font family that sets characters, and one overset-text
 * entry that counts the overflowing stories and lists the pages of their last boxes. Both public
 * functions share the substitution step. They re-sort the report only when something was appended,
 * so an unchanged report keeps its order.
 */
#include "core/PostImport.h"

#include <algorithm>
#include <set>

namespace pagora::core {

namespace {

// The search goes depth-first through groups, so a frame nested at any depth counts as being on
// the page that holds its outermost group.
bool holdsItem(const model::ItemList& items, const std::string& id) {
    for (const model::ItemPtr& item : items) {
        if (item->id == id) return true;
        if (const auto* group = item->as<model::GroupData>();
            group && holdsItem(group->children, id))
            return true;
    }
    return false;
}

// Adds the substitution entries; true when it added any.
bool addSubstitutions(import::ImportReport& report, const model::Publication& publication,
                      const text::HbFontRegistry& registry) {
    bool added = false;
    if (registry.hasFaces()) {
        for (const text::FamilySubstitution& s : text::fontSubstitutions(publication, registry)) {
            // A substitution that sets no characters adds no entry, so an unused fallback never
            // warns.
            if (s.chars <= 0) continue;
            const std::string code = "font.substituted." + s.requested;
            // If an entry with the same code is already in the report, it is not added again, so
            // calling both functions on one report lists each family once.
            if (std::any_of(report.entries.begin(), report.entries.end(),
                            [&code](const import::ReportEntry& e) { return e.code == code; }))
                continue;
            report.entries.push_back({import::ReportSeverity::Approx,
                                      code,
                                      s.requested + " isn't installed; " + s.family +
                                          " is used instead, so lines and pages may break "
                                          "differently.",
                                      {},
                                      1});
            added = true;
        }
    }
    return added;
}

} // namespace

void addFontEntries(import::ImportReport& report, const model::Publication& publication,
                    const text::HbFontRegistry& registry) {
    if (addSubstitutions(report, publication, registry)) import::sortReportEntries(report.entries);
}

void addLayoutEntries(import::ImportReport& report, const model::Publication& publication,
                      const text::HbFontRegistry& registry, const text::LayoutResult& layout) {
    bool added = addSubstitutions(report, publication, registry);
    std::set<int> pages;
    int overflowing = 0;
    for (const auto& [id, story] : layout.stories) {
        // A story without frames has no last box to place on a page, so it is not counted even
        // when it overflows.
        if (!story.overflow || story.frameIds.empty()) continue;
        ++overflowing;
        const std::string& last = story.frameIds.back();
        // Only body pages are searched, and indices are zero-based. The set removes duplicates and
        // sorts them: last boxes on pages 3, 0 and 3 give [0, 3]. A last box found on no page adds
        // a story to the count but no page.
        for (std::size_t p = 0; p < publication.pages.size(); ++p) {
            if (holdsItem(publication.pages[p]->items, last)) {
                pages.insert(static_cast<int>(p));
                break;
            }
        }
    }
    // The entry's count is the number of overflowing stories, not the number of pages, so two
    // stories ending on one page give a count of 2 with one page.
    if (overflowing > 0) {
        report.entries.push_back(
            {import::ReportSeverity::Approx, "text.overflow",
             "Some text doesn't fit in its text boxes (overset text) and is hidden after the last "
             "box. Enlarge the boxes, add linked text boxes, or check the fonts.",
             std::vector<int>(pages.begin(), pages.end()), overflowing});
        added = true;
    }
    if (added) import::sortReportEntries(report.entries);
}

} // namespace pagora::core
