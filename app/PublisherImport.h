#pragma once
// The import plug-in that opens Publisher files as publications in the application: the
// importer runs on a worker thread through the document import flow.

#include "core/Bootstrap.h"

namespace pagora::app {

// Plug-in "pagora.import": claims ".pub" files for the open paths and imports them with the
// time limit, cancel and report of the document import flow.
core::ImportPlugin publisherImportPlugin();

} // namespace pagora::app
