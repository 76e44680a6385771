#pragma once
// The error raised for every defect of a compound file.

#include <stdexcept>

namespace pagora::import::pub {

// A compound file that cannot be read as such. The message is shown to people (wrapped by the
// Publisher importer), so it names the defect plainly.
class CfbError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace pagora::import::pub
