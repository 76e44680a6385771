#pragma once
// `pagora inspect FILE`: the inner structure of a foreign file as JSON, for people working on
// the file formats.

#include <iosfwd>

namespace pagora::app {

// Runs the subcommand. `args` are the arguments after "inspect". Writes the JSON to `out` and
// errors to `err`; returns 0 on success, 1 when the file cannot be read or is damaged, 2 for a
// usage error.
int runInspect(int argc, const char* const* args, std::ostream& out, std::ostream& err);

} // namespace pagora::app
