#pragma once
// Decoded pictures for the screen, per asset: decoded once from the asset's bytes, again only when
// those bytes change. In the window pictures decode on a worker thread and the cache's listeners
// hear when one is ready; exports decode at once on the calling thread.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include <QImage>

namespace pagora::canvas {

// The most pixels a picture may have; larger ones are refused before any pixel memory is taken
// (the PDF decoder's limit).
inline constexpr std::uint64_t kMaxPicturePixels = 100'000'000;

// Decodes PNG, JPEG, GIF, BMP, TIFF or WebP bytes into a premultiplied ARGB image. On failure the
// image is null and `error` says why, for the user ("Picture too large (…)", "Picture cannot be
// decoded (…)").
QImage decodePicture(std::span<const std::uint8_t> bytes, std::string& error);

enum class DecodeMode { Background, Immediate };

class ImageCache {
public:
    explicit ImageCache(DecodeMode mode = DecodeMode::Background);
    ~ImageCache();
    ImageCache(const ImageCache&) = delete;
    ImageCache& operator=(const ImageCache&) = delete;

    // The picture decoded from `bytes`, or null while it decodes or when it failed. The first
    // request for an asset, or one with other bytes than before, starts the decoding.
    const QImage* picture(const std::string& assetId, std::span<const std::uint8_t> bytes);
    // Why the asset's picture failed; none while it decodes, after success or when never asked.
    std::optional<std::string> failure(const std::string& assetId) const;
    // Whether any decoding is still running.
    bool busy() const;
    // Incremented whenever a background decoding finishes with a picture.
    std::uint64_t version() const;
    // Called on the interface thread after every finished background decoding (success or not).
    void setListener(std::function<void()> listener);
    // Drops the entries of assets not in `keep`.
    void prune(const std::set<std::string>& keep);
    void clear();

private:
    struct State;
    DecodeMode mode_;
    std::shared_ptr<State> state_;
};

} // namespace pagora::canvas
