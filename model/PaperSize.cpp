/*
 * A paper-size catalogue in points, built once on first use from sizes given in millimetres or
 * inches and kept in a function-local static. Lookups return pointers into that static vector, so
 * they stay valid for the whole run. Sizes can be looked up by id, grouped in catalogue order,
 * matched by dimensions in either orientation, or chosen by default for a locale. Orientation
 * helpers classify a size or turn it to portrait or landscape.
 */
#include "model/PaperSize.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace pagora::model {

namespace {

// 72 points per inch divided by 25.4 mm per inch is about 2.835 points per mm. So A4's 210 × 297
// mm becomes about 595.28 × 841.89 points.
constexpr double kPointsPerMm = 72.0 / 25.4;
constexpr double kPointsPerInch = 72.0;

struct Catalogue {
    std::vector<PaperSize> sizes;

    void mm(std::string id, std::string name, std::string group, double w, double h) {
        sizes.push_back(
            {std::move(id), std::move(name), std::move(group), w * kPointsPerMm, h * kPointsPerMm});
    }
    void in(std::string id, std::string name, std::string group, double w, double h) {
        sizes.push_back({std::move(id), std::move(name), std::move(group), w * kPointsPerInch,
                         h * kPointsPerInch});
    }
    // Eleven sizes 0…10 of one series, given in millimetres.
    void series(const std::string& idPrefix, const std::string& namePrefix,
                const std::string& group, const std::array<std::array<double, 2>, 11>& mms) {
        // Ids and names take the index as a suffix. For example, "iso-a" with index 4 gives the id
        // "iso-a4" and the name "A4".
        for (size_t i = 0; i < mms.size(); ++i) {
            mm(idPrefix + std::to_string(i), namePrefix + std::to_string(i), group, mms[i][0],
               mms[i][1]);
        }
    }
};

std::vector<PaperSize> buildCatalogue() {
    Catalogue c;
    c.series("iso-a", "A", "ISO A",
             {{{841, 1189},
               {594, 841},
               {420, 594},
               {297, 420},
               {210, 297},
               {148, 210},
               {105, 148},
               {74, 105},
               {52, 74},
               {37, 52},
               {26, 37}}});
    c.series("iso-b", "B", "ISO B",
             {{{1000, 1414},
               {707, 1000},
               {500, 707},
               {353, 500},
               {250, 353},
               {176, 250},
               {125, 176},
               {88, 125},
               {62, 88},
               {44, 62},
               {31, 44}}});
    const std::string isoC = "ISO C (envelopes)";
    c.series("iso-c", "C", isoC,
             {{{917, 1297},
               {648, 917},
               {458, 648},
               {324, 458},
               {229, 324},
               {162, 229},
               {114, 162},
               {81, 114},
               {57, 81},
               {40, 57},
               {28, 40}}});
    c.mm("iso-dl", "DL envelope", isoC, 110, 220);
    c.mm("iso-c6-5", "C6/C5 envelope", isoC, 114, 229);

    const std::string na = "North America";
    c.in("us-letter", "Letter", na, 8.5, 11);
    c.in("us-legal", "Legal", na, 8.5, 14);
    c.in("us-tabloid", "Tabloid", na, 11, 17);
    c.in("us-ledger", "Ledger", na, 17, 11);
    c.in("us-executive", "Executive", na, 7.25, 10.5);
    c.in("us-statement", "Statement (Half Letter)", na, 5.5, 8.5);
    c.in("us-junior-legal", "Junior Legal", na, 5, 8);
    c.in("us-gov-letter", "Government Letter", na, 8, 10.5);
    c.in("us-gov-legal", "Government Legal", na, 8.5, 13);
    c.in("us-folio", "Folio", na, 8.5, 13);

    c.in("ansi-c", "ANSI C", "ANSI", 17, 22);
    c.in("ansi-d", "ANSI D", "ANSI", 22, 34);
    c.in("ansi-e", "ANSI E", "ANSI", 34, 44);

    const std::string arch = "Architectural";
    c.in("arch-a", "Arch A", arch, 9, 12);
    c.in("arch-b", "Arch B", arch, 12, 18);
    c.in("arch-c", "Arch C", arch, 18, 24);
    c.in("arch-d", "Arch D", arch, 24, 36);
    c.in("arch-e", "Arch E", arch, 36, 48);

    c.series("jis-b", "JIS B", "JIS B",
             {{{1030, 1456},
               {728, 1030},
               {515, 728},
               {364, 515},
               {257, 364},
               {182, 257},
               {128, 182},
               {91, 128},
               {64, 91},
               {45, 64},
               {32, 45}}});
    c.mm("jp-shiroku-ban-4", "Shiroku-ban 4", "JIS B", 264, 379);
    c.mm("jp-kiku-4", "Kiku 4", "JIS B", 227, 306);

    const std::string cards = "Cards & Photo";
    c.mm("jp-hagaki", "Hagaki (postcard)", cards, 100, 148);

    c.mm("cn-16k", "16K", "China", 195, 270);
    c.mm("cn-32k", "32K", "China", 135, 195);
    c.mm("cn-big-16k", "Big 16K", "China", 210, 285);

    const std::string env = "Envelopes";
    c.in("env-10", "#10 envelope", env, 4.125, 9.5);
    c.in("env-9", "#9 envelope", env, 3.875, 8.875);
    c.in("env-monarch", "Monarch envelope", env, 3.875, 7.5);
    c.in("env-a2", "A2 envelope", env, 4.375, 5.75);
    c.in("env-a7", "A7 envelope", env, 5.25, 7.25);

    c.in("card-us-business", "Business card (US)", cards, 3.5, 2);
    c.mm("card-eu-business", "Business card (EU)", cards, 85, 55);
    c.mm("card-iso-7810", "Business card (ISO ID-1)", cards, 85.6, 53.98);
    c.mm("card-jp-business", "Business card (Japan)", cards, 91, 55);
    c.in("photo-4x6", "Photo 4\u00D76 in", cards, 4, 6);
    c.in("photo-5x7", "Photo 5\u00D77 in", cards, 5, 7);
    c.in("photo-8x10", "Photo 8\u00D710 in", cards, 8, 10);
    c.mm("photo-10x15", "Photo 10\u00D715 cm", cards, 100, 150);
    c.in("postcard-us", "Postcard (US)", cards, 4.25, 6);
    c.in("greeting-card", "Greeting card (folded A2)", cards, 4.25, 5.5);

    const std::string posters = "Posters";
    c.in("poster-11x17", "Poster 11\u00D717 in", posters, 11, 17);
    c.in("poster-18x24", "Poster 18\u00D724 in", posters, 18, 24);
    c.in("poster-24x36", "Poster 24\u00D736 in", posters, 24, 36);
    c.mm("poster-50x70", "Poster 50\u00D770 cm", posters, 500, 700);
    c.mm("poster-70x100", "Poster 70\u00D7100 cm", posters, 700, 1000);
    return std::move(c.sizes);
}

constexpr std::string_view kLetterRegions[] = {"US", "CA", "MX", "PH", "CL", "CO", "VE",
                                               "GT", "PR", "CR", "DO", "PA", "SV"};

} // namespace

