#pragma once
// The texts of frame linking that the window shows: the warning for a refused link and the
// question asked before a box that holds text joins a story.

#include <string>
#include <string_view>

namespace pagora::canvas {

// The warning for a refusal reason of canLink ("master-page", "same-story", "cycle", "in-table",
// "not-text"); any other reason gets the general text.
std::string linkRefusedText(std::string_view reason);

// The question asked before a box that holds text joins a story: title, body, detail and the
// confirming button (the other button is "Cancel").
inline constexpr const char* kConfirmLinkTitle = "Link to a box that has text";
inline constexpr const char* kConfirmLinkText = "Move this box's text to the end of the story?";
inline constexpr const char* kConfirmLinkDetail =
    "The box you clicked already contains text. Linking adds that text after the end of the "
    "current story, and the box joins the chain.";
inline constexpr const char* kConfirmLinkButton = "Move Text and Link";

} // namespace pagora::canvas
