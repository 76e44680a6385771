#pragma once
// The bytes of a publication's assets (pictures, embedded fonts), keyed by asset id and kept beside
// the publication. Byte buffers are immutable and shared between copies of the store.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace pagora::core {

using Bytes = std::vector<std::uint8_t>;
using AssetBytes = std::shared_ptr<const Bytes>;
using AssetStore = std::map<std::string, AssetBytes>;

} // namespace pagora::core
