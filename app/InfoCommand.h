#pragma once
// `pagora info IN`: what a publication holds and how it lays out: pages and their size, masters,
// stories whose text does not fit, fonts used and substituted, embedded fonts, and the repairs
// made while opening it.

#include <iosfwd>

namespace pagora::app {

// Runs the subcommand. `args` are the arguments after "info". The report goes to `out` (text, or
// JSON with --json), errors to `err`; returns 0 on success, 1 when the input cannot be opened,
// 2 for a usage error.
int runInfo(int argc, const char* const* args, std::ostream& out, std::ostream& err);

} // namespace pagora::app
