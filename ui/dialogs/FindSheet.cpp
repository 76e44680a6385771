// Find and Replace: literal search over every story (pages first, then masters), Find Next
// through the matches cyclically, Replace over the selected match as typing, Replace All as one
// step.

#include "core/Editor.h"
#include "core/FindReplace.h"
#include "model/Utf.h"
#include "ui/Sheet.h"
#include "ui/dialogs/DialogSupport.h"
#include "ui/dialogs/Dialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace pagora::ui {

namespace {

// Keeps one cached FindResult, made of story places and matches, keyed by the publication pointer,
// the search text and the two options; refresh rebuilds it only when one of these differs.
// current_ indexes the matches. findNext moves it on cyclically or, with no current match, starts
// from the caret. reveal brings the match into view and makes it the text selection, and it
// records which publication that selection belongs to. replaceOne types over the selection only
// while it still equals that match in that same publication; otherwise it behaves like Find Next.
// replaceAll changes every match in one editor step.
class FindSheet : public Sheet {
public:
    FindSheet(core::AppContext& ctx, bool replaceMode)
        : Sheet(text(ctx, "dlg.find.title", "Find and Replace"), 440), ctx_(ctx) {
        auto* modes = new QHBoxLayout;
        findMode_ = new QPushButton(text(ctx, "dlg.find.find", "Find what"), this);
        replaceModeButton_ = new QPushButton(text(ctx, "dlg.find.replace", "Replace with"), this);
        for (QPushButton* b : {findMode_, replaceModeButton_}) {
            b->setCheckable(true);
            b->setAutoDefault(false);
            modes->addWidget(b);
        }
        // A QButtonGroup is exclusive by default, so exactly one of the two mode buttons stays
        // checked.
        auto* group = new QButtonGroup(this);
        group->addButton(findMode_);
        group->addButton(replaceModeButton_);
        modes->addStretch(1);
        body()->addLayout(modes);

        search_ = new QLineEdit(this);
        search_->setAccessibleName(text(ctx, "dlg.find.find", "Find what"));
        search_->setObjectName(QStringLiteral("findText"));
        body()->addWidget(search_);
        replacement_ = new QLineEdit(this);
        replacement_->setAccessibleName(text(ctx, "dlg.find.replace", "Replace with"));
        replacement_->setObjectName(QStringLiteral("replaceText"));
        body()->addWidget(replacement_);
        matchCase_ = new QCheckBox(text(ctx, "dlg.find.matchCase", "Match case"), this);
        wholeWord_ = new QCheckBox(text(ctx, "dlg.find.wholeWord", "Find whole words only"), this);
        body()->addWidget(matchCase_);
        body()->addWidget(wholeWord_);
        status_ = new QLabel(this);
        status_->setObjectName(QStringLiteral("findStatus"));
        status_->setAccessibleName(QStringLiteral("Status"));
        body()->addWidget(status_);

        replaceAll_ =
            addButton(text(ctx, "dlg.find.replaceAll", "Replace All"), ButtonRole::Secondary);
        replaceOne_ = addButton(text(ctx, "dlg.find.replaceOne", "Replace"), ButtonRole::Secondary);
        QPushButton* next =
            addButton(text(ctx, "dlg.find.findNext", "Find Next"), ButtonRole::Primary);
        connect(next, &QPushButton::clicked, this, [this] { findNext(); });
        connect(replaceOne_, &QPushButton::clicked, this, [this] { replaceOne(); });
        connect(replaceAll_, &QPushButton::clicked, this, [this] { replaceAll(); });
        // Only findMode_ is connected, because in the exclusive group every switch of mode toggles
        // findMode_ as well.
        connect(findMode_, &QPushButton::toggled, this, [this] { showMode(); });
        connect(search_, &QLineEdit::textChanged, this, [this] { optionsChanged(); });
        connect(matchCase_, &QCheckBox::toggled, this, [this] { optionsChanged(); });
        connect(wholeWord_, &QCheckBox::toggled, this, [this] { optionsChanged(); });
        (replaceMode ? replaceModeButton_ : findMode_)->setChecked(true);
        showMode();
        setInitialFocus(search_);
    }

private:
    core::FindOptions options() const {
        return {matchCase_->isChecked() ? core::MatchCase::Yes : core::MatchCase::No,
                wholeWord_->isChecked() ? core::WholeWord::Yes : core::WholeWord::No};
    }

