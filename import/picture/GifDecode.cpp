#include "import/picture/GifDecode.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "import/picture/ByteReader.h"

namespace pagora::picture {

namespace {

using Palette = std::array<std::array<std::uint8_t, 3>, 256>;

// Reads a colour table of `entries` colours at `at`, as far as the file holds it; returns where
// the table ends.
std::size_t readColorTable(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t entries,
                           Palette& table) {
    table = {};
    for (std::size_t i = 0; i < entries && at + i * 3 + 2 < bytes.size(); ++i)
        table[i] = {bytes[at + i * 3], bytes[at + i * 3 + 1], bytes[at + i * 3 + 2]};
    return at + entries * 3;
}

// Skips a chain of data sub-blocks; returns the position after the terminator.
std::size_t skipSubBlocks(std::span<const std::uint8_t> bytes, std::size_t at) {
    while (at < bytes.size()) {
        const std::size_t length = bytes[at];
        ++at;
        if (length == 0) break;
        at += length;
    }
    return std::min(at, bytes.size());
}

// The bits of the LZW data, read across the sub-blocks it is split into, least significant
// bit first.
class SubBlockBits {
public:
    SubBlockBits(std::span<const std::uint8_t> bytes, std::size_t at) : bytes_(bytes), pos_(at) {}

    // The next code of `size` bits, or none when the data ends.
    std::optional<unsigned> read(int size) {
        while (count_ < size) {
            if (blockLeft_ == 0) {
                if (pos_ >= bytes_.size() || bytes_[pos_] == 0) return std::nullopt;
                blockLeft_ = bytes_[pos_++];
            }
            if (pos_ >= bytes_.size()) return std::nullopt;
            buffer_ |= static_cast<std::uint32_t>(bytes_[pos_++]) << count_;
            count_ += 8;
            --blockLeft_;
        }
        const unsigned code = buffer_ & ((1u << size) - 1);
        buffer_ >>= size;
        count_ -= size;
        return code;
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t pos_;
    std::size_t blockLeft_ = 0;
    std::uint32_t buffer_ = 0;
    int count_ = 0;
};

// Where the frame's rows go: its pixels in order, placed on the screen row by row (in the four
// interlace passes when asked), clipped to the screen.
class FrameWriter {
public:
    FrameWriter(RgbaImage& image, const Palette& palette, int transparent, std::int64_t left,
                std::int64_t top, std::int64_t width, std::int64_t height, bool interlaced)
        : image_(image), palette_(palette), transparent_(transparent), left_(left), top_(top),
          width_(width), height_(height), interlaced_(interlaced) {
        row_ = rowFor(0);
    }

    bool done() const { return rowIndex_ >= height_ || emitted_ >= kMaxEmits; }

    void put(std::uint8_t index) {
        ++emitted_;
        const std::int64_t x = left_ + column_, y = top_ + row_;
        if (index != transparent_ && x < image_.width && y < image_.height) {
            std::uint8_t* out = image_.data.data() + (static_cast<std::size_t>(y) *
                                                          static_cast<std::size_t>(image_.width) +
                                                      static_cast<std::size_t>(x)) *
                                                         4;
            out[0] = palette_[index][0];
            out[1] = palette_[index][1];
            out[2] = palette_[index][2];
            out[3] = 255;
        }
        if (++column_ >= width_) {
            column_ = 0;
            ++rowIndex_;
            row_ = rowFor(rowIndex_);
        }
    }

private:
    // A frame may be far wider or taller than the screen; its pixels outside the screen still
    // pass through here. This many is several times any picture the pixel budget allows, so a
    // hostile frame ends after a bounded amount of work.
    static constexpr std::uint64_t kMaxEmits = 4 * kMaxPixels;

    std::int64_t rowFor(std::int64_t index) const {
        if (!interlaced_) return index;
        static constexpr int kStart[4] = {0, 4, 2, 1};
        static constexpr int kStep[4] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass) {
            const std::int64_t rows = height_ > kStart[pass]
                                          ? (height_ - kStart[pass] + kStep[pass] - 1) / kStep[pass]
                                          : 0;
            if (index < rows) return kStart[pass] + index * kStep[pass];
            index -= rows;
        }
        return height_;
    }

