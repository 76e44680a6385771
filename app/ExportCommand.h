#pragma once
// `pagora export IN OUT.pdf`: lays out a publication (.pdtp or a bare document.json) with the
// shipped fonts and writes it as a print-ready PDF with the export dialog's options as flags.

#include <iosfwd>

namespace pagora::app {

// Runs the subcommand. `args` are the arguments after "export". Export warnings, progress and
// errors go to `err`; returns 0 on success, 1 when the input cannot be read or the PDF cannot be
// made or written, 2 for a usage error. When the environment variable SOURCE_DATE_EPOCH is set,
// every date in the PDF comes from it, so the same publication always gives the same bytes.
int runExport(int argc, const char* const* args, std::ostream& out, std::ostream& err);

} // namespace pagora::app
