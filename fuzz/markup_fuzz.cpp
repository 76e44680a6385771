// Fuzzes the tolerant markup parser in both modes: every input must give a tree, in linear time,
// without deep recursion, and entity decoding must never read past the text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "markup/MarkupParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    pagora::markup::ParseOptions html;
    html.html = true;
    for (const auto* options : {&html, static_cast<pagora::markup::ParseOptions*>(nullptr)}) {
        const pagora::markup::Node root =
            options ? pagora::markup::parseXml(text, *options) : pagora::markup::parseXml(text);
        (void)root.textContent();
    }
    (void)pagora::markup::decodeEntities(text);
    return 0;
}
