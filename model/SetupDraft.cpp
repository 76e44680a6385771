/*
 * Builds, edits and checks the page-setup draft, then turns it into options for a new publication.
 * A draft starts either from a locale's default paper or from an existing publication's setup. The
 * setters keep paperId, width, height and orientation consistent with one another. setupError
 * checks the fields in a fixed order and reports only the first problem it finds.
 * newPublicationOptions and publicationFromDraft copy the draft's fields, but neither one calls
 * setupError.
 */
#include "model/SetupDraft.h"

#include <cmath>

namespace pagora::model {

namespace {

// NaN and the infinities fail the isfinite test, so a non-finite margin, gutter or bleed gets the
// same "cannot be negative" message.
bool nonNegative(double value) {
    return std::isfinite(value) && value >= 0;
}

} // namespace

SetupDraft defaultSetupDraft(const std::string& locale) {
    SetupDraft draft;
    // A fresh draft is portrait, so choosePaper lays the locale's paper out in portrait.
    choosePaper(draft, defaultPaperForLocale(locale));
    return draft;
}

SetupDraft setupDraftOf(const Publication& publication) {
    const PageSetup& setup = publication.setup;
    SetupDraft draft;
    // An id that is not in the paper catalogue is turned into "custom", so the draft never holds
    // an unknown id.
    draft.paperId = paperSize(setup.paperId) ? setup.paperId : "custom";
    draft.width = setup.width;
    draft.height = setup.height;
    // Orientation is not stored in the setup; it is worked out again from the stored proportions.
    draft.orientation = orientationOf(setup.width, setup.height);
    draft.margins = setup.margins;
    draft.columns = ColumnOptions{setup.columns.count, setup.columns.gutter};
    draft.facingPages = setup.facingPages;
    draft.pageCount = static_cast<int>(publication.pages.size());
    draft.bleed = setup.bleed;
    return draft;
}

void choosePaper(SetupDraft& draft, const PaperSize& paper) {
    // The paper is turned to the draft's current orientation, so choosing a new paper keeps the
    // orientation the user already picked.
    const Size size = orient({paper.width, paper.height}, draft.orientation);
    draft.paperId = paper.id;
    draft.width = size.width;
    draft.height = size.height;
}

void setOrientation(SetupDraft& draft, Orientation orientation) {
    // When the orientation is unchanged, returning here leaves the size as it is.
    if (orientation == draft.orientation) return;
    draft.orientation = orientation;
    const Size size = orient({draft.width, draft.height}, orientation);
    draft.width = size.width;
    draft.height = size.height;
}

void setWidth(SetupDraft& draft, double width) {
    // Typing a side always makes the paper custom, even when the typed value matches a catalogue
    // paper.
    draft.paperId = "custom";
    draft.width = width;
    draft.orientation = orientationOf(draft.width, draft.height);
}

void setHeight(SetupDraft& draft, double height) {
    draft.paperId = "custom";
    draft.height = height;
    draft.orientation = orientationOf(draft.width, draft.height);
}

std::optional<std::string> setupError(const SetupDraft& draft) {
    const auto inRange = [](double side) {
        return std::isfinite(side) && side >= kMinPageSide && side <= kMaxPageSide;
    };
    // Sides are checked first; the checks that need room on the page only run after every value
    // has passed.
    if (!inRange(draft.width) || !inRange(draft.height))
        return "Width and height must be between 36 and 14400 points.";
    const Margins& m = draft.margins;
    if (!nonNegative(m.top) || !nonNegative(m.bottom) || !nonNegative(m.inside) ||
        !nonNegative(m.outside))
        return "Margins cannot be negative.";
    if (!nonNegative(draft.columns.gutter)) return "The gutter cannot be negative.";
    if (!nonNegative(draft.bleed)) return "The bleed cannot be negative.";
    if (draft.columns.count < 1 || draft.columns.count > kMaxSetupColumns)
        return "Columns must be between 1 and 12.";
    if (draft.pageCount < 1 || draft.pageCount > kMaxNewPages)
        return "Pages must be between 1 and 999.";
    const double innerWidth = draft.width - m.inside - m.outside;
    const double innerHeight = draft.height - m.top - m.bottom;
    // Writing the test as !(x > 0) also rejects NaN. Example: width 612 with inside and outside
    // margins of 36 each leaves 540.
    if (!(innerWidth > 0) || !(innerHeight > 0)) return "The margins leave no room on the page.";
    // The gutters between the columns come out of the inner width first. Example: 540 with 3
    // columns and an 18 gutter gives (540 − 36) / 3 = 168 per column.
    const double column =
        (innerWidth - (draft.columns.count - 1) * draft.columns.gutter) / draft.columns.count;
    if (!(column > 0)) return "The gutters leave no room for the columns.";
    return std::nullopt;
}

NewPublicationOptions newPublicationOptions(const SetupDraft& draft, const std::string& locale) {
    NewPublicationOptions options;
    options.locale = locale;
    // Only a catalogue id is passed on; for a custom size, options.paperId keeps its default and
    // the width and height carry the size.
    if (draft.paperId != "custom" && paperSize(draft.paperId)) options.paperId = draft.paperId;
    options.width = draft.width;
    options.height = draft.height;
    options.orientation = std::string(orientationId(draft.orientation));
    options.margins = MarginOptions{draft.margins.top, draft.margins.bottom, draft.margins.inside,
                                    draft.margins.outside};
    options.columns = draft.columns;
    options.pageCount = draft.pageCount;
    options.facingPages = draft.facingPages;
    return options;
}

Publication publicationFromDraft(const SetupDraft& draft, const std::string& locale) {
    Publication publication = newPublication(newPublicationOptions(draft, locale));
    // newPublicationOptions copies no bleed, so the bleed is set on the finished publication.
    publication.setup.bleed = draft.bleed;
    return publication;
}

} // namespace pagora::model
