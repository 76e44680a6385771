#include "output/ExportPdf.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "model/Structure.h"
#include "output/SceneBuilder.h"
#include "output/ScenePdf.h"

namespace pagora::output {

namespace {

// Cubic Bézier control distance for a quarter circle of radius 1.
constexpr double KAPPA = 0.5522847498;
// Registration targets: circle radius and cross arm length (points).
constexpr double TARGET_RADIUS = 6;
constexpr double TARGET_ARM = 9;
// Content counts as fitting the paper within this many points, so rounding in paper sizes
// does not shrink it.
constexpr double FIT_TOLERANCE = 0.01;
constexpr double MIN_SCALE = 0.001;

using model::Matrix;
using model::Point;
using model::Rect;

double nonNegative(double value) {
    return std::isfinite(value) && value > 0 ? value : 0.0;
}

Rect grow(const Rect& r, double by) {
    return {r.x - by, r.y - by, r.width + 2 * by, r.height + 2 * by};
}

// The common part of two rectangles; an empty one (zero size) at a's origin when they do not
// overlap.
Rect intersect(const Rect& a, const Rect& b) {
    const double x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const double x1 = std::min(a.x + a.width, b.x + b.width);
    const double y1 = std::min(a.y + a.height, b.y + b.height);
    if (x1 <= x0 || y1 <= y0) return {a.x, a.y, 0, 0};
    return {x0, y0, x1 - x0, y1 - y0};
}

Rect mapRect(const Matrix& m, const Rect& r) {
    const auto corners = model::rectCorners(r);
    Point mapped[4];
    for (std::size_t i = 0; i < 4; ++i)
        mapped[i] = model::applyToPoint(m, corners[i]);
    return model::boundsOfPoints(mapped);
}

// [x0 y0 x1 y1] of a rectangle with 4 decimals, as page boxes are written.
PdfArray boxArray(const Rect& r) {
    PdfArray box;
    for (double v : {r.x, r.y, r.x + r.width, r.y + r.height})
        box.items.emplace_back(raw(num(v, 4)));
    return box;
}

Rect linkBounds(const LinkArea& link) {
    return model::boundsOfPoints(link.corners);
}

bool overlaps(const Rect& a, const Rect& b) {
    return a.x <= b.x + b.width && b.x <= a.x + a.width && a.y <= b.y + b.height &&
           b.y <= a.y + a.height;
}

// The link with every corner moved inside `clip` (default user space); none when it lies
// wholly outside.
std::optional<LinkArea> clipLink(LinkArea link, const Rect& clip) {
    if (!overlaps(linkBounds(link), clip)) return std::nullopt;
    for (Point& p : link.corners) {
        p.x = std::clamp(p.x, clip.x, clip.x + clip.width);
        p.y = std::clamp(p.y, clip.y, clip.y + clip.height);
    }
    return link;
}

// Crop marks around `r` (y-down space): at each corner a horizontal and a vertical stroke from
// `offset` to `offset + length` away from the rectangle.
void addCropMarks(model::Path& path, const Rect& r, double offset, double length) {
    for (const double x : {r.x, r.x + r.width}) {
        const double sx = x == r.x ? -1 : 1;
        for (const double y : {r.y, r.y + r.height}) {
            const double sy = y == r.y ? -1 : 1;
            path.push_back(model::PathCommand::move(x + sx * offset, y));
            path.push_back(model::PathCommand::line(x + sx * (offset + length), y));
            path.push_back(model::PathCommand::move(x, y + sy * offset));
            path.push_back(model::PathCommand::line(x, y + sy * (offset + length)));
        }
    }
}

void addTarget(model::Path& path, Point c) {
    const double r = TARGET_RADIUS, k = KAPPA * TARGET_RADIUS;
    path.push_back(model::PathCommand::move(c.x + r, c.y));
    path.push_back(model::PathCommand::cubic(c.x + r, c.y + k, c.x + k, c.y + r, c.x, c.y + r));
    path.push_back(model::PathCommand::cubic(c.x - k, c.y + r, c.x - r, c.y + k, c.x - r, c.y));
    path.push_back(model::PathCommand::cubic(c.x - r, c.y - k, c.x - k, c.y - r, c.x, c.y - r));
    path.push_back(model::PathCommand::cubic(c.x + k, c.y - r, c.x + r, c.y - k, c.x + r, c.y));
    path.push_back(model::PathCommand::close());
    path.push_back(model::PathCommand::move(c.x - TARGET_ARM, c.y));
    path.push_back(model::PathCommand::line(c.x + TARGET_ARM, c.y));
    path.push_back(model::PathCommand::move(c.x, c.y - TARGET_ARM));
    path.push_back(model::PathCommand::line(c.x, c.y + TARGET_ARM));
}

std::chrono::sys_seconds currentTime(const PdfExportOptions& options) {
    const auto now = options.now ? options.now() : std::chrono::system_clock::now();
    return std::chrono::floor<std::chrono::seconds>(now);
}

// Title and author from the metadata, the program as creator and producer, and the dates:
// creation from the metadata (the clock when absent); modification from the clock, or with
// `deterministic` from the metadata's modified (else created) date. A deterministic export of
// a publication without dates records none rather than the clock's. `fixedDate` replaces every
// date.
DocumentInfo documentInfo(const model::Publication& document, const PdfExportOptions& options) {
    const model::PublicationMeta& meta = document.meta;
    DocumentInfo info;
    if (!meta.title.empty()) info.title = meta.title;
    if (!meta.author.empty()) info.author = meta.author;
    info.creator = "Pagora DTP";
    info.producer = "Pagora DTP";
    if (options.fixedDate) {
        info.creationDate = info.modDate = pdfDate(*options.fixedDate);
        return info;
    }
    if (!meta.created.empty()) {
        info.creationDate = pdfDate(std::string_view(meta.created));
    } else if (!options.deterministic) {
        info.creationDate = pdfDate(currentTime(options));
    }
    if (!options.deterministic) {
        info.modDate = pdfDate(currentTime(options));
    } else if (!meta.modified.empty()) {
        info.modDate = pdfDate(std::string_view(meta.modified));
    } else if (!meta.created.empty()) {
        info.modDate = pdfDate(std::string_view(meta.created));
    }
    return info;
}

// A page drawn once as a form XObject for every sheet that shows it, with its links in the
// page's own space.
struct PageForm {
    PdfRef ref;
    std::string name;
    Rect bbox;
    std::vector<LinkArea> links;
};

class Exporter {
public:
    Exporter(const model::Publication& document, const PageSceneSource& scenes,
             const text::HbFontRegistry& registry, const AssetLookup& assets,
             const PdfExportOptions& options)
        : document_(document), scenes_(scenes), options_(options),
          builder_(registry, assets, options.subsetting), bleed_(nonNegative(document.setup.bleed)),
          shownBleed_(options.includeBleed ? bleed_ : 0) {}

