#pragma once
// The typesetting engine behind the editor's services: layouts come from the engine, answer the
// editor's questions about overflow, and carry the text geometry (caret, hit testing, vertical
// moves and line boundaries) that text/Caret.h computes over them.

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

    // The geometry below answers nothing for a layout the engine did not make and for a position
    // no laid-out line holds (overset text), so the editor falls back to paragraph moves there.
    std::optional<CaretInfo> caretInfo(const Layout& layout, const model::Publication& publication,
                                       std::string_view storyId,
                                       model::TextPosition position) override;
    // The point is in page coordinates: it is taken into the frame's own unrotated, unflipped
    // coordinates (for a master frame on a page, the master item's; for a table cell, the
    // table's, then the cell's). Nothing when the key names no laid-out frame or no item.
    std::optional<TextHit> hitTest(const Layout& layout, const model::Publication& publication,
                                   std::string_view frameKey, double x, double y) override;
    std::optional<model::TextPosition> moveVertical(const Layout& layout,
                                                    const model::Publication& publication,
                                                    std::string_view storyId,
                                                    model::TextPosition position, int direction,
                                                    std::optional<double> preferredX) override;
    std::optional<model::TextPosition>
    lineBoundary(const Layout& layout, const model::Publication& publication,
                 std::string_view storyId, model::TextPosition position, LineSide side) override;
    std::optional<model::TextPosition> frameStart(const Layout& layout,
                                                  std::string_view frameId) override;

    text::TypesetEngine& engine() { return engine_; }

private:
    text::TypesetEngine engine_;
};

} // namespace pagora::core