    RgbaImage& image_;
    const Palette& palette_;
    int transparent_;
    std::int64_t left_, top_, width_, height_;
    bool interlaced_;
    std::int64_t column_ = 0, rowIndex_ = 0, row_ = 0;
    std::uint64_t emitted_ = 0;
};

// Decodes the LZW codes (clear and end codes, codes of up to 12 bits, a dictionary of 4096
// strings) into the writer until the frame is complete or the data ends or breaks.
void decodeLzw(SubBlockBits& bits, int minCodeSize, FrameWriter& out) {
    constexpr int kMaxCodes = 4096;
    std::array<std::uint16_t, kMaxCodes> prefix{};
    std::array<std::uint8_t, kMaxCodes> suffix{};
    std::array<std::uint8_t, kMaxCodes> stack{};
    const unsigned clear = 1u << minCodeSize, end = clear + 1;
    int codeSize = minCodeSize + 1;
    unsigned next = clear + 2;
    int previous = -1; // the previous code, or -1 right after a clear
    std::uint8_t first = 0;
    for (unsigned c = 0; c < clear; ++c)
        suffix[c] = static_cast<std::uint8_t>(c);
    while (!out.done()) {
        const auto code = bits.read(codeSize);
        if (!code || *code == end) return;
        if (*code == clear) {
            codeSize = minCodeSize + 1;
            next = clear + 2;
            previous = -1;
            continue;
        }
        if (previous < 0) {
            if (*code >= clear) return; // the first code after a clear must be a literal
            first = static_cast<std::uint8_t>(*code);
            out.put(first);
            previous = static_cast<int>(*code);
            continue;
        }
        unsigned current = *code;
        std::size_t depth = 0;
        if (current >= next) {
            if (current > next) return; // a code not yet defined: damaged data
            stack[depth++] = first;
            current = static_cast<unsigned>(previous);
        }
        while (current >= clear && depth < stack.size()) {
            stack[depth++] = suffix[current];
            current = prefix[current];
        }
        if (depth >= stack.size()) return;
        first = static_cast<std::uint8_t>(current);
        stack[depth++] = first;
        while (depth > 0 && !out.done())
            out.put(stack[--depth]);
        if (next < kMaxCodes) {
            prefix[next] = static_cast<std::uint16_t>(previous);
            suffix[next] = first;
            ++next;
            if (next == (1u << codeSize) && codeSize < 12) ++codeSize;
        }
        previous = static_cast<int>(*code);
    }
}

} // namespace

std::optional<RgbaImage> decodeGif(std::span<const std::uint8_t> bytes) {
    // 1. Header and logical screen; the global colour table when its flag is set.
    // 2. Blocks up to the first image: extensions are skipped, a graphic control extension may
    //    name the transparent index.
    // 3. The image descriptor with its optional local table, then its LZW data decoded into the
    //    screen.
    const ByteReader in(bytes);
    if (bytes.size() < 13 || std::memcmp(bytes.data(), "GIF8", 4) != 0) return std::nullopt;
    const int width = *in.le16(6), height = *in.le16(8);
    if (!withinPixelBudget(width, height)) return std::nullopt;
    const std::uint8_t screenFlags = bytes[10];
    Palette global{};
    bool haveGlobal = false;
    std::size_t pos = 13;
    if (screenFlags & 0x80) {
        pos = readColorTable(bytes, pos, std::size_t{2} << (screenFlags & 7), global);
        haveGlobal = true;
    }
    int transparent = -1;
    while (pos < bytes.size()) {
        const std::uint8_t block = bytes[pos++];
        if (block == 0x21) {
            if (pos >= bytes.size()) return std::nullopt;
            const std::uint8_t label = bytes[pos++];
            if (label == 0xF9 && in.has(pos, 5) && bytes[pos] >= 4) {
                const std::uint8_t flags = bytes[pos + 1];
                transparent = (flags & 1) ? bytes[pos + 4] : -1;
            }
            pos = skipSubBlocks(bytes, pos);
        } else if (block == 0x2C) {
            if (!in.has(pos, 9)) return std::nullopt;
            const std::int64_t left = *in.le16(pos), top = *in.le16(pos + 2);
            const std::int64_t frameWidth = *in.le16(pos + 4), frameHeight = *in.le16(pos + 6);
            const std::uint8_t flags = bytes[pos + 8];
            pos += 9;
            Palette local{};
            const Palette* palette = haveGlobal ? &global : nullptr;
            if (flags & 0x80) {
                pos = readColorTable(bytes, pos, std::size_t{2} << (flags & 7), local);
                palette = &local;
            }
            if (!palette || pos >= bytes.size()) return std::nullopt;
            const int minCodeSize = bytes[pos++];
            if (minCodeSize < 1 || minCodeSize > 11) return std::nullopt;
            RgbaImage image = blankImage(width, height);
            if (frameWidth > 0 && frameHeight > 0) {
                FrameWriter writer(image, *palette, transparent, left, top, frameWidth, frameHeight,
                                   (flags & 0x40) != 0);
                SubBlockBits bits(bytes, pos);
                decodeLzw(bits, minCodeSize, writer);
            }
            return image;
        } else {
            return std::nullopt; // the trailer or an unknown block before any image
        }
    }
    return std::nullopt;
}

} // namespace pagora::picture
