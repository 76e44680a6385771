#pragma once
// The metafile converter as the Publisher picture store uses it: one budget shared by all the
// metafiles of one file, and the converted SVG handed on as the picture's bytes.

#include "import/pub/PictureStore.h"

namespace pagora::metafile {

// A converter with a fresh shared budget; make one per file read.
import::pub::MetafileConverter publisherMetafileConverter();

} // namespace pagora::metafile
