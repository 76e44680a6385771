#pragma once
// Constructors of new records with the defaults a new record gets and a fresh id. They insert
// nothing into a publication.

#include <string>
#include <vector>

#include "model/Publication.h"

namespace pagora::model {

// One paragraph per line of `text` (split at line feeds), each with `styleId`, no overrides and one
// run holding the line; no frames.
Story newStory(const std::u16string& text = {}, std::optional<std::string> styleId = {},
               std::string id = {});
Item newTextFrame(const Rect& box, std::string storyId);
Item newImageFrame(const Rect& box, std::optional<std::string> assetId);
Item newShape(const Rect& box, ShapeGeometry geometry = {});
Item newGroup(ItemList children, const Rect& box);

struct NewTable {
    Item table;
    std::vector<Story> cellStories; // one empty story per cell, row-major
};
NewTable newTable(const Rect& box, int rows, int columns);

Page newPage(std::string masterId = "master_a");
MasterPage newMaster(std::string name = "A-Master", std::string id = {});

} // namespace pagora::model
