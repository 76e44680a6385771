/*
 * Decodes picture bytes into premultiplied ARGB images and caches them per asset id, along with
 * the address and length of the bytes they came from. picture() restarts decoding when those
 * change, either at once or on the global thread pool; a background result is posted to the
 * application object's thread and kept only while its entry still has the generation the job
 * started with. Jobs hold only a weak pointer to the shared state, so results that arrive after
 * the cache is gone are dropped.
 */
#include "canvas/ImageCache.h"

#include <iostream>

#include "import/picture/ImageSniff.h"
#include "import/picture/PictureDecode.h"

#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QImageReader>
#include <QMetaObject>
#include <QThreadPool>

namespace pagora::canvas {

namespace {

// Qt refuses image allocations above its own limit (256 MB by default), which is below what the
// largest allowed picture needs at four bytes per pixel; the pixel check below is the bound.
constexpr int kAllocationLimitMegabytes = 512;

} // namespace

QImage decodePicture(std::span<const std::uint8_t> bytes, std::string& error) {
    // 1. GIF, BMP, TIFF and WebP go through the program's own bounded decoders, the same ones
    //    PDF export uses, so the screen shows what the PDF will.
    // 2. Otherwise read the header and refuse a picture over the pixel budget before decoding.
    // 3. Decode, and convert to the format the raster painter draws fastest.
    const auto info = picture::sniffImage(bytes);
    if (info && picture::isConvertibleMime(info->mime)) {
        picture::DecodedPicture decoded = picture::decodeToRgba(bytes);
        if (!decoded.image) {
            error = "Picture cannot be decoded (" + decoded.error + ")";
            return {};
        }
        const picture::RgbaImage& rgba = *decoded.image;
        // The view wraps the decoder's buffer without copying; convertToFormat makes an image with
        // its own pixels, so the result outlives decoded.
        const QImage view(rgba.data.data(), rgba.width, rgba.height, rgba.width * 4,
                          QImage::Format_RGBA8888);
        return view.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    // This is a static QImageReader setting, so it applies to every reader in the process.
    QImageReader::setAllocationLimit(kAllocationLimitMegabytes);
    // fromRawData does not copy; the bytes stay valid because reading finishes within this call.
    const QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<qsizetype>(bytes.size()));
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(false);
    const QSize size = reader.size();
    // The sides are multiplied in 64 bits so large sides cannot overflow int: 12000 by 9000 is 108
    // million and is refused. An unreadable header gives an invalid size, which leaves the error
    // to read().
    if (size.isValid() &&
        static_cast<std::uint64_t>(size.width()) * static_cast<std::uint64_t>(size.height()) >
            kMaxPicturePixels) {
        error = "Picture too large (" + std::to_string(size.width()) + "×" +
                std::to_string(size.height()) + " pixels; the limit is 100 million)";
        return {};
    }
    QImage image = reader.read();
    if (image.isNull()) {
        error = "Picture cannot be decoded (" + reader.errorString().toStdString() + ")";
        return {};
    }
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

struct ImageCache::State {
    struct Entry {
        const std::uint8_t* data = nullptr; // the bytes it was made from
        std::size_t size = 0;
        // Zero only in an entry that operator[] has just created; each decode start takes a new
        // number from generations.
        std::uint64_t generation = 0;
        bool pending = false;
        QImage image;
        std::optional<std::string> error;
    };
    std::map<std::string, Entry> entries;
    std::uint64_t generations = 0;
    std::uint64_t version = 0;
    int pending = 0;
    std::function<void()> listener;
};

ImageCache::ImageCache(DecodeMode mode) : mode_(mode), state_(std::make_shared<State>()) {}

ImageCache::~ImageCache() = default;

const QImage* ImageCache::picture(const std::string& assetId, std::span<const std::uint8_t> bytes) {
    State::Entry& entry = state_->entries[assetId];
    // The bytes are compared by address and length, not by content.
    if (entry.data != bytes.data() || entry.size != bytes.size() || entry.generation == 0) {
        // The replaced job's result will meet another generation and be ignored, so it stops
        // counting now.
        if (entry.pending) --state_->pending;
        entry = State::Entry{};
        entry.data = bytes.data();
        entry.size = bytes.size();
        entry.generation = ++state_->generations;
        if (mode_ == DecodeMode::Immediate) {
            std::string error;
            entry.image = decodePicture(bytes, error);
            if (entry.image.isNull()) {
                entry.error = error;
                std::cerr << "[pagora] picture " << assetId << ": " << error << "\n";
            }
        } else {
            // The worker decodes a copy: the asset store may replace its bytes meanwhile.
            entry.pending = true;
            ++state_->pending;
            auto copy = std::make_shared<std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
            std::weak_ptr<State> weak = state_;
            const std::uint64_t generation = entry.generation;
            QThreadPool::globalInstance()->start([copy, weak, generation, assetId] {
                std::string error;
                QImage image = decodePicture(*copy, error);
                // Because it is queued to the application object, the handler runs on that
                // object's thread rather than on the worker's.
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [weak, generation, assetId, image = std::move(image), error] {
                        const std::shared_ptr<State> state = weak.lock();
                        if (!state) return;
                        const auto it = state->entries.find(assetId);
                        // An entry pruned, cleared or restarted since the job began is either gone
                        // or newer; the result is dropped, and the pending count, already lowered
                        // at that point, is left alone.
                        if (it == state->entries.end() || it->second.generation != generation)
                            return;
                        it->second.pending = false;
                        --state->pending;
                        if (image.isNull()) {
                            it->second.error = error;
                            std::cerr << "[pagora] picture " << assetId << ": " << error << "\n";
                        } else {
                            it->second.image = image;
                            // Only successes raise the version; failures still reach the listener.
                            ++state->version;
                        }
                        if (state->listener) state->listener();
                    },
                    Qt::QueuedConnection);
            });
        }
    }
    return entry.image.isNull() ? nullptr : &entry.image;
}

std::optional<std::string> ImageCache::failure(const std::string& assetId) const {
    const auto it = state_->entries.find(assetId);
    if (it == state_->entries.end()) return std::nullopt;
    return it->second.error;
}

bool ImageCache::busy() const {
    return state_->pending > 0;
}

std::uint64_t ImageCache::version() const {
    return state_->version;
}

void ImageCache::setListener(std::function<void()> listener) {
    state_->listener = std::move(listener);
}

void ImageCache::prune(const std::set<std::string>& keep) {
    for (auto it = state_->entries.begin(); it != state_->entries.end();) {
        if (keep.count(it->first)) {
            ++it;
            continue;
        }
        // Its job's result will find no entry, so it stops counting now.
        if (it->second.pending) --state_->pending;
        it = state_->entries.erase(it);
    }
}

void ImageCache::clear() {
    state_->entries.clear();
    // Outstanding jobs will find no entry when they report, so they leave the count alone.
    state_->pending = 0;
}

} // namespace pagora::canvas
