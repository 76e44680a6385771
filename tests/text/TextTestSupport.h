#pragma once
// Fixtures shared by the text engine tests: every shipped font in one registry, the monospaced
// face alone, UTF-8 literals as UTF-16, a one-run paragraph to prepare and a publication whose
// text measures exactly.

#include <string>
#include <string_view>

#include "model/NewRecords.h"
#include "model/Publication.h"
#include "model/Utf.h"
#include "text/BundledFonts.h"
#include "text/HbFontRegistry.h"
#include "text/LayoutResult.h"
#include "text/PreparedParagraph.h"

namespace pagora::text::test {

// All shipped fonts, registered once for the whole test program.
inline HbFontRegistry& shippedRegistry() {
    static HbFontRegistry* registry = [] {
        auto* r = new HbFontRegistry();
        loadShippedFaces(*r);
        return r;
    }();
    return *registry;
}

// The shipped monospaced face alone: at 10 pt every character is 6 pt wide.
inline const HbFontRegistry& monoRegistry() {
    static HbFontRegistry* registry = [] {
        auto* r = new HbFontRegistry();
        r->registerFont(readBundledFontFile("NotoSansMono-Regular.ttf"));
        return r;
    }();
    return *registry;
}

// A publication of `pages` pages without masters ("page_0", …) whose normal style sets `family`
// at 10 pt on exact 12 pt lines, without paragraph spacing or hyphenation, with the line-by-line
// composer and no widow or orphan control, so every line break is known.
inline model::Publication measuredPublication(int pages,
                                              const std::string& family = "Noto Sans Mono") {
    using model::Json;
    model::Publication pub;
    model::ParagraphStyle normal;
    normal.id = "ps_normal";
    normal.name = "Normal";
    normal.para = Json{{"spaceAfter", 0},      {"hyphenate", false},
                       {"composer", "greedy"}, {"widows", 1},
                       {"orphans", 1},         {"lineSpacing", {{"mode", "exact"}, {"value", 12}}}};
    normal.chars = Json{{"fontFamily", family}, {"fontSize", 10}};
    pub.paragraphStyles.put("ps_normal", std::make_shared<const model::ParagraphStyle>(normal));
    for (int i = 0; i < pages; ++i) {
        model::Page page = model::newPage("");
        page.masterId.reset();
        page.id = "page_" + std::to_string(i);
        pub.pages.push_back(std::make_shared<const model::Page>(page));
    }
    return pub;
}

inline std::u16string u(std::string_view utf8) {
    return model::utf8ToUtf16(utf8);
}

// A one-run paragraph whose character attributes the test adjusts before preparing.
struct Para {
    model::Paragraph paragraph;
    ParagraphInput input;

    explicit Para(std::string_view text, const std::string& family = "Noto Sans",
                  double size = 12) {
        model::Run run;
        run.text = u(text);
        paragraph.runs.push_back(run);
        input.baseChar.lang = "en";
        input.baseChar.fontFamily = family;
        input.baseChar.fontSize = size;
        input.runChars.push_back(input.baseChar);
        input.paragraph = &paragraph;
    }
    model::CharacterAttributes& chars() { return input.runChars.front(); }
    PreparedParagraph prepare() { return prepareParagraph(shippedRegistry(), input); }
};

// The characters the frame's glyph runs show, line after line (fields as their values).
inline std::string runText(const FrameLayout& frame) {
    std::u16string text;
    for (const LineLayout& line : frame.lines)
        for (const GlyphRun& run : line.runs)
            text += run.text;
    return model::utf16ToUtf8(text);
}

} // namespace pagora::text::test
