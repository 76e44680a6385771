// Inserting and deleting pages from the commands: how many pages go in at once, the question
// asked when an odd count would move later pages between the left and the right side, and the
// padding that keeps a saddle-stitched booklet at a multiple of four pages.

#include <algorithm>
#include <set>

#include "core/Commands.h"
#include "core/Editor.h"
#include "core/Settings.h"
#include "model/PageOperations.h"
#include "model/Structure.h"

namespace pagora::core {

namespace {

constexpr const char* kSidesBody = "Pages after this will switch between left and right.";
constexpr const char* kSidesDetail =
    "Mirrored margins, folios and objects placed for a left or right page will end up on the "
    "wrong side.";

// Padding applies only to saddle binding; when the host has no settings object, the preference
// counts as on.
bool keepsMultipleOf4(const Editor& editor, const CommandHost& host) {
    const bool keep = !host.settings || host.settings->current().keepMultipleOf4;
    return keep && editor.publication()->setup.binding == model::Binding::Saddle;
}

// Without a confirm handler the first button is taken as the answer, so each request lists the
// plain action first: insert or delete one page.
void ask(CommandHost& host, ConfirmRequest request, ConfirmAnswer answer) {
    if (host.confirm) {
        host.confirm(request, std::move(answer));
        return;
    }
    answer(request.buttons.front());
}

// For example, ("Insert", 1) gives "Insert page" and ("Delete", 3) gives "Delete 3 pages"; this is
// the label passed to editor.apply.
std::string countLabel(const char* verb, int count) {
    return count == 1 ? std::string(verb) + " page"
                      : std::string(verb) + " " + std::to_string(count) + " pages";
}

void insertPages(Editor& editor, CommandHost& host, int index, int count) {
    const bool pad = keepsMultipleOf4(editor, host);
    const bool changed = editor.apply(countLabel("Insert", count), [&](model::Publication& p) {
        model::insertPages(p, index, count);
        if (pad) model::padPagesToMultiple(p, 4);
    });
    // The active page moves to the first inserted page only when apply reports a change.
    if (changed) editor.setActivePage(index);
}

void deletePages(Editor& editor, CommandHost& host, const std::vector<int>& indices) {
    const bool pad = keepsMultipleOf4(editor, host);
    const bool changed = editor.apply(countLabel("Delete", static_cast<int>(indices.size())),
                                      [&](model::Publication& p) {
                                          model::deletePages(p, indices);
                                          if (pad) model::padPagesToMultiple(p, 4);
                                      });
    if (!changed) return;
    // The first deleted index becomes active, clamped to the last page left; for example, deleting
    // 8 and 9 of ten pages leaves eight, so page 7 becomes active.
    const int last = static_cast<int>(editor.publication()->pages.size()) - 1;
    editor.setActivePage(std::clamp(indices.front(), 0, std::max(0, last)));
}

} // namespace

void insertPagesFlow(Editor& editor, CommandHost& host, std::optional<int> wanted) {
    const model::Publication& doc = *editor.publication();
    // An explicit count (at least 1) wins; otherwise it is 4 for a padded saddle booklet, 2 for
    // facing pages, else 1.
    int count = 1;
    if (wanted)
        count = std::max(1, *wanted);
    else if (keepsMultipleOf4(editor, host))
        count = 4;
    else if (model::isFacing(doc))
        count = 2;
    const std::vector<int> spread = model::spreadOf(doc, editor.view().activePage);
    // New pages go after the active page's spread, or after the active page when spreadOf returns
    // nothing; for example, spread {3,4} inserts at 5.
    const int index = (spread.empty() ? editor.view().activePage : spread.back()) + 1;
    // Only an odd count can shift later pages between sides, so only then is the question asked.
    if (count % 2 == 1 && model::oddChangeFlipsSides(doc, index, count)) {
        // The answer callback holds pointers to the editor and host, which must still exist
        // whenever it runs.
        Editor* e = &editor;
        CommandHost* h = &host;
        ask(host,
            {"Insert one page?",
             kSidesBody,
             kSidesDetail,
             {"Insert One Page", "Insert Two Pages", "Cancel"}},
            [e, h, index, count](std::optional<std::string> button) {
                // No answer or Cancel leaves the publication unchanged; "Insert Two Pages" raises
                // an odd count by one, for example 1 to 2.
                if (!button || *button == "Cancel") return;
                insertPages(*e, *h, index, *button == "Insert Two Pages" ? count + 1 : count);
            });
        return;
    }
    insertPages(editor, host, index, count);
}

void deletePagesFlow(Editor& editor, CommandHost& host, std::vector<int> indices) {
    const model::Publication& doc = *editor.publication();
    const int pageCount = static_cast<int>(doc.pages.size());
    // Out-of-range indices are dropped and duplicates merged; the set also sorts them ascending.
    std::set<int> distinct;
    for (int index : indices)
        if (index >= 0 && index < pageCount) distinct.insert(index);
    indices.assign(distinct.begin(), distinct.end());
    // Nothing happens when no valid index remains or when every page would go, so at least one
    // page always stays.
    if (indices.empty() || static_cast<int>(indices.size()) >= pageCount) return;
    const int n = static_cast<int>(indices.size());
    // For example, {4,5,6} gives 6 - 4 + 1 = 3 = n, so it is contiguous; {4,6} gives 3, not 2.
    const bool contiguous = indices.back() - indices.front() + 1 == n;
    // The count is passed as -n for a removal; only odd, contiguous deletions get the question.
    if (n % 2 == 1 && contiguous && model::oddChangeFlipsSides(doc, indices.front(), -n)) {
        std::vector<std::string> buttons{"Delete One Page"};
        // A single page of a two-page spread may go together with its partner instead.
        std::vector<int> spread;
        if (n == 1) spread = model::spreadOf(doc, indices.front());
        // The partner is offered only for a two-page spread and more than two pages, so deleting
        // both still leaves one.
        if (spread.size() == 2 && pageCount > 2) buttons.push_back("Delete Both Facing Pages");
        buttons.push_back("Cancel");
        Editor* e = &editor;
        CommandHost* h = &host;
        ask(host, {"Delete one page?", kSidesBody, kSidesDetail, buttons},
            [e, h, indices, spread](std::optional<std::string> button) {
                if (!button || *button == "Cancel") return;
                // The spread is filled only when n is 1, and its button exists only when that
                // spread holds two pages.
                deletePages(*e, *h, *button == "Delete Both Facing Pages" ? spread : indices);
            });
        return;
    }
    deletePages(editor, host, indices);
}

} // namespace pagora::core
