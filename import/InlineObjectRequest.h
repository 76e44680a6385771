#pragma once
// An object that sat inline in imported text: the importer puts its items at the top-left of the
// text box, and once the text is laid out they are moved to where their text landed.

#include <string>
#include <vector>

namespace pagora::import {

struct InlineObjectRequest {
    std::vector<std::string> itemIds; // the object's items, top-level on the frame's page
    std::string storyId;
    int para = 0;   // paragraph index in the story
    int offset = 0; // offset of the object's place in the paragraph's text
    // The paragraph holds nothing but objects: they are set side by side on its line.
    bool reserved = false;
    double width = 0, height = 0; // the object's box
};

} // namespace pagora::import
