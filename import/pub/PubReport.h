#pragma once
// The Publisher readers report into the shared import report builder.

#include "import/ImportReport.h"

namespace pagora::import::pub {

using import::ReportSeverity;
using import::severityName;
using PubReport = import::ImportReportBuilder;
using PubReportEntry = import::ReportEntry;

} // namespace pagora::import::pub
