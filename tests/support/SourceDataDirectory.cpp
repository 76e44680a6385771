// Test programs and benchmarks run from their build folders, where no data folder lies beside
// them: their data lookups go to the source tree's data folder (PAGORA_DATA_DIR in the
// environment still wins, which is how tests run the program without shipped data).
#include "text/DataDirectory.h"

namespace {

const bool kDataDirectorySet = [] {
    pagora::text::setDataDirectory(PAGORA_DATA_DIR);
    return true;
}();

} // namespace
