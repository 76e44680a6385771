/*
 * Builds the fixtures for SVG picture tests: svgPicturePage makes the publication, lookupOf
 * supplies the picture's bytes to output code through an output::AssetLookup, and differingShare
 * measures how far two rendered images differ. The frame, the asset and the lookup all use the one
 * id kSvgAssetId, so a test that swaps the bytes only needs to change the vector it passes to
 * lookupOf. That vector must stay alive while the lookup is used, because the lookup refers to it
 * rather than holding its own copy.
 */
#pragma once
// A one-page publication whose only item is a picture frame showing an SVG over the whole page,
// and the page drawn as the PNG export draws it.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "model/ItemOperations.h"
#include "model/NewPublication.h"
#include "model/NewRecords.h"
#include "output/PdfPainter.h"

#include <QImage>
#include <QPainter>

namespace pagora::svg::testing {

inline constexpr const char* kSvgAssetId = "asset_svgpicture01";

// Page size is set after newPublication, and the frame spans (0, 0, widthPt, heightPt) with Fill
// fit. pages.at(0) assumes newPublication already made a page. `mime` lets a test present the same
// asset under another type.
inline model::Publication svgPicturePage(double widthPt, double heightPt,
                                         const std::string& mime = "image/svg+xml") {
    model::NewPublicationOptions options;
    options.locale = "en-US";
    model::Publication pub = model::newPublication(options);
    pub.setup.width = widthPt;
    pub.setup.height = heightPt;
    model::Asset asset;
    asset.id = kSvgAssetId;
    asset.mime = mime;
    asset.name = "picture.svg";
    model::addAsset(pub, asset);
    const model::Item frame = model::newImageFrame({0, 0, widthPt, heightPt}, asset.id);
    model::insertItem(pub, pub.pages.at(0)->id, frame);
    model::setImageFit(pub, frame.id, model::ImageFit::Fill);
    return pub;
}

inline output::AssetLookup lookupOf(const std::vector<std::uint8_t>& bytes) {
    // Captures `bytes` by reference, so the returned function must not outlive the vector; every
    // id other than kSvgAssetId yields no data.
    return [&bytes](const std::string& id) -> std::optional<std::span<const std::uint8_t>> {
        if (id != kSvgAssetId) return std::nullopt;
        return std::span<const std::uint8_t>(bytes);
    };
}

// The share of pixels (both images composed over white) whose largest channel difference exceeds
// `threshold`; 1 when the sizes differ.
inline double differingShare(const QImage& a, const QImage& b, int threshold) {
    // Checked before the loop so that images of different sizes never index past a scan line; a
    // null image also avoids dividing by a zero pixel count.
    if (a.size() != b.size() || a.isNull()) return 1;
    // Composing onto opaque white makes pixels compare by what they show: a fully transparent
    // pixel becomes white and so matches a white pixel in the other image.
    auto overWhite = [](const QImage& in) {
        QImage out(in.size(), QImage::Format_ARGB32);
        out.fill(Qt::white);
        QPainter p(&out);
        p.drawImage(0, 0, in);
        return out;
    };
    const QImage x = overWhite(a), y = overWhite(b);
    long differing = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            // Alpha is ignored because both composed copies are opaque. Example: (255, 0, 0)
            // against (250, 3, 0) gives d = 5, which counts only if threshold is below 5.
            const int d = std::max({std::abs(qRed(p[col]) - qRed(q[col])),
                                    std::abs(qGreen(p[col]) - qGreen(q[col])),
                                    std::abs(qBlue(p[col]) - qBlue(q[col]))});
            if (d > threshold) ++differing;
        }
    }
    // Example: 100 differing pixels on a 100 × 50 image give 100 / 5000 = 0.02.
    return static_cast<double>(differing) / (static_cast<double>(x.width()) * x.height());
}

} // namespace pagora::svg::testing
