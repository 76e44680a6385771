/*
 * Keeps the pens, brushes and fonts a metafile creates under numeric handles and copies them into
 * a DeviceContext when selected. With stock_ set, handles with the high bit set name fixed objects
 * instead of table entries. Save and restore keep a bounded stack of whole DeviceContext copies.
 * averageColor wraps record bitmap bytes in a BMP file header so the picture decoder can read
 * them, and utf8 converts UTF-16 text.
 */
#include "import/metafile/MetafileObjects.h"

#include <cstring>

#include "import/picture/BmpDecode.h"
#include "model/Utf.h"

namespace pagora::metafile {

// Handle 0, handles at or past capacity_ and handles with the high bit set are ignored. An
// existing entry at the handle is replaced.
void ObjectTable::put(std::uint32_t handle, GdiObject object) {
    if (handle == 0 || handle >= capacity_ || (handle & 0x80000000u)) return;
    objects_[handle] = std::move(object);
}

// Takes the lowest free index, starting at 0. When all capacity_ slots are in use, the object is
// dropped without notice.
void ObjectTable::add(GdiObject object) {
    for (std::uint32_t i = 0; i < capacity_; ++i) {
        if (!objects_.contains(i)) {
            objects_[i] = std::move(object);
            return;
        }
    }
}

void ObjectTable::remove(std::uint32_t handle) {
    objects_.erase(handle);
}

void ObjectTable::select(DeviceContext& dc, std::uint32_t handle) const {
    // Stock handles only take effect when stock_ is set. Indices without a case, such as 9 and 15,
    // leave dc unchanged.
    if (stock_ && (handle & 0x80000000u)) {
        const std::uint32_t index = handle & 0x7FFFFFFFu;
        auto brush = [&](bool null, Rgb c) { dc.brush = Brush{null, c, false}; };
        switch (index) {
        case 0:
            brush(false, {255, 255, 255});
            break;
        case 1:
            brush(false, {0xc0, 0xc0, 0xc0});
            break;
        case 2:
            brush(false, {0x80, 0x80, 0x80});
            break;
        case 3:
            brush(false, {0x40, 0x40, 0x40});
            break;
        case 4:
            brush(false, {0, 0, 0});
            break;
        case 5:
            brush(true, {255, 255, 255});
            break;
        case 6:
            dc.pen = Pen{0, 0, {255, 255, 255}, true};
            break;
        case 7:
            dc.pen = Pen{0, 0, {0, 0, 0}, true};
            break;
        case 8:
            dc.pen = Pen{5, 0, {0, 0, 0}, true};
            break;
        case 10:
        case 11:
        case 16:
            dc.font = Font{};
            dc.font.face = "Courier New";
            break;
        case 12:
        case 13:
        case 14:
        case 17:
            dc.font = Font{};
            break;
        default:
            break;
        }
        return;
    }
    // Unknown handles, and stored objects that are not a Pen, Brush or Font, leave dc unchanged.
    const auto it = objects_.find(handle);
    if (it == objects_.end()) return;
    if (const auto* pen = std::get_if<Pen>(&it->second))
        dc.pen = *pen;
    else if (const auto* b = std::get_if<Brush>(&it->second))
        dc.brush = *b;
    else if (const auto* font = std::get_if<Font>(&it->second))
        dc.font = *font;
}

void ObjectTable::save(const DeviceContext& dc, MetafileDevice&) {
    // A save past the cap is dropped, so the matching restore returns to an older state.
    if (saved_.size() >= static_cast<std::size_t>(kMaxSavedContexts)) return;
    saved_.push_back(dc);
}

// A negative which counts back from the newest entry, and a positive one is a 1-based position.
// With 3 saved, -1 restores saved_[2] and 2 restores saved_[1]. Either way the restored entry and
// every entry after it are discarded. Zero or out-of-range values change nothing.
void ObjectTable::restore(DeviceContext& dc, std::int32_t which) {
    if (saved_.empty()) return;
    std::size_t index;
    if (which < 0) {
        const std::size_t back = static_cast<std::size_t>(-static_cast<std::int64_t>(which));
        if (back > saved_.size()) return;
        index = saved_.size() - back;
    } else {
        if (which == 0 || static_cast<std::size_t>(which) > saved_.size()) return;
        index = static_cast<std::size_t>(which) - 1;
    }
    dc = saved_[index];
    saved_.resize(index);
}

Rgb averageColor(const DibSource& dib) {
    const Rgb grey{0x80, 0x80, 0x80};
    if (dib.info.size() < 12) return grey;
    // The 14-byte header stores the total file size at offset 2 and the pixel data offset (header
    // plus info) at offset 10.
    std::vector<std::uint8_t> file(14);
    file[0] = 'B', file[1] = 'M';
    const std::size_t total = 14 + dib.info.size() + dib.bits.size();
    const auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            file[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    put32(2, static_cast<std::uint32_t>(total));
    put32(10, static_cast<std::uint32_t>(14 + dib.info.size()));
    file.insert(file.end(), dib.info.begin(), dib.info.end());
    file.insert(file.end(), dib.bits.begin(), dib.bits.end());
    try {
        const auto image = picture::decodeBmp(file);
        if (!image || image->data.empty()) return grey;
        std::uint64_t sum[3] = {0, 0, 0};
        // Pixels are read as 4 bytes each, and the first three bytes are summed as red, green and
        // blue.
        const std::size_t n = image->data.size() / 4;
        for (std::size_t i = 0; i < n; ++i)
            for (int c = 0; c < 3; ++c)
                sum[c] += image->data[i * 4 + c];
        return {static_cast<std::uint8_t>(sum[0] / n), static_cast<std::uint8_t>(sum[1] / n),
                static_cast<std::uint8_t>(sum[2] / n)};
    } catch (const std::exception&) {
        return grey;
    }
}

std::string utf8(const std::u16string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        // A high surrogate followed by a low one is combined into one code point. For example,
        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            continue;
        }
        model::appendUtf8(out, cp);
    }
    return out;
}

} // namespace pagora::metafile
