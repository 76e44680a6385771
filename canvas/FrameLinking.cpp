/*
 * Maps each refusal reason that canLink reports to the warning the window shows; the reasons are
 * compared in turn, and any reason not matched, the empty one included, gets the general text.
 */
#include "canvas/FrameLinking.h"

namespace pagora::canvas {

std::string linkRefusedText(std::string_view reason) {
    if (reason == "master-page")
        return "Master-page text boxes can only be linked to other boxes on the same master page.";
    if (reason == "same-story") return "That box is already part of this story.";
    if (reason == "cycle")
        return "That box comes earlier in this chain; linking it would create a loop.";
    if (reason == "in-table") return "Table cells can\u2019t be linked.";
    if (reason == "not-text") return "Only text boxes can be linked.";
    return "Those boxes can\u2019t be linked.";
}

} // namespace pagora::canvas
