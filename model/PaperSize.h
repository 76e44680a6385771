#pragma once
// The catalogue of named paper sizes, page orientation, and the paper a locale expects.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pagora::model {

// A named paper size in points, stored in the orientation the catalogue lists it in.
struct PaperSize {
    std::string id;
    std::string name;
    std::string group;
    double width = 0;
    double height = 0;
};

// The catalogue in its fixed order, built once on first use (thread-safe) and never changed.
const std::vector<PaperSize>& paperSizes();

// The catalogue entry with this id, or null.
const PaperSize* paperSize(std::string_view id);

struct PaperSizeGroup {
    std::string group;
    std::vector<const PaperSize*> sizes;
};

// The catalogue by group: groups in order of first appearance, sizes in catalogue order.
std::vector<PaperSizeGroup> paperSizeGroups();

// The first catalogue entry whose sides both lie within `tolerance` points of the given size,
// in either orientation, or null.
const PaperSize* matchPaperSize(double width, double height, double tolerance = 0.5);

// Letter for the regions that use it (US, CA, MX, PH, CL, CO, VE, GT, PR, CR, DO, PA, SV), A4
// for every other tag. The region is the second subtag of a tag separated by "-" or "_"
// ("en-US", "es_MX"); a POSIX suffix such as ".UTF-8" or "@euro" is ignored.
const PaperSize& defaultPaperForLocale(std::string_view localeTag);

enum class Orientation { Portrait, Landscape };

// Landscape when wider than high; a square page is portrait.
Orientation orientationOf(double width, double height);

// "portrait" or "landscape".
std::string_view orientationId(Orientation orientation);
std::optional<Orientation> orientationFromId(std::string_view id);

struct Size {
    double width = 0;
    double height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

// Portrait puts the smaller side across and the larger down; landscape the reverse.
Size orient(Size size, Orientation orientation);

} // namespace pagora::model
