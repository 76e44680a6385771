// Fuzzes font sniffing and registration: reading the collection header, table directory and the
// name, OS/2, hhea, head and post tables must either describe the faces or fail with a FontError,
// never read outside the input. Registered faces are then asked for metrics and an outline, which
// HarfBuzz reads from the same validated bytes.
#include <cstddef>
#include <cstdint>
#include <span>

#include "text/FontSniffer.h"
#include "text/HbFontRegistry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace pagora::text;
    const std::span<const std::uint8_t> bytes(data, size);
    try {
        (void)sniffFont(bytes);
    } catch (const FontError&) {
        return 0;
    }
    HbFontRegistry registry;
    try {
        for (const FaceInfo& face : registry.registerFont(bytes)) {
            (void)registry.lineMetrics("Calibri", face.id);
            (void)registry.match(face.family, 700, pagora::model::FontStyle::Italic);
            const std::uint32_t glyph = registry.glyphFor(face.id, U'A');
            (void)registry.glyphPath(face.id, glyph);
        }
        (void)registry.fallbackFor(U'\u4E00', 400, pagora::model::FontStyle::Normal, "ja");
    } catch (const FontError&) {
    }
    return 0;
}
