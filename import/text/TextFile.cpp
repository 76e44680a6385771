/*
 * Picks a converter for an imported text document from its lower-cased extension and its first
 * bytes. DOCX takes the raw bytes; every other converter gets the bytes decoded once by
 * decodeText. Markdown, HTML and plain-text results all come back as a Converted holding
 * paragraphs and warnings.
 */
#include "import/text/TextFile.h"

#include "import/text/Docx.h"
#include "import/text/Html.h"
#include "import/text/Markdown.h"
#include "import/text/PlainText.h"
#include "import/text/TextDecode.h"

namespace pagora::import::text {

namespace {

bool startsLikeHtml(std::u16string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t' || text[i] == u'\r' ||
                               text[i] == u'\n' || text[i] == u'\f' || text[i] == 0xFEFF))
        ++i;
    std::string head;
    // Looks at up to 14 characters after leading whitespace, the length of "<!doctype html". ASCII
    // capitals are lower-cased and other characters become '?', so the match ignores case.
    for (; i < text.size() && head.size() < 14; ++i)
        head.push_back(
            text[i] < 0x80
                ? static_cast<char>(text[i] >= u'A' && text[i] <= u'Z' ? text[i] + 32 : text[i])
                : '?');
    return head.starts_with("<!doctype html") || head.starts_with("<html");
}

} // namespace

std::string lowerExtension(std::string_view fileName) {
    const std::size_t dot = fileName.rfind('.');
    // With no dot the whole name is the extension, so "README" yields "readme"; a name ending in a
    // dot yields "".
    std::string ext(dot == std::string_view::npos ? fileName : fileName.substr(dot + 1));
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return ext;
}

Converted textFileToParagraphs(std::span<const std::uint8_t> bytes, std::string_view fileName) {
    const std::string ext = lowerExtension(fileName);
    // A ZIP signature sends files with other or absent extensions to the DOCX reader, but not
    // files named txt, md, html or htm.
    const bool zipSignature = bytes.size() >= 2 && bytes[0] == 'P' && bytes[1] == 'K';
    if (ext == "docx" || ext == "docm" ||
        (zipSignature && ext != "txt" && ext != "md" && ext != "html" && ext != "htm"))
        return docxToParagraphs(bytes);
    if (ext == "doc") return {{}, {"Legacy .doc files are not supported; save as .docx."}};
    const std::u16string text = decodeText(bytes);
    if (ext == "md" || ext == "markdown") return markdownToParagraphs(text);
    if (ext == "html" || ext == "htm" || ext == "xhtml" || (ext != "txt" && startsLikeHtml(text)))
        return parseHtml(text);
    return {plainTextToParagraphs(std::u16string_view(text)), {}};
}

} // namespace pagora::import::text
