#pragma once
// Font embedding for PDF: every face used becomes a composite (Type 0) font with Identity-H
// encoding, subset with the glyph ids kept, exact widths and a ToUnicode map so text can be
// searched and copied; glyph runs are shown with their shaped positions reproduced.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "output/ContentStream.h"
#include "output/PageScene.h"
#include "output/PdfWriter.h"
#include "output/SfntReader.h"
#include "text/HbFontRegistry.h"

namespace pagora::output {

// Glyph outlines stand upright in the page's y-down space through a text matrix with d = -1;
// synthetic italic slants them by tan 12°, synthetic bold strokes them with this fraction of the
// font size (the screen renderer uses the same constants).
inline constexpr double SYNTHETIC_ITALIC_SKEW = 0.21255656167002213;
inline constexpr double SYNTHETIC_BOLD_STROKE = 0.025;

// One embedded face: its object, metrics and the glyphs used so far with their texts.
class FontEntry {
public:
    FontEntry(PdfRef ref, std::string faceId, std::string resourceName, text::FontBytes bytes,
              int faceIndex, SfntSummary summary, std::optional<std::vector<std::uint32_t>> cidMap);

    PdfRef ref() const { return ref_; }
    const std::string& faceId() const { return faceId_; }
    // "F1", "F2", … in order of first use in the document.
    const std::string& resourceName() const { return resourceName_; }
    const SfntSummary& summary() const { return summary_; }
    bool isCidKeyed() const { return cidMap_.has_value(); }
    // The code written in the content: the CID for CID-keyed CFF fonts (0 when unmapped), the
    // glyph id otherwise.
    std::uint32_t code(std::uint32_t glyph) const;
    // Advance × 1000 / units per em, rounded to 3 decimals.
    double width(std::uint32_t glyph) const;
    // The code point a glyph stands for in the face's cmap, if any (built on first use).
    std::optional<char32_t> reverseCharacter(std::uint32_t glyph);
    // Records that `glyph` shows `text`. True when consistent: the glyph is new, was recorded
    // with empty text, or `text` equals the recorded text or is empty. False when the glyph was
    // recorded with a different non-empty text (the first text stays).
    bool use(std::uint32_t glyph, const std::u16string& text);
    const std::map<std::uint32_t, std::u16string>& used() const { return used_; }

private:
    friend class FontEmbedder;
    PdfRef ref_;
    std::string faceId_;
    std::string resourceName_;
    text::FontBytes bytes_;
    int faceIndex_ = 0;
    SfntSummary summary_;
    std::optional<std::vector<std::uint32_t>> cidMap_;
    std::map<std::uint32_t, std::u16string> used_;
    std::optional<std::unordered_map<std::uint32_t, char32_t>> reverse_;
};

enum class FontSubsetting { Enabled, Disabled };

class FontEmbedder {
public:
    FontEmbedder(PdfWriter& writer, const text::HbFontRegistry& registry,
                 FontSubsetting subsetting = FontSubsetting::Enabled);

    // The entry of a face, created (and its object reserved) on first use. Throws
    // text::FontError for a face the registry does not know or cannot be read.
    FontEntry& get(const std::string& faceId);
    // Writes every font; call once after all pages, when the used glyphs are known.
    void finish();
    const std::vector<std::string>& warnings() const { return warnings_; }

private:
    void writeFont(FontEntry& entry);

    PdfWriter& writer_;
    const text::HbFontRegistry& registry_;
    FontSubsetting subsetting_;
    std::vector<std::unique_ptr<FontEntry>> entries_; // in order of first use
    std::unordered_map<std::string, FontEntry*> byFace_;
    std::vector<std::string> warnings_;
};

// The text each glyph of a run stands for, and whether the run needs an actual-text span
// because its glyphs do not map one-to-one and in order onto its characters.
struct GlyphTexts {
    std::vector<std::u16string> texts; // one per glyph
    bool needsActualText = false;
    std::u16string actualText; // the run's text
};

using ReverseLookup = std::function<std::optional<char32_t>(std::uint32_t glyph)>;

GlyphTexts mapGlyphTexts(const GlyphRun& run, const ReverseLookup& reverse);

// A ToUnicode CMap for (code, text) pairs; entries with empty text are left out.
std::string buildToUnicode(std::vector<std::pair<std::uint32_t, std::u16string>> entries);

// Gives the name of a graphics state with the given fill and stroke alpha.
using GraphicsStateFn = std::function<std::string(double fillAlpha, double strokeAlpha)>;

// Appends the operators showing `run` in `color` at `opacity` (multiplied with the colour's
// alpha). Records the glyphs in the run's font entry.
void showGlyphRun(ContentStream& content, FontEntry& font, const GlyphRun& run,
                  const model::Color& color, double opacity, const GraphicsStateFn& graphicsState);

} // namespace pagora::output
