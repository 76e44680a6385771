#include "core/EngineServices.h"

namespace pagora::core {

bool EngineLayout::storyOverflows(std::string_view storyId) const {
    const auto found = result_.stories.find(storyId);
    return found != result_.stories.end() && found->second.overflow;
}

bool EngineLayout::frameOverflows(std::string_view frameId) const {
    const text::FrameLayout* frame = text::getFrameLayout(result_, frameId);
    return frame && frame->overflow;
}

bool EngineLayout::frameHasText(std::string_view frameId) const {
    const text::FrameLayout* frame = text::getFrameLayout(result_, frameId);
    return frame && !frame->lines.empty();
}

LayoutPtr EngineServices::layout(const model::Publication& publication) {
    return std::make_shared<const EngineLayout>(engine_.layout(publication));
}

std::optional<model::TextPosition> EngineServices::frameStart(const Layout& layout,
                                                              std::string_view frameId) {
    const auto* engineLayout = dynamic_cast<const EngineLayout*>(&layout);
    if (!engineLayout) return std::nullopt;
    const text::FrameLayout* frame = text::getFrameLayout(engineLayout->result(), frameId);
    if (!frame || frame->lines.empty()) return std::nullopt;
    return frame->start;
}

} // namespace pagora::core
