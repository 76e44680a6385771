#pragma once
// Text documents into the open publication: into the story being edited, or into a new text box
// over the page's margin area, as one undoable step.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/Editor.h"
#include "core/ExtensionRegistry.h"
#include "model/Geometry.h"
#include "model/Story.h"

namespace pagora::import::text {

// Inserts the paragraphs (an empty list counts as one empty paragraph). While text is edited
// they replace the selected range as formatted text and the result names the edited frame;
// otherwise a new story in a new text box over the active page's margin area (starting at the
// drop point's height when that leaves more than 36 pt), named after the file and selected, in
// one step labelled "Import text". The warnings are passed through.
core::ContentImportResult insertParagraphsAsText(core::Editor& editor,
                                                 std::vector<model::Paragraph> paragraphs,
                                                 std::vector<std::string> warnings,
                                                 std::optional<model::Point> dropPoint,
                                                 const std::string& name);

// Converts the file and inserts it; a file that gives no paragraphs but warnings inserts nothing
// and returns the warnings.
core::ContentImportResult importTextFile(core::Editor& editor, std::span<const std::uint8_t> bytes,
                                         const std::string& fileName,
                                         std::optional<model::Point> dropPoint);

// The text importers in registration order: "import.text", "import.markdown", "import.html",
// "import.docx".
std::vector<core::Importer> textImporters();

} // namespace pagora::import::text
