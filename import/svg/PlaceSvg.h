#pragma once
// Placing SVG drawings and Windows metafiles (converted to SVG) on the page being edited, as one
// picture frame whose SVG every output draws as vector content.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "core/Editor.h"
#include "core/ExtensionRegistry.h"
#include "model/Geometry.h"

namespace pagora::svgimport {

// Reads the SVG (UTF-8, or UTF-16 with its byte order mark) and inserts a frame showing it in one
// step labelled "Insert SVG", selecting it: the drawing's size at 0.75 pt per CSS pixel, scaled
// down to fit the active margin box and centred on the drop point or the page centre. A file
// without an svg element or without anything drawable inserts nothing; the reader's warnings
// are passed on either way, prefixed by the file name.
core::ContentImportResult placeSvg(core::Editor& editor, std::span<const std::uint8_t> bytes,
                                   const std::string& fileName,
                                   std::optional<model::Point> dropPoint);

// Converts an EMF or WMF file and places the SVG under the file name with its extension
// replaced by ".svg"; a file that is neither, or whose conversion fails, inserts nothing and
// says why.
core::ContentImportResult placeMetafile(core::Editor& editor, std::span<const std::uint8_t> bytes,
                                        const std::string& fileName,
                                        std::optional<model::Point> dropPoint);

// Reads the SVG, or converts the EMF or WMF file, and inserts the drawing as the publication's
// own items in one step labelled "Insert SVG", selecting them: path shapes, picture frames for
// embedded pictures, text boxes for text, groups for grouping elements, several items grouped
// under the file's name. The drawing is sized and centred as placeSvg sizes its frame. Whatever
// the items cannot hold is named in the warnings.
core::ContentImportResult placeSvgShapes(core::Editor& editor, std::span<const std::uint8_t> bytes,
                                         const std::string& fileName,
                                         std::optional<model::Point> dropPoint);

// "import.svg" ("SVG drawing") and "import.metafile" ("Windows metafile").
core::Importer svgImporter();
// "import.svgShapes" ("SVG drawing as shapes"): placeSvgShapes, chosen by its id only (it claims
// no extension, so files go to the picture importers by default).
core::Importer svgShapesImporter();
core::Importer metafileImporter();

} // namespace pagora::svgimport
