#pragma once
// New publications: the page setup and publication made from a handful of options, the built-in
// styles and swatches, and booklet plans.

#include <optional>
#include <string>
#include <vector>

#include "model/PaperSize.h"
#include "model/Publication.h"

namespace pagora::model {

struct MarginOptions {
    std::optional<double> top, bottom, inside, outside;
};

struct ColumnOptions {
    int count = 1;
    double gutter = 18;
};

struct NewPublicationOptions {
    std::optional<std::string> locale; // BCP 47; "en-GB" when absent
    std::optional<std::string> title;
    std::optional<std::string> paperId;
    std::optional<double> width;
    std::optional<double> height;
    std::optional<std::string> orientation; // "portrait" or "landscape"
    MarginOptions margins;
    std::optional<ColumnOptions> columns;
    std::optional<bool> facingPages;
    std::optional<Binding> binding;
    std::optional<BindingEdge> bindingEdge;
    std::optional<int> pageCount;
};

struct BookletOptions {
    std::string sheetPaperId;
    Binding binding = Binding::Saddle; // saddle or side
    BindingEdge edge = BindingEdge::Left;
    double pages = 8; // wanted page count
    Margins margins{36, 36, 36, 27, Json::object()};
    double creep = 0;
};

// The built-in paragraph styles, character styles and swatches of a new publication, in order.
std::vector<ParagraphStyle> defaultParagraphStyles();
std::vector<CharacterStyle> defaultCharacterStyles();
std::vector<Swatch> defaultSwatches();

PageSetup newPageSetup(const NewPublicationOptions& options);
Publication newPublication(const NewPublicationOptions& options = {});

// Defaults for the booklet dialog from the system locale.
BookletOptions defaultBookletOptions(const std::string& systemLocale);

struct BookletPlan {
    Size page;
    std::optional<std::string> pagePaperId;
    Size sheet;
    int pageCount = 0;
    bool rounded = false; // the page count differs from the one asked for
    int sheets = 0;
};

// Nothing when the sheet is not a catalogue paper size.
std::optional<BookletPlan> bookletPlan(const std::string& sheetPaperId, Binding binding,
                                       double wantedPages);
std::optional<Publication> newBookletPublication(const BookletOptions& options,
                                                 const std::string& locale,
                                                 const std::optional<std::string>& units = {});

} // namespace pagora::model
