#pragma once
// Places a picture file as a new picture frame on the page being edited, as one undoable step.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "core/Editor.h"
#include "core/ExtensionRegistry.h"
#include "model/Geometry.h"

namespace pagora::picture {

// The active page minus its margins (left and right as the page's side gives them), each side
// at least 1 pt long.
model::Rect activeMarginBox(const core::Editor& editor);

// Sniffs the file, makes it embeddable, and inserts the asset and a frame holding it in one step
// labelled "Insert picture", selecting the frame. The frame has the picture's natural size at its
// resolution (96 dpi when it states none or an implausible one), scaled down to fit the active
// margin box, centred on the drop point or the page centre, with the picture filling it. A file
// that is not a picture, or whose picture cannot be decoded, inserts nothing: the warnings say
// why.
core::ContentImportResult placeImage(core::Editor& editor, std::span<const std::uint8_t> bytes,
                                     const std::string& fileName,
                                     std::optional<model::Point> dropPoint);

// The picture importer ("import.image", "Picture"): picture file extensions and MIME types, with
// Inserts a picture frame of the box showing the asset (whose bytes go into the editor's store)
// into the active page or master, filled and selected, as one step with the label. When it
// cannot be inserted, the bytes are dropped again and `failure` becomes the result's warning.
core::ContentImportResult insertPictureFrame(core::Editor& editor, const model::Asset& asset,
                                             core::Bytes bytes, const model::Rect& box,
                                             const std::string& label, const std::string& failure);

// placeImage as its import.
core::Importer imageImporter();

} // namespace pagora::picture
