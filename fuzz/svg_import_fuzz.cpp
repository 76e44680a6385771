// Fuzzes the SVG reader: any text gives a drawing or none, with bounded work (element visits,
// use nesting, gradient chains) and only finite numbers in what it hands on.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "svg/SvgDrawing.h"

namespace {

void checkFinite(double v) {
    if (!std::isfinite(v)) std::abort();
}

void checkGroup(const pagora::svg::Group& group) {
    for (const pagora::svg::Drawable& d : group.children) {
        if (const auto* g = std::get_if<pagora::svg::Group>(&d.value)) {
            checkGroup(*g);
        } else if (const auto* s = std::get_if<pagora::svg::Shape>(&d.value)) {
            for (const auto& c : s->path)
                for (double v : c.v) checkFinite(v);
            for (double v : {s->transform.a, s->transform.b, s->transform.c, s->transform.d,
                             s->transform.e, s->transform.f})
                checkFinite(v);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto drawing = pagora::svg::readSvgDrawing(
        std::string_view(reinterpret_cast<const char*>(data), size));
    checkFinite(drawing.width);
    checkFinite(drawing.height);
    checkGroup(drawing.root);
    return 0;
}
