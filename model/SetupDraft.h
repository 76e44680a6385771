#pragma once
// The page setup being edited in the New Publication and Page Setup dialogs: choosing a paper,
// typing a size, turning the page, and whether the margins and columns leave room on the page.

#include <optional>
#include <string>

#include "model/NewPublication.h"
#include "model/PaperSize.h"
#include "model/Publication.h"

namespace pagora::model {

// The limits of the size and page count fields.
inline constexpr double kMinPageSide = 36;
inline constexpr double kMaxPageSide = 14400;
inline constexpr int kMaxNewPages = 999;
inline constexpr int kMaxSetupColumns = 12;

struct SetupDraft {
    std::string paperId = "custom"; // a catalogue id or "custom"
    double width = 612;
    double height = 792;
    Orientation orientation = Orientation::Portrait;
    Margins margins;
    ColumnOptions columns;
    bool facingPages = false;
    int pageCount = 1;
    double bleed = 9;
};

// A new blank publication's draft: the locale's paper in portrait, margins 36, one column with
// gutter 18, no facing pages, one page, bleed 9.
SetupDraft defaultSetupDraft(const std::string& locale);

// The draft of a publication's current setup (page count included).
SetupDraft setupDraftOf(const Publication& publication);

// The paper in the draft's orientation.
void choosePaper(SetupDraft& draft, const PaperSize& paper);
// Swaps width and height when the orientation changes.
void setOrientation(SetupDraft& draft, Orientation orientation);
// A typed side: the paper becomes custom and the orientation follows the proportions.
void setWidth(SetupDraft& draft, double width);
void setHeight(SetupDraft& draft, double height);

// Why the draft cannot be used (a side outside 36…14400 points, a negative or non-finite
// margin, gutter or bleed, margins that leave no room, columns that get no width), or nothing.
std::optional<std::string> setupError(const SetupDraft& draft);

// The options `newPublication` takes for the draft.
NewPublicationOptions newPublicationOptions(const SetupDraft& draft, const std::string& locale);
// The new publication made from the draft, bleed included.
Publication publicationFromDraft(const SetupDraft& draft, const std::string& locale);

} // namespace pagora::model
