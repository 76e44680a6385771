#pragma once
// The interface through which the editor reaches layout and text geometry, and the placeholder
// used while no typesetting engine is available.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "model/Publication.h"

namespace pagora::core {

// The layout of one publication value. The editor never looks inside: it caches what `layout`
// returns and hands it back to the geometry services. The typesetting engine's services derive
// their layout record from this; the placeholder layout is empty.
class Layout {
public:
    virtual ~Layout() = default;

    // Whether the story's own layout says its text did not fit its frames. The placeholder
    // layout knows of no overflow.
    virtual bool storyOverflows(std::string_view /*storyId*/) const { return false; }
    // Whether text remained when the frame was full.
    virtual bool frameOverflows(std::string_view /*frameId*/) const { return false; }
    // Whether the frame received any text at all.
    virtual bool frameHasText(std::string_view /*frameId*/) const { return false; }
};

using LayoutPtr = std::shared_ptr<const Layout>;

enum class CaretDirection { Ltr, Rtl };

// Where the caret is drawn for a text position: the key of the frame showing the line (a frame
// id, or a key with "/" for a master frame on a page or "#" for a table cell), the caret x, the
// top of the caret and its height.
struct CaretInfo {
    std::string frameKey;
    double x = 0;
    double top = 0;
    double height = 0;
    CaretDirection direction = CaretDirection::Ltr;
};

struct TextHit {
    std::string storyId;
    model::TextPosition position;
};

enum class LineSide { Start, End };

// Layout and text geometry. The geometry functions return nothing when the services have no text
// geometry (the editor then moves by paragraphs) or when no laid-out line holds the position.
class Services {
public:
    virtual ~Services() = default;

    // Lays out the whole publication; never throws on user text.
    virtual LayoutPtr layout(const model::Publication& publication) = 0;

    virtual std::optional<CaretInfo> caretInfo(const Layout& layout,
                                               const model::Publication& publication,
                                               std::string_view storyId,
                                               model::TextPosition position) = 0;

    // The text position under a point of a frame (frame key as in CaretInfo, point in page
    // coordinates).
    virtual std::optional<TextHit> hitTest(const Layout& layout,
                                           const model::Publication& publication,
                                           std::string_view frameKey, double x, double y) = 0;

    // The position one line up (direction −1) or down (+1), as near to `preferredX` as the line
    // allows; without a preferred x the caret's own x is used.
    virtual std::optional<model::TextPosition>
    moveVertical(const Layout& layout, const model::Publication& publication,
                 std::string_view storyId, model::TextPosition position, int direction,
                 std::optional<double> preferredX) = 0;

    virtual std::optional<model::TextPosition>
    lineBoundary(const Layout& layout, const model::Publication& publication,
                 std::string_view storyId, model::TextPosition position, LineSide side) = 0;

    // The first text position shown in a frame, or nothing when the frame shows no text.
    virtual std::optional<model::TextPosition> frameStart(const Layout& layout,
                                                          std::string_view frameId) = 0;
};

// The services used while no typesetting engine exists (or could not start): every layout is
// empty and there is no text geometry, so caret moves fall back to paragraph boundaries. It is
// replaced by the engine's services once the engine is built.
class PlaceholderServices : public Services {
public:
    LayoutPtr layout(const model::Publication&) override {
        return std::make_shared<const Layout>();
    }
    std::optional<CaretInfo> caretInfo(const Layout&, const model::Publication&, std::string_view,
                                       model::TextPosition) override {
        return std::nullopt;
    }
    std::optional<TextHit> hitTest(const Layout&, const model::Publication&, std::string_view,
                                   double, double) override {
        return std::nullopt;
    }
    std::optional<model::TextPosition> moveVertical(const Layout&, const model::Publication&,
                                                    std::string_view, model::TextPosition, int,
                                                    std::optional<double>) override {
        return std::nullopt;
    }
    std::optional<model::TextPosition> lineBoundary(const Layout&, const model::Publication&,
                                                    std::string_view, model::TextPosition,
                                                    LineSide) override {
        return std::nullopt;
    }
    std::optional<model::TextPosition> frameStart(const Layout&, std::string_view) override {
        return std::nullopt;
    }
};

} // namespace pagora::core
