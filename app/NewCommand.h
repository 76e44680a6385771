#pragma once
// `pagora new OUT.pdtp`: a new blank publication, made as the application's new-publication flow
// makes it, saved as a publication file.

#include <iosfwd>

namespace pagora::app {

// Runs the subcommand. `args` are the arguments after "new". Errors go to `err`; returns 0 on
// success, 1 when the file cannot be written, 2 for a usage error (checked before anything is
// written).
int runNew(int argc, const char* const* args, std::ostream& out, std::ostream& err);

} // namespace pagora::app
