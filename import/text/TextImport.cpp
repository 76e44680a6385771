/*
 * Brings converted documents into the editor. importTextFile runs textFileToParagraphs and hands
 * the paragraphs to insertParagraphsAsText. That function either pastes them into the story being
 * edited, or builds a new story and text frame and inserts both through Editor::apply.
 * textImporters registers four entries that all call importTextFile, so the converter depends on
 * the file name, not on which entry was used.
 */
#include "import/text/TextImport.h"

#include <algorithm>

#include "core/Clipboard.h"
#include "import/picture/PlaceImage.h"
#include "import/text/TextFile.h"
#include "model/ItemOperations.h"
#include "model/NewRecords.h"
#include "model/Utf.h"

namespace pagora::import::text {

namespace {

// Room a box started at the drop point must keep below it, in points.
constexpr double kMinDropRoom = 36;

std::string baseName(const std::string& fileName) {
    // Both separators count, so "dir\\a.txt" and "dir/a.txt" both give "a.txt".
    const auto slash = fileName.find_last_of("/\\");
    return slash == std::string::npos ? fileName : fileName.substr(slash + 1);
}

} // namespace

core::ContentImportResult insertParagraphsAsText(core::Editor& editor,
                                                 std::vector<model::Paragraph> paragraphs,
                                                 std::vector<std::string> warnings,
                                                 std::optional<model::Point> dropPoint,
                                                 const std::string& name) {
    core::ContentImportResult result;
    result.warnings = std::move(warnings);
    if (paragraphs.empty()) paragraphs.push_back(model::makeParagraph());
    if (editor.isEditingText()) {
        core::ClipboardPayload payload;
        payload.kind = core::ClipboardPayload::Kind::Text;
        for (std::size_t k = 0; k < paragraphs.size(); ++k) {
            // The plain-text form joins paragraphs with LF. It is built before the paragraphs are
            // moved into the payload below.
            if (k) payload.plainText.push_back('\n');
            payload.plainText += model::utf16ToUtf8(model::paragraphText(paragraphs[k]));
        }
        payload.paragraphs = std::move(paragraphs);
        // The edited frame's id is taken from the text selection before pasting and is reported
        // only if pastePayload succeeds.
        const std::string frameId = editor.selection().text->frameId;
        if (core::pastePayload(editor, payload)) result.itemId = frameId;
        return result;
    }
    model::Rect box = picture::activeMarginBox(editor);
    // The drop point moves only the top edge and must leave more than kMinDropRoom below it. With
    // a margin box at y 72, height 648 and a drop at y 300, 300 < 684 holds, so the box becomes y
    // 300, height 420.
    if (dropPoint && dropPoint->y > box.y && dropPoint->y < box.y + box.height - kMinDropRoom) {
        box.height -= dropPoint->y - box.y;
        box.y = dropPoint->y;
    }
    model::Story story = model::newStory();
    std::vector<model::ParagraphPtr> shared;
    shared.reserve(paragraphs.size());
    // Each paragraph is moved into a shared const pointer, the form ParagraphList is built from.
    for (model::Paragraph& p : paragraphs)
        shared.push_back(std::make_shared<const model::Paragraph>(std::move(p)));
    story.paragraphs = model::ParagraphList(shared.begin(), shared.end());
    model::Item frame = model::newTextFrame(box, story.id);
    if (auto* data = std::get_if<model::TextFrameData>(&frame.data))
        data->columns = editor.publication()->setup.columns;
    if (!name.empty()) frame.name = baseName(name);
    // The id is copied now because frame is moved into the publication inside the apply callback.
    const std::string frameId = frame.id;
    const std::string container = editor.activeContainerId();
    core::ApplyOptions options;
    options.selectionAfter = core::Selection{{frameId}, std::nullopt};
    bool applied = false;
    try {
        // A refused apply and an ItemOperationError thrown by the insertion both end as a warning,
        // with no item id in the result.
        applied = editor.apply(
            "Import text",
            [&](model::Publication& p) {
                model::insertTextFrameWithStory(p, container, std::move(frame), std::move(story));
            },
            options);
    } catch (const model::ItemOperationError&) {
        applied = false;
    }
    if (applied)
        result.itemId = frameId;
    else
        result.warnings.push_back(baseName(name) + ": the text could not be inserted.");
    return result;
}

core::ContentImportResult importTextFile(core::Editor& editor, std::span<const std::uint8_t> bytes,
                                         const std::string& fileName,
                                         std::optional<model::Point> dropPoint) {
    Converted converted = textFileToParagraphs(bytes, fileName);
    // Only a result with no paragraphs and some warnings stops here, as for a legacy .doc. An
    // empty conversion without warnings still inserts one empty paragraph.
    if (converted.paragraphs.empty() && !converted.warnings.empty())
        return {std::nullopt, std::move(converted.warnings)};
    return insertParagraphsAsText(editor, std::move(converted.paragraphs),
                                  std::move(converted.warnings), dropPoint, fileName);
}

std::vector<core::Importer> textImporters() {
    return {
        {"import.text", "Text file", {"txt", "text"}, {"text/plain"}, importTextFile},
        {"import.markdown", "Markdown", {"md", "markdown"}, {"text/markdown"}, importTextFile},
        {"import.html",
         "Web page (HTML)",
         {"html", "htm", "xhtml"},
         {"text/html", "application/xhtml+xml"},
         importTextFile},
        {"import.docx",
         "Word document",
         {"docx"},
         {"application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
         importTextFile},
    };
}

} // namespace pagora::import::text
