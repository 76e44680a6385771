#include "canvas/AutoScroll.h"

namespace pagora::canvas {

bool AutoScroll::track(model::Point pointer, double width, double height, double inset) {
    pointer_ = pointer;
    const auto axis = [](double at, double start, double end) {
        const double low = start + kAutoScrollZonePx, high = end - kAutoScrollZonePx;
        // A view too small for two bands does not scroll by itself.
        if (low >= high) return 0.0;
        if (at < low) return at - low;
        if (at > high) return at - high;
        return 0.0;
    };
    velocity_ = {axis(pointer.x, inset, width), axis(pointer.y, inset, height)};
    return active();
}

} // namespace pagora::canvas
