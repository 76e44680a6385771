#pragma once
// Converting the objects of a page: each drawing shape, combined with its structure record,
// becomes an interchange object with its box in points, rotation, flips, fill, outline,
// borders, wrap, effects and kind. Also orders the text boxes of linked chains.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "import/pub/DrawingLayer.h"
#include "import/pub/ImportBudget.h"
#include "import/pub/PubDocument.h"
#include "import/pub/PubStructure.h"

namespace pagora::import::pub {

class ObjectConverter {
public:
    ObjectConverter(const PubStructure& structure, PubReport& report, ImportBudget& budget);

    // Drawing shape of each seq (set by the caller before converting).
    std::map<std::uint32_t, const DrawingShape*> escherBySeq;
    // Position of each seq in the drawing order.
    std::map<std::uint32_t, std::size_t> drawingOrder;
    double pageW = 7560000, pageH = 10692000;
    // EMU added to page-anchored positions (the scratch area's offset).
    double offsetX = 0, offsetY = 0;

    // The objects of one seq (an object with its border-art frame gives two), or none when it
    // has no drawing, was built already or the object budget is spent. `page` is the document
    // page index for the report, none for masters and other pages.
    std::optional<std::vector<PubObject>> buildShape(std::uint32_t seq, std::optional<int> page);

    // The colour of a drawing-layer colour value; `base` serves derived colours.
    std::optional<PubColorValue> color(std::optional<std::uint32_t> value,
                                       std::optional<std::uint32_t> base = std::nullopt) const;

    // Chain index of every text box of a linked story, by object id.
    std::map<std::string, int> finishChains();

private:
    struct GroupContext {
        double x = 0, y = 0, w = 0, h = 0;
        EscherRect coords;
    };
    struct TextBoxRef {
        std::string id;
        std::string storyId;
        std::uint32_t seq = 0;
        std::optional<int> page;
        double x = 0, y = 0;
    };

    std::optional<PubObject> convert(const DrawingShape& shape, std::optional<std::uint32_t> seq,
                                     std::optional<int> page, const GroupContext* group,
                                     std::vector<PubObject>& extra);
    PubFill fill(const DrawingShape& shape, std::optional<int> page) const;
    std::optional<PubLine> line(const EscherProperties& props, const EscherProperties* fallback,
                                std::uint16_t base) const;
    std::optional<PubLine> outline(const DrawingShape& shape) const;
    std::optional<PubBorders> borders(const DrawingShape& shape) const;
    ShapeOutline geometry(const DrawingShape& shape, double widthPt, double heightPt,
                          std::optional<int> page);

    const PubStructure& structure_;
    PubReport& report_;
    ImportBudget& budget_;
    std::set<std::uint32_t> built_;
    std::set<std::uint32_t> wrapPartners_;
    std::vector<TextBoxRef> textBoxes_;
};

} // namespace pagora::import::pub
