#pragma once
// The typesetting engine behind the editor's services: layouts come from the engine and answer
// the editor's questions about overflow. Text geometry (caret, hit testing) stays with the
// placeholder answers until the engine provides it.

#include <memory>
#include <string_view>

#include "core/Services.h"
#include "text/LayoutResult.h"
#include "text/TypesetEngine.h"

namespace pagora::core {

// One engine layout of a publication value.
class EngineLayout : public Layout {
public:
    explicit EngineLayout(text::LayoutResult result) : result_(std::move(result)) {}

    const text::LayoutResult& result() const { return result_; }

    bool storyOverflows(std::string_view storyId) const override;
    bool frameOverflows(std::string_view frameId) const override;
    bool frameHasText(std::string_view frameId) const override;

private:
    text::LayoutResult result_;
};

class EngineServices : public PlaceholderServices {
public:
    // The registry must outlive the services.
    explicit EngineServices(const text::HbFontRegistry& registry, text::TypesetOptions options = {})
        : engine_(registry, std::move(options)) {}

    // The engine's layout; never throws on user text.
    LayoutPtr layout(const model::Publication& publication) override;
    std::optional<model::TextPosition> frameStart(const Layout& layout,
                                                  std::string_view frameId) override;

    text::TypesetEngine& engine() { return engine_; }

private:
    text::TypesetEngine engine_;
};

} // namespace pagora::core