    void showMode() {
        const bool replacing = replaceModeButton_->isChecked();
        replacement_->setVisible(replacing);
        replaceOne_->setVisible(replacing);
        replaceAll_->setVisible(replacing);
    }

    // Dropping current_ makes the next Find Next start from the caret again. The status then shows
    // the total count with no current position, and it is blank when the search text is empty.
    void optionsChanged() {
        current_.reset();
        refresh();
        status_->setText(search_->text().isEmpty()
                             ? QString()
                             : q(core::matchStatus(std::nullopt, result_.matches.size())));
    }

    // The match list follows the publication, the search text and the options.
    void refresh() {
        const model::PublicationPtr& publication = ctx_.editor->publication();
        const std::u16string needle = search_->text().toStdU16String();
        const core::FindOptions now = options();
        // Publications are compared by pointer identity, not by content, so any edit that gives
        // the editor a new publication forces a new search.
        if (publication == searched_ && needle == needle_ && now.matchCase == options_.matchCase &&
            now.wholeWord == options_.wholeWord)
            return;
        searched_ = publication;
        needle_ = needle;
        options_ = now;
        result_ = core::findMatches(*publication, needle_, options_);
    }

    // The text position of the caret as a search position: (place, paragraph, offset).
    std::optional<std::tuple<std::size_t, int, int>> caret() const {
        // Returns nothing when no text is selected or when the selected story is not among the
        // searched places.
        const auto& text = ctx_.editor->selection().text;
        if (!text) return std::nullopt;
        for (std::size_t p = 0; p < result_.places.size(); ++p)
            if (result_.places[p].storyId == text->storyId) {
                // The later end of the selection is used, so a match that is already selected gets
                // passed over. A selection over offsets 4..7 of paragraph 2 gives the caret (p, 2,
                // 7), and the match starting at 4 counts as before it.
                const auto [from, to] = model::orderPositions(text->anchor, text->focus);
                return std::tuple{p, to.para, to.offset};
            }
        return std::nullopt;
    }

    void findNext() {
        refresh();
        if (result_.matches.empty()) {
            current_.reset();
            status_->setText(text(ctx_, "dlg.find.notFound", "No matches found."));
            return;
        }
        // With no current match and no caret inside a searched story, the search starts at the
        // first match.
        std::size_t next = 0;
        if (current_) {
            // Wraps around: with 3 matches and current_ at 2, the next one is 0.
            next = (*current_ + 1) % result_.matches.size();
        } else if (const auto at = caret()) {
            // From the caret on, so a search continues where the user is.
            next = result_.matches.size();
            for (std::size_t i = 0; i < result_.matches.size(); ++i) {
                const core::FindMatch& m = result_.matches[i];
                // Tuples compare field by field, first the place, then the paragraph, then the
                // offset. The first match in list order that does not lie before the caret is
                // chosen.
                if (std::tuple{m.place, m.para, m.start} >= *at) {
                    next = i;
                    break;
                }
            }
            if (next == result_.matches.size()) next = 0;
        }
        current_ = next;
        reveal(result_.matches[next]);
        status_->setText(q(core::matchStatus(current_, result_.matches.size())));
    }

