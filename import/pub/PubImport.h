#pragma once
// Importing a Publisher publication: checks the file, runs the readers in order (structure,
// drawing layer, text, objects per page, pictures) under one import budget, and builds the
// publication with its import report.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "import/CancelToken.h"
#include "import/ImportReport.h"
#include "import/pub/ImportBudget.h"
#include "import/pub/PubDocument.h"
#include "import/pub/PubFormatError.h"
#include "import/pub/PublicationBuilder.h"

namespace pagora::import::pub {

struct PubImportOptions {
    // Decodes the pictures the publication uses; without one, pictures import as empty frames.
    PictureReader readPictures;
    // Polled through the import budget; a stop request ends the import with ImportStopped.
    std::optional<CancelToken> cancel;
};

struct PubImportResult {
    model::Publication doc;
    AssetBytesMap assets;
    ImportReport report;
    std::vector<InlineObjectRequest> inlineObjects;
};

// Reads the file into the interchange record. Throws PubFormatError when the file is not a
// Publisher 2003+ file or its container is broken; everything else goes to the report.
PubDocument readPubFile(Bytes bytes, PubReport& report, ImportBudget& budget,
                        const PubImportOptions& options = {});

// The whole import. Throws PubFormatError as readPubFile does.
PubImportResult importPub(Bytes bytes, const std::string& fileName,
                          const PubImportOptions& options = {});

// The message people see for an import that failed with this error, naming the file.
std::string pubFormatErrorMessage(const PubFormatError& error, const std::string& fileName);

} // namespace pagora::import::pub