const std::vector<PaperSize>& paperSizes() {
    // The catalogue is built the first time this function is called. C++ guarantees that the
    // initialisation of a function-local static is thread-safe.
    static const std::vector<PaperSize> catalogue = buildCatalogue();
    return catalogue;
}

const PaperSize* paperSize(std::string_view id) {
    for (const auto& size : paperSizes()) {
        // This is a linear scan that returns the first entry whose id matches.
        if (size.id == id) return &size;
    }
    return nullptr;
}

std::vector<PaperSizeGroup> paperSizeGroups() {
    std::vector<PaperSizeGroup> groups;
    for (const auto& size : paperSizes()) {
        // Groups appear in the order their first size is listed. Each group holds pointers into
        // the static catalogue.
        auto it = std::find_if(groups.begin(), groups.end(),
                               [&](const PaperSizeGroup& g) { return g.group == size.group; });
        if (it == groups.end()) it = groups.insert(groups.end(), PaperSizeGroup{size.group, {}});
        it->sizes.push_back(&size);
    }
    return groups;
}

const PaperSize* matchPaperSize(double width, double height, double tolerance) {
    // The tolerance is an absolute difference in points, applied to each dimension separately.
    const auto near = [tolerance](double a, double b) { return std::fabs(a - b) <= tolerance; };
    for (const auto& size : paperSizes()) {
        // Both orientations are accepted, and the first entry in catalogue order wins. Sizes with
        // identical dimensions, such as the two 8.5 × 13 in entries, always match the first one
        // listed.
        if ((near(width, size.width) && near(height, size.height)) ||
            (near(width, size.height) && near(height, size.width))) {
            return &size;
        }
    }
    return nullptr;
}

const PaperSize& defaultPaperForLocale(std::string_view localeTag) {
    // The region is the second subtag; POSIX locale names may carry ".codeset" or "@modifier".
    localeTag = localeTag.substr(0, localeTag.find_first_of(".@"));
    std::string region;
    if (const size_t separator = localeTag.find_first_of("-_");
        separator != std::string_view::npos) {
        std::string_view rest = localeTag.substr(separator + 1);
        region = rest.substr(0, rest.find_first_of("-_"));
        for (char& ch : region) {
            // Only ASCII letters are upper-cased, so "us" matches "US" in the list.
            if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
        }
    }
    const bool letter = std::find(std::begin(kLetterRegions), std::end(kLetterRegions), region) !=
                        std::end(kLetterRegions);
    // Both ids are in the catalogue. Any region not in the list, including an empty one, falls
    // back to A4.
    return *paperSize(letter ? "us-letter" : "iso-a4");
}

Orientation orientationOf(double width, double height) {
    // A square size counts as portrait.
    return width > height ? Orientation::Landscape : Orientation::Portrait;
}

std::string_view orientationId(Orientation orientation) {
    return orientation == Orientation::Landscape ? "landscape" : "portrait";
}

std::optional<Orientation> orientationFromId(std::string_view id) {
    if (id == "portrait") return Orientation::Portrait;
    if (id == "landscape") return Orientation::Landscape;
    return std::nullopt;
}

Size orient(Size size, Orientation orientation) {
    // The result ignores the input's own orientation. For example, {842, 595} turned to portrait
    // gives {595, 842}, and turned to landscape gives it back unchanged.
    const double small = std::min(size.width, size.height);
    const double large = std::max(size.width, size.height);
    return orientation == Orientation::Portrait ? Size{small, large} : Size{large, small};
}

} // namespace pagora::model