    PdfExportResult run();

private:
    std::vector<int> selectedPages() const;
    void writePage(int pageIndex);
    void writeSheet(const SheetPlan& plan);
    const PageForm& pageForm(int pageIndex);
    std::string registrationSpace();
    void strokeMarks(ContentStream& content, const model::Path& path, bool dashed);
    void progress();
    PdfArray annotations(const std::vector<LinkArea>& links);

    const model::Publication& document_;
    const PageSceneSource& scenes_;
    const PdfExportOptions& options_;
    PdfDocumentBuilder builder_;
    double bleed_;
    double shownBleed_;
    std::optional<PdfRef> registration_;
    std::map<int, PageForm> forms_;
    int done_ = 0;
    int total_ = 0;
};

std::vector<int> Exporter::selectedPages() const {
    const int count = static_cast<int>(document_.pages.size());
    std::vector<int> pages;
    if (!options_.pages) {
        for (int i = 0; i < count; ++i)
            pages.push_back(i);
        return pages;
    }
    for (int index : *options_.pages)
        if (index >= 0 && index < count) pages.push_back(index);
    return pages;
}

PdfExportResult Exporter::run() {
    // 1. The PDF pages: one per selected page, or one per sheet side of the plan.
    // 2. Fonts, information dictionary and catalog (the builder writes them at the end).
    // 3. Every warning to the caller.
    if (options_.layout == ExportLayout::Pages) {
        const std::vector<int> pages = selectedPages();
        if (pages.empty()) throw PdfExportError("There are no pages to export.");
        total_ = static_cast<int>(pages.size());
        for (int index : pages)
            writePage(index);
    } else {
        SheetPlanOptions planOptions;
        planOptions.layout = options_.layout;
        planOptions.imposition = options_.imposition;
        planOptions.creep = options_.creep;
        planOptions.flipBackSides = options_.flipBackSides;
        const std::vector<SheetPlan> plans = planSheets(document_, selectedPages(), planOptions);
        if (plans.empty()) throw PdfExportError("There are no pages to export.");
        total_ = static_cast<int>(plans.size());
        for (const SheetPlan& plan : plans)
            writeSheet(plan);
    }
    ScenePdfResult written =
        builder_.finish(documentInfo(document_, options_), document_.meta.lang);
    PdfExportResult result{std::move(written.bytes), std::move(written.warnings)};
    if (options_.onWarning)
        for (const std::string& warning : result.warnings)
            options_.onWarning(warning);
    return result;
}

void Exporter::progress() {
    ++done_;
    if (options_.onProgress) options_.onProgress(done_, total_);
}

std::string Exporter::registrationSpace() {
    // All inks at once: a Separation named All over DeviceCMYK whose tint 1 is 100 % of each.
    if (!registration_) {
        const PdfDict tint{{"FunctionType", 2},
                           {"Domain", array({0, 1})},
                           {"C0", array({0, 0, 0, 0})},
                           {"C1", array({1, 1, 1, 1})},
                           {"N", 1}};
        registration_ = builder_.writer().add(
            array({name("Separation"), name("All"), name("DeviceCMYK"), tint}));
    }
    return "CSReg";
}

void Exporter::strokeMarks(ContentStream& content, const model::Path& path, bool dashed) {
    if (path.empty()) return;
    content.op("/" + registrationSpace() + " CS");
    content.op("1 SC");
    content.op(num(MARK_LINE_WIDTH) + " w");
    content.op("0 J");
    if (dashed) content.op("[3 2] 0 d");
    content.path(path);
    content.op("S");
}

PdfArray Exporter::annotations(const std::vector<LinkArea>& links) {
    PdfArray annots;
    for (const LinkArea& link : links)
        if (isExportableLink(link.url))
            annots.items.emplace_back(builder_.writer().add(linkAnnotation(link)));
    return annots;
}

void Exporter::writePage(int pageIndex) {
    // 1. The scene; b = the bleed shown, o = the mark offset, M = the margin around the page.
    // 2. Content in the flipped page space, clipped when there is a margin; crop marks after.
    // 3. The page object with its boxes and link annotations.
    PageScene scene = scenes_(pageIndex);
    const double w = scene.width, h = scene.height;
    const double b = shownBleed_;
    const double o = bleed_ + CROP_MARK_OFFSET;
    const double margin = options_.cropMarks ? o + CROP_MARK_LENGTH + MARK_PAPER_MARGIN : b;
    const Matrix pageTransform{1, 0, 0, -1, margin, h + margin};
    PdfWriter& writer = builder_.writer();
    PdfPainter& painter = builder_.painter();

    ContentStream content;
    ResourceSet resources;
    content.save();
    content.cm(pageTransform);
    if (margin > 0) {
        const Rect clip = intersect(scene.clip, grow(Rect{0, 0, w, h}, b));
        content.rect(clip.x, clip.y, clip.width, clip.height);
        content.op("W n");
    }
    painter.paint(content, resources, scene.nodes, pageTransform);
    content.restore();
    if (options_.cropMarks) {
        model::Path marks;
        addCropMarks(marks, Rect{0, 0, w, h}, o, CROP_MARK_LENGTH);
        content.save();
        content.cm(pageTransform);
        strokeMarks(content, marks, false);
        content.restore();
    }
    scene.nodes.clear();

    const Rect trim{margin, margin, w, h};
    const Rect bleedBox = grow(trim, b);
    PdfDict resourceDict = resources.toDict();
    if (registration_ && options_.cropMarks)
        resourceDict.set("ColorSpace", PdfDict{{"CSReg", *registration_}});
    const PdfRef contents = writer.addStream(PdfDict{}, content.toString());
    PdfDict page{{"Type", name("Page")},
                 {"Parent", builder_.pageTree()},
                 {"MediaBox", boxArray(Rect{0, 0, w + 2 * margin, h + 2 * margin})},
                 {"TrimBox", boxArray(trim)},
                 {"BleedBox", boxArray(bleedBox)},
                 {"Resources", resourceDict},
                 {"Contents", contents}};
    // A link wholly outside what the page shows (an item of the facing page, say) cannot be
    // clicked on anything and is left out.
    std::vector<LinkArea> visible;
    for (LinkArea& link : painter.takeLinks())
        if (overlaps(linkBounds(link), bleedBox)) visible.push_back(std::move(link));
    PdfArray annots = annotations(visible);
    if (!annots.items.empty()) page.set("Annots", annots);
    builder_.addPage(writer.add(page));
    progress();
}

const PageForm& Exporter::pageForm(int pageIndex) {
    if (const auto it = forms_.find(pageIndex); it != forms_.end()) return it->second;
    PageScene scene = scenes_(pageIndex);
    PageForm form;
    form.bbox = intersect(scene.clip, grow(Rect{0, 0, scene.width, scene.height}, shownBleed_));
    ContentStream content;
    ResourceSet resources;
    PdfPainter& painter = builder_.painter();
    painter.paint(content, resources, scene.nodes, Matrix{});
    form.links = painter.takeLinks();
    const double bbox[] = {form.bbox.x, form.bbox.y, form.bbox.x + form.bbox.width,
                           form.bbox.y + form.bbox.height};
    form.ref = builder_.writer().addStream(PdfDict{{"Type", name("XObject")},
                                                   {"Subtype", name("Form")},
                                                   {"BBox", numbers(bbox)},
                                                   {"Resources", resources.toDict()}},
                                           content.toString());
    form.name = "Pg" + std::to_string(pageIndex + 1);
    return forms_.emplace(pageIndex, std::move(form)).first->second;
}

void Exporter::writeSheet(const SheetPlan& plan) {
    // 1. Content W × H (slots side by side) and the margin g for the shown bleed or the marks.
    // 2. Paper: the option, the booklet's sheet for printer spreads, else content plus margins;
    //    turned to the content's orientation. Scale to fit when asked and needed; centre.
    // 3. Each page through its form, clipped to its area (no bleed at the middle of a
    //    two-slot sheet) and shifted by the creep towards the spine; its links likewise.
    // 4. Marks around the content; the page object with boxes around the scaled content.
    const double pw = document_.setup.width, ph = document_.setup.height;
    const int slots = static_cast<int>(plan.slots.size());
    const double contentW = slots * pw, contentH = ph;
    const bool crop = options_.marks.crop.value_or(options_.cropMarks);
    const bool marksOn = crop || options_.marks.fold || options_.marks.registration;
    const double g =
        marksOn ? bleed_ + CROP_MARK_OFFSET + CROP_MARK_LENGTH + MARK_PAPER_MARGIN : shownBleed_;

    std::optional<SheetSize> paper;
    if (options_.sheet && nonNegative(options_.sheet->width) > 0 &&
        nonNegative(options_.sheet->height) > 0) {
        paper = options_.sheet;
    } else if (options_.layout == ExportLayout::PrinterSpreads && document_.setup.booklet &&
               nonNegative(document_.setup.booklet->sheetWidth) > 0 &&
               nonNegative(document_.setup.booklet->sheetHeight) > 0) {
        paper =
            SheetSize{document_.setup.booklet->sheetWidth, document_.setup.booklet->sheetHeight};
    }
    double paperW = contentW + 2 * g, paperH = contentH + 2 * g;
    if (paper) {
        const double longSide = std::max(paper->width, paper->height);
        const double shortSide = std::min(paper->width, paper->height);
        const bool landscape = contentW >= contentH;
        paperW = landscape ? longSide : shortSide;
        paperH = landscape ? shortSide : longSide;
    }
    double scale = 1;
    if (options_.scaleToFit && contentW > 0 && contentH > 0 &&
        (contentW + 2 * g > paperW + FIT_TOLERANCE || contentH + 2 * g > paperH + FIT_TOLERANCE)) {
        scale =
            std::max(MIN_SCALE, std::min((paperW - 2 * g) / contentW, (paperH - 2 * g) / contentH));
    }
    const double left = (paperW - contentW * scale) / 2;
    const double top = (paperH - contentH * scale) / 2;
    Matrix sheet{1, 0, 0, -1, 0, paperH};
    if (plan.rotate180) sheet = model::multiply(Matrix{-1, 0, 0, -1, paperW, paperH}, sheet);

    const bool facing = model::isFacing(document_);
    PdfWriter& writer = builder_.writer();
    ContentStream content;
    ResourceSet resources;
    std::vector<LinkArea> links;
    for (int i = 0; i < slots; ++i) {
        const std::optional<int> page = plan.slots[static_cast<std::size_t>(i)];
        if (!page || *page < 0 || *page >= static_cast<int>(document_.pages.size())) continue;
        const PageForm& form = pageForm(*page);
        const Matrix slot =
            model::multiply(sheet, Matrix{scale, 0, 0, scale, left + i * pw * scale, top});
        double x0 = form.bbox.x, x1 = form.bbox.x + form.bbox.width;
        if (slots == 2 && i == 1) x0 = 0;
        if (slots == 2 && i == 0) x1 = pw;
        const Rect clip{x0, form.bbox.y, std::max(0.0, x1 - x0), form.bbox.height};
        double direction = i == 0 ? 1 : -1;
        if (facing) direction = model::isLeftPage(document_, *page) ? 1 : -1;
        const double shift = direction * plan.creep;
        resources.add("XObject", form.name, form.ref);
        content.save();
        content.cm(slot);
        content.rect(clip.x, clip.y, clip.width, clip.height);
        content.op("W n");
        if (shift != 0) content.cm(Matrix{1, 0, 0, 1, shift, 0});
        content.op("/" + form.name + " Do");
        content.restore();
        const Matrix placed = model::multiply(slot, Matrix{1, 0, 0, 1, shift, 0});
        const Rect slotClip = mapRect(slot, clip);
        for (LinkArea link : form.links) {
            for (Point& p : link.corners)
                p = model::applyToPoint(placed, p);
            if (auto clipped = clipLink(std::move(link), slotClip)) links.push_back(*clipped);
        }
    }

    const Rect contentRect{left, top, contentW * scale, contentH * scale};
    if (marksOn) {
        const double a = bleed_ * scale + CROP_MARK_OFFSET;
        const double s = a + CROP_MARK_LENGTH;
        const double middle = left + contentW * scale / 2;
        const double bottom = top + contentH * scale;
        model::Path solid, dashed;
        if (crop) addCropMarks(solid, contentRect, a, CROP_MARK_LENGTH);
        if (slots == 2) {
            const bool cut = plan.middle == SheetMiddle::Cut;
            if ((cut && crop) || (!cut && options_.marks.fold)) {
                model::Path& path = cut ? solid : dashed;
                path.push_back(model::PathCommand::move(middle, top - a));
                path.push_back(model::PathCommand::line(middle, top - s));
                path.push_back(model::PathCommand::move(middle, bottom + a));
                path.push_back(model::PathCommand::line(middle, bottom + s));
            }
        }
        if (options_.marks.registration) {
            const double d = (a + s) / 2;
            const double cy = top + contentH * scale / 2;
            addTarget(solid, {left - d, cy});
            addTarget(solid, {left + contentW * scale + d, cy});
            std::vector<double> xs;
            if (slots == 2)
                xs = {left + contentW * scale / 4, left + contentW * scale * 3 / 4};
            else
                xs = {left + contentW * scale / 2};
            for (double x : xs) {
                addTarget(solid, {x, top - d});
                addTarget(solid, {x, bottom + d});
            }
        }
        if (!solid.empty() || !dashed.empty()) {
            content.save();
            content.cm(sheet);
            strokeMarks(content, solid, false);
            strokeMarks(content, dashed, true);
            content.restore();
        }
    }

    const Rect media{0, 0, paperW, paperH};
    const Rect trim = mapRect(sheet, contentRect);
    const Rect bleedBox = intersect(grow(trim, shownBleed_ * scale), media);
    PdfDict resourceDict = resources.toDict();
    if (registration_ && marksOn)
        resourceDict.set("ColorSpace", PdfDict{{"CSReg", *registration_}});
    const PdfRef contents = writer.addStream(PdfDict{}, content.toString());
    PdfDict page{{"Type", name("Page")},
                 {"Parent", builder_.pageTree()},
                 {"MediaBox", boxArray(media)},
                 {"TrimBox", boxArray(trim)},
                 {"BleedBox", boxArray(bleedBox)},
                 {"Resources", resourceDict},
                 {"Contents", contents}};
    PdfArray annots = annotations(links);
    if (!annots.items.empty()) page.set("Annots", annots);
    builder_.addPage(writer.add(page));
    progress();
}

} // namespace

PdfExportResult exportPdfScenes(const model::Publication& document, const PageSceneSource& scenes,
                                const text::HbFontRegistry& registry, const AssetLookup& assets,
                                const PdfExportOptions& options) {
    Exporter exporter(document, scenes, registry, assets, options);
    return exporter.run();
}

PdfExportResult exportPdf(const model::Publication& document, const text::LayoutResult& layout,
                          const text::HbFontRegistry& registry, const AssetLookup& assets,
                          const PdfExportOptions& options) {
    SceneOptions sceneOptions;
    sceneOptions.assets = &assets;
    sceneOptions.fonts = &registry;
    const PageSceneSource scenes = [&](int pageIndex) {
        return buildPageScene(document, layout, pageIndex, sceneOptions);
    };
    return exportPdfScenes(document, scenes, registry, assets, options);
}

} // namespace pagora::output