    // Shows the page of the story's first frame and selects the match as text.
    void reveal(const core::FindMatch& match) {
        const core::StoryPlace& place = result_.places[match.place];
        core::Editor& editor = *ctx_.editor;
        // A negative page index marks a story on a master, so the view switches to editing that
        // master instead of to a page.
        if (place.pageIndex >= 0) {
            editor.setActivePage(place.pageIndex);
        } else {
            editor.setView([&](core::ViewState& view) { view.editingMasterId = place.masterId; });
        }
        // A place that has a row is a table cell, and its column is dereferenced too, so such a
        // place must also carry a column.
        if (place.row)
            editor.beginCellEdit(place.itemId, *place.row, *place.column);
        else
            editor.beginTextEdit(place.itemId);
        // A match always lies within one paragraph, so both ends of the selection use match.para.
        editor.setTextSelection({match.para, match.start},
                                model::TextPosition{match.para, match.end});
        // Recorded so that currentMatchSelected can tell whether the publication has changed since
        // this selection was made.
        selectedPublication_ = editor.publication();
    }

    bool currentMatchSelected() const {
        // The match indices and offsets belong to the publication that was searched; once it is
        // replaced, the selection is not treated as the current match.
        if (!current_ || ctx_.editor->publication() != selectedPublication_) return false;
        const auto& text = ctx_.editor->selection().text;
        if (!text) return false;
        const core::FindMatch& m = result_.matches[*current_];
        const auto [from, to] = model::orderPositions(text->anchor, text->focus);
        return text->storyId == result_.places[m.place].storyId &&
               from == model::TextPosition{m.para, m.start} &&
               to == model::TextPosition{m.para, m.end};
    }

    void replaceOne() {
        refresh();
        // If the match is not selected, the first press only finds and selects it, and a second
        // press replaces it.
        if (!currentMatchSelected()) {
            findNext();
            return;
        }
        // The text is typed over the selection that currentMatchSelected has just confirmed to be
        // the match.
        ctx_.editor->typeText(replacement_->text().toStdU16String());
        // The list is searched again and the next match is the first after the caret.
        current_.reset();
        findNext();
    }

    void replaceAll() {
        const std::u16string needle = search_->text().toStdU16String();
        const std::u16string replacement = replacement_->text().toStdU16String();
        int replaced = 0;
        // An empty search text skips the edit entirely and reports "No matches found."
        if (!needle.empty()) {
            // The whole replacement is one named editor step. It uses the options as they are at
            // the moment of the click.
            ctx_.editor->apply("Replace All", [&](model::Publication& working) {
                replaced = core::replaceAll(working, needle, replacement, options());
            });
        }
        // The old match indices no longer fit the changed text.
        current_.reset();
        status_->setText(
            replaced == 0
                ? text(ctx_, "dlg.find.notFound", "No matches found.")
                : q(ctx_.messages.message("dlg.find.replaced", {{"n", std::to_string(replaced)}})));
    }

    core::AppContext& ctx_;
    QPushButton* findMode_ = nullptr;
    QPushButton* replaceModeButton_ = nullptr;
    QLineEdit* search_ = nullptr;
    QLineEdit* replacement_ = nullptr;
    QCheckBox* matchCase_ = nullptr;
    QCheckBox* wholeWord_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* replaceOne_ = nullptr;
    QPushButton* replaceAll_ = nullptr;
    // The publication that result_ was computed from.
    model::PublicationPtr searched_;
    // The publication that was current when reveal made its selection.
    model::PublicationPtr selectedPublication_;
    std::u16string needle_;
    core::FindOptions options_;
    core::FindResult result_;
    // Index into result_.matches, or empty when no match is current.
    std::optional<std::size_t> current_;
};

} // namespace

Sheet* makeFindSheet(core::AppContext& ctx, const model::Json& props) {
    if (!ctx.editor) return nullptr;
    // Only mode "replace" opens the sheet in replace mode; a missing mode or any other value opens
    // find mode.
    return new FindSheet(ctx, props.value("mode", "find") == "replace");
}

} // namespace pagora::ui
