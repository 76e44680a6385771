/*
 * Opens a compound file and serves stream bytes by case-folded path. The constructor builds the
 * FAT before the directory, because the directory chain is followed through the FAT. Streams below
 * the header's cutoff are read through a mini stream that is built on the first such request and
 * then kept. Larger streams are read straight from their sector chains.
 */
#include "import/pub/CompoundFile.h"

#include <string>

namespace pagora::import::pub {

CompoundFile::CompoundFile(Bytes bytes, const CompoundHeader& header)
    : bytes_(bytes), header_(header), sectors_(bytes, header.sectorSize) {
    // The FAT cannot have more sectors than the file; checking first bounds every table below.
    if (header_.fatSectorCount > sectors_.sectorCount() + 1) {
        throw CfbError("FAT sector count exceeds file size");
    }
    fat_ = readFat(header_, sectors_);
    directory_ = readDirectory(header_, sectors_, fat_);
}

CompoundFile openCompoundFile(Bytes bytes) {
    return CompoundFile(bytes, readCompoundHeader(bytes));
}

bool CompoundFile::hasStream(std::string_view path) const {
    return directory_.streams.contains(foldPath(path));
}

std::optional<std::vector<std::uint8_t>> CompoundFile::stream(std::string_view path) const {
    const auto found = directory_.streams.find(foldPath(path));
    if (found == directory_.streams.end()) return std::nullopt;
    const StreamLocation& location = found->second;
    // A declared size above the whole file length cannot be backed by any chain, so it is refused
    // before either table is touched.
    if (location.size > bytes_.size()) {
        throw CfbError("Stream '" + location.path + "' is larger than the file");
    }
    // An empty stream needs neither table, so a broken mini stream cannot spoil it.
    if (location.size == 0) return std::vector<std::uint8_t>{};
    // With the default cutoff of 4096, a 300-byte stream is read from 64-byte mini sectors and a
    // 5000-byte one from regular sectors.
    if (location.size < header_.miniStreamCutoff) {
        if (!miniStream_) {
            miniStream_ =
                std::make_unique<MiniStream>(header_, sectors_, fat_, directory_.rootStartSector,
                                             directory_.rootSize, bytes_.size());
        }
        return miniStream_->read(location.startSector, location.size, location.path);
    }
    return readSectorStream(sectors_, fat_, location.startSector, location.size, location.path);
}

} // namespace pagora::import::pub
