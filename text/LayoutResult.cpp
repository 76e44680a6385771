#include "text/LayoutResult.h"

namespace pagora::text {

std::string frameLayoutKey(std::string_view frameId, std::string_view pageId) {
    return std::string(pageId) + "/" + std::string(frameId);
}

std::string cellFrameKey(std::string_view tableId, int row, int col) {
    return std::string(tableId) + "#" + std::to_string(row) + "." + std::to_string(col);
}

const FrameLayout* getFrameLayout(const LayoutResult& layout, std::string_view key) {
    auto found = layout.frames.find(key);
    return found == layout.frames.end() ? nullptr : &found->second;
}

} // namespace pagora::text
