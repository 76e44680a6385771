#pragma once
// Read-only access to an OLE compound file held in memory: its list of storages and streams
// and the bytes of any stream by path.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "import/pub/CfbError.h"
#include "import/pub/CompoundDirectory.h"
#include "import/pub/CompoundHeader.h"
#include "import/pub/MiniStream.h"
#include "import/pub/SectorTable.h"

namespace pagora::import::pub {

// An opened compound file. It addresses the caller's bytes in place: they must outlive it.
// Not safe to share between threads (the mini stream is built on first use).
class CompoundFile {
public:
    // Storages and streams sorted by path.
    const std::vector<CompoundEntry>& entries() const { return directory_.entries; }
    // Entries left out because their path was too long or their storage nested too deep.
    std::size_t skipped() const { return directory_.skipped; }
    const CompoundHeader& header() const { return header_; }

    // True when a stream has this path (ASCII case ignored).
    bool hasStream(std::string_view path) const;
    // A copy of the stream's bytes (shorter than its size when its chain ends early), or none
    // when no stream has that path; ASCII case is ignored. Throws CfbError when the stream is
    // larger than the file or its chain is broken.
    std::optional<std::vector<std::uint8_t>> stream(std::string_view path) const;

private:
    friend CompoundFile openCompoundFile(Bytes bytes);
    CompoundFile(Bytes bytes, const CompoundHeader& header);

    Bytes bytes_;
    CompoundHeader header_;
    SectorSpace sectors_;
    SectorTable fat_;
    CompoundDirectory directory_;
    mutable std::unique_ptr<MiniStream> miniStream_;
};

// Opens a compound file: checks the header, rebuilds the FAT and walks the directory. Throws
// CfbError with the defect's message. The bytes must outlive the result.
CompoundFile openCompoundFile(Bytes bytes);

} // namespace pagora::import::pub
