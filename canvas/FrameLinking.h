#pragma once
// The texts of frame linking that the window shows: the warning for a refused link and the
// question asked before a box that holds text joins a story.

#include <string>
#include <string_view>

namespace pagora::canvas {

// The warning for a refusal reason of canLink ("master-page", "same-story", "cycle", "in-table",
// "not-text"); any other reason gets the general text.
std::string linkRefusedText(std::string_view reason);

inline constexpr const char* kConfirmLinkText = "Move this box's text to the end of the story?";

} // namespace pagora::canvas
