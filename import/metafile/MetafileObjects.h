#pragma once
// The object table of a metafile (pens, brushes, fonts and placeholders by handle), the saved
// device contexts, and small helpers both players share.

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "import/metafile/MetafileDevice.h"

namespace pagora::metafile {

struct Placeholder {};
using GdiObject = std::variant<Placeholder, Pen, Brush, Font>;

class ObjectTable {
public:
    // `stockObjects`: handles with the top bit set name the stock objects (EMF).
    ObjectTable(std::uint32_t capacity, bool stockObjects)
        : capacity_(capacity), stock_(stockObjects) {}

    void setCapacity(std::uint32_t capacity) { capacity_ = capacity; }
    // Stores at a handle (EMF); handles outside the table are ignored.
    void put(std::uint32_t handle, GdiObject object);
    // Stores in the lowest free slot (WMF); nothing when the table is full.
    void add(GdiObject object);
    void remove(std::uint32_t handle);
    void select(DeviceContext& dc, std::uint32_t handle) const;

    // SaveDC beyond the limit stops saving; RestoreDC takes a negative count back from the last
    // saved context or a positive absolute level.
    void save(const DeviceContext& dc, MetafileDevice& device);
    void restore(DeviceContext& dc, std::int32_t which);

private:
    std::uint32_t capacity_;
    bool stock_;
    std::map<std::uint32_t, GdiObject> objects_;
    std::vector<DeviceContext> saved_;
};

// The average colour of a pattern bitmap, mid grey when it cannot be read.
Rgb averageColor(const DibSource& dib);
// UTF-8 of the text without its unpaired surrogates (font names that end in half a character).
std::string utf8(const std::u16string& text);

} // namespace pagora::metafile
