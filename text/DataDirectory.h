#pragma once
// Where the data that ships with the program (fonts, hyphenation patterns, message catalogues)
// is found at run time. Nothing about the source tree is compiled in: a copy of the program run
// from its build folder, an installed copy and a relocated copy each find their own data.

#include <filesystem>

namespace pagora::text {

// The data folder, decided once per process:
//  1. the folder named by the environment variable PAGORA_DATA_DIR, when it is set and not
//     empty (taken as it is, even when it holds nothing: a way to run without shipped data);
//  2. else a folder set with setDataDirectory (test programs and benchmarks);
//  3. else "data" beside the executable, as the build creates it;
//  4. else "../share/pagora" from the executable's folder, where `cmake --install` puts it.
// The first existing folder of 3 and 4 wins; when neither exists the answer is the installed
// location, whose files then fail to open with messages that name it.
const std::filesystem::path& dataDirectory();

// Sets the folder that dataDirectory answers when PAGORA_DATA_DIR is not set. Only takes effect
// before the first call of dataDirectory.
void setDataDirectory(std::filesystem::path folder);

// The folder the running executable lies in, or an empty path when the system does not say.
std::filesystem::path executableDirectory();

} // namespace pagora::text
