#pragma once
// Fixtures shared by the text engine tests: every shipped font in one registry, UTF-8 literals
// as UTF-16, and a one-run paragraph to prepare.

#include <string>
#include <string_view>

#include "model/Utf.h"
#include "text/BundledFonts.h"
#include "text/HbFontRegistry.h"
#include "text/PreparedParagraph.h"

namespace pagora::text::test {

// All shipped fonts, registered once for the whole test program.
inline HbFontRegistry& shippedRegistry() {
    static HbFontRegistry* registry = [] {
        auto* r = new HbFontRegistry();
        loadBundledFonts(*r, readBundledFontFile);
        return r;
    }();
    return *registry;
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

} // namespace pagora::text::test
