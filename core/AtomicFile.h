#pragma once
// Replacing a file so that it is always either fully the old or fully the new content.

#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>

namespace pagora::core {

// A replacement that failed; the message is the operating system's error text.
class AtomicWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes `bytes` to `target`, replacing an existing file:
// 1. create ".{name}.{pid}-{counter}.pagora-tmp" beside the target (never an existing file, so a
//    planted link cannot redirect the write), with the target's permissions when it exists;
// 2. write every byte, flush it to the disk and close;
// 3. rename it over the target and flush the directory entry.
// On failure the temporary file is removed and AtomicWriteError is thrown; the target is untouched.
void replaceFileAtomically(const std::filesystem::path& target,
                           std::span<const std::uint8_t> bytes);

} // namespace pagora::core
