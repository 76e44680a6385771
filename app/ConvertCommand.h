#pragma once
// `pagora convert IN OUT.pdtp`: any file the program opens, saved as a publication file with its
// pictures and embedded fonts.

#include <iosfwd>

namespace pagora::app {

// Runs the subcommand. `args` are the arguments after "convert". Repairs made while opening are
// printed to `err` as warnings, errors too; returns 0 on success, 1 when the input cannot be
// opened or the file cannot be written, 2 for a usage error.
int runConvert(int argc, const char* const* args, std::ostream& out, std::ostream& err);

} // namespace pagora::app
