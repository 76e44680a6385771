#pragma once
// How fast the canvas scrolls by itself while a drag holds the pointer near or past an edge of
// the view: a band of kAutoScrollZonePx inside the usable area (below and right of the rulers)
// on every side. The speed on an axis is how far the pointer lies beyond the band's inner
// boundary, so it grows while the pointer moves on past the edge; each display frame scrolls by
// that distance times kAutoScrollRate. The widget runs the timer and re-applies its drag.

#include "model/Geometry.h"

namespace pagora::canvas {

// Width of the band along each edge that starts scrolling (logical px).
inline constexpr double kAutoScrollZonePx = 24;
// Share of the distance beyond the band scrolled per frame: 10 px into the band scrolls 4 px a
// frame, about 240 px a second at 60 frames.
inline constexpr double kAutoScrollRate = 0.4;
// The frame period of the scrolling timer (ms).
inline constexpr int kAutoScrollFrameMs = 16;

class AutoScroll {
public:
    // Takes the pointer (view px) and the view's size and inset; returns whether it scrolls.
    bool track(model::Point pointer, double width, double height, double inset);
    // Stops scrolling until the next `track` asks for it again.
    void stop() { velocity_ = {0, 0}; }
    bool active() const { return velocity_.x != 0 || velocity_.y != 0; }
    // Px per axis beyond the band, negative towards the top and left.
    model::Point velocity() const { return velocity_; }
    // The scroll of one frame (view px, as for CanvasViewport::scrollBy).
    model::Point step() const {
        return {velocity_.x * kAutoScrollRate, velocity_.y * kAutoScrollRate};
    }
    // The pointer of the last `track`, where the drag is re-applied after each step.
    model::Point pointer() const { return pointer_; }

private:
    model::Point velocity_{0, 0};
    model::Point pointer_{0, 0};
};

} // namespace pagora::canvas
