/*
 * Turns the bytes of a Publisher file into a PubDocument and then a built publication. readPubFile
 * opens the file through openPubFile, reads the drawing layer and the text stream, records drawing
 * order and fixes the page size. It then builds masters, pages, inline objects and scratch objects
 * through one ObjectConverter whose offsets, page size and order maps it sets between calls.
 * Linked-box order, pictures, page setup, properties, scheme colours and fonts follow.
 * PubFormatError and ImportStopped propagate; other failures in optional parts go to the report,
 * and the part is left empty.
 */
#include "import/pub/PubImport.h"

#include <algorithm>
#include <exception>
#include <set>

#include "import/pub/DrawingLayer.h"
#include "import/pub/ObjectConverter.h"
#include "import/pub/PubFile.h"
#include "import/pub/SummaryInformation.h"
#include "import/pub/TextStream.h"
#include "model/Ids.h"

namespace pagora::import::pub {

namespace {

// Both in EMU: 7560000 / 12700 = 595.28 pt and 10692000 / 12700 = 841.89 pt, the same size as
// PubPageSetup's defaults.
constexpr double kDefaultPageW = 7560000, kDefaultPageH = 10692000;

// An optional stream, read whole only when the byte budget grants all of it.
std::optional<std::vector<std::uint8_t>> optionalStream(const CompoundFile& container,
                                                        const std::string& name, PubReport& report,
                                                        ImportBudget& budget) {
    std::optional<std::vector<std::uint8_t>> stream;
    try {
        stream = container.stream(name);
    } catch (const CfbError& e) {
        report.add(ReportSeverity::Dropped, "container.damaged",
                   "The '" + name + "' stream is damaged: " + e.what());
        return std::nullopt;
    }
    // An absent stream comes back as nullopt without a report, and a stream the budget cannot
    // grant in full is dropped whole, not truncated.
    if (stream && !budget.takeAll(BudgetCounter::DecodedBytes, stream->size())) return std::nullopt;
    return stream;
}

// Numbers shapes depth first with one counter shared across all drawings, and shapes without a seq
// still use up a position. When a seq repeats, the first shape and position seen are kept.
void walkDrawing(const DrawingShape& shape, std::map<std::uint32_t, const DrawingShape*>& bySeq,
                 std::map<std::uint32_t, std::size_t>& order, std::size_t& position) {
    if (shape.seq && !bySeq.contains(*shape.seq)) {
        bySeq[*shape.seq] = &shape;
        order[*shape.seq] = position;
    }
    ++position;
    for (const DrawingShape& child : shape.children)
        walkDrawing(child, bySeq, order, position);
}

// Picture ids an object uses: pictures, border art, image fills, inside groups.
void collectPictures(const PubObject& o, std::set<std::string>& ids) {
    if (o.imageId) ids.insert(*o.imageId);
    if (o.fill.type == PubFill::Type::Image) ids.insert(o.fill.imageId);
    // Table cells can carry image fills of their own, and the recursion below reaches the pictures
    // of group children.
    for (const auto& row : o.cells) {
        for (const PubCell& cell : row) {
            if (cell.fill.type == PubFill::Type::Image) ids.insert(cell.fill.imageId);
        }
    }
    for (const PubObject& child : o.children)
        collectPictures(child, ids);
}

// Only text objects take a chain index, and only when the chains map has their id; the children of
// every object are still searched.
void assignChains(std::vector<PubObject>& objects, const std::map<std::string, int>& chains) {
    for (PubObject& o : objects) {
        if (o.type == PubObjectType::Text) {
            if (const auto it = chains.find(o.id); it != chains.end()) o.chainIndex = it->second;
        }
        assignChains(o.children, chains);
    }
}

// A property holding any other value type yields an empty string rather than an error.
std::string isoDate(const SummaryValue& value) {
    if (const auto* date = std::get_if<SummaryDate>(&value))
        return model::formatTimestamp(date->millisecondsSince1970);
    return {};
}

} // namespace

PubDocument readPubFile(Bytes bytes, PubReport& report, ImportBudget& budget,
                        const PubImportOptions& options) {
    // 1–6. The container, the version check, the structure and the text stream (fatal errors).
    PubFile file = openPubFile(bytes, report, budget);
    const PubStructure& structure = file.structure;
    PubDocument doc;
    doc.publisherVersion = structure.version.value_or("2002+");

    // 7–8. The object converter and the drawing layer.
    ObjectConverter converter(structure, report, budget);
    std::vector<Drawing> drawings;
    const std::optional<std::vector<std::uint8_t>> escher =
        optionalStream(file.container, kEscherStream, report, budget);
    if (escher) {
        try {
            drawings = readDrawingLayer(*escher, report);
        } catch (const ImportStopped&) {
            throw;
        } catch (const std::exception& e) {
            report.add(ReportSeverity::Dropped, "escher.failed",
                       std::string("The drawing layer could not be read: ") + e.what());
            drawings.clear();
        }
    } else {
        report.add(ReportSeverity::Dropped, "escher.missing",
                   "The file has no drawing layer; shapes and pictures were not imported.");
    }

    // 9–10. The text, with inline objects and scheme colours resolved through the structure.
    std::map<std::uint32_t, std::string> inlineObjects;
    // Maps each inline object id to the seq of the shape that holds it, as text, so the text
    // reader can name the inline shape; a later entry with the same id overwrites an earlier one.
    for (const auto& [seq, shape] : structure.shapes) {
        if (shape.inlineObjectId) inlineObjects[*shape.inlineObjectId] = std::to_string(seq);
    }
    TextContext context;
    // Scheme colours used in text reach the converter by combining the slot's low 16 bits with the
    // fixed high bits; the lambda holds the converter by reference.
    context.resolveColor = [&converter](std::uint32_t slot) {
        return converter.color(0x08000000u | (slot & 0xFFFF));
    };
    context.resolveInlineObject = [&inlineObjects](std::uint32_t id) -> std::optional<std::string> {
        const auto it = inlineObjects.find(id);
        if (it == inlineObjects.end()) return std::nullopt;
        return it->second;
    };
    PubText text;
    try {
        text = readPubText(file.text, context, report, budget);
    } catch (const ImportStopped&) {
        throw;
    } catch (const std::exception& e) {
        report.add(ReportSeverity::Dropped, "text.failed",
                   std::string("The text could not be read: ") + e.what());
        // An unreadable text stream leaves no stories, styles or text fonts, and the font step
        // below then falls back to the structure's font list.
        text = PubText{};
    }

    // 11. Drawing order: depth first, a group before its children.
    std::size_t position = 0;
    // This must finish before any objectsOf call, because the sort there reads
    // converter.drawingOrder.
    for (const Drawing& drawing : drawings) {
        for (const DrawingShape& shape : drawing.shapes)
            walkDrawing(shape, converter.escherBySeq, converter.drawingOrder, position);
    }

    // 12. Page size.
    std::optional<double> pageW, pageH;
    if (structure.pageWidthEmu) pageW = *structure.pageWidthEmu;
    if (structure.pageHeightEmu) pageH = *structure.pageHeightEmu;
    // The first layout by key fills in only what the structure lacks.
    if ((!pageW || !pageH) && !structure.layouts.empty()) {
        const PubLayout& layout = structure.layouts.begin()->second;
        if (!pageW && layout.pageWidthEmu) pageW = *layout.pageWidthEmu;
        if (!pageH && layout.pageHeightEmu) pageH = *layout.pageHeightEmu;
    }
    // If either side is still missing or not positive, both are replaced, so a found width is
    // never paired with the default height.
    if (!pageW || !pageH || *pageW <= 0 || *pageH <= 0) {
        pageW = kDefaultPageW;
        pageH = kDefaultPageH;
        report.add(ReportSeverity::Approx, "page.size.missing",
                   "The page size was not found; A4 was assumed.");
    }
    // Set before any object is built through the converter below.
    converter.pageW = *pageW;
    converter.pageH = *pageH;

    // 13. A page's objects in drawing order, seqs without drawing last.
    auto objectsOf = [&](const PubPageRecord& page, std::optional<int> index) {
        std::vector<std::pair<std::size_t, std::uint32_t>> order;
        for (std::size_t i = 0; i < page.shapes.size(); ++i)
            order.emplace_back(i, page.shapes[i]);
        // Seqs with a drawing position come first, ordered by it, and the rest keep the page's
        // list order. Example: shapes [7, 3, 9] with positions 7 -> 2 and 3 -> 5 and none for 9
        // stay 7, 3, 9.
        std::stable_sort(order.begin(), order.end(), [&](const auto& a, const auto& b) {
            const auto da = converter.drawingOrder.find(a.second);
            const auto db = converter.drawingOrder.find(b.second);
            const bool ha = da != converter.drawingOrder.end(),
                       hb = db != converter.drawingOrder.end();
            if (ha != hb) return ha;
            if (ha && da->second != db->second) return da->second < db->second;
            return a.first < b.first;
        });
        std::vector<PubObject> objects;
        for (const auto& [unused, seq] : order) {
            // One seq can yield several objects or none, and they are added in the order given.
            if (auto built = converter.buildShape(seq, index)) {
                for (PubObject& o : *built)
                    objects.push_back(std::move(o));
            }
        }
        return objects;
    };

    // 14. Pages in order.
    std::set<std::uint32_t> masterSeqs;
    // Master seqs are gathered first so a page may refer to a master listed after it.
    for (const PubPageRecord& page : structure.pages) {
        if (page.kind == PageKind::Master) masterSeqs.insert(page.seq);
    }
    const PubPageRecord* firstPage = nullptr;
    for (const PubPageRecord& page : structure.pages) {
        if (page.kind == PageKind::Page) {
            firstPage = &page;
            break;
        }
    }
    for (const PubPageRecord& page : structure.pages) {
        switch (page.kind) {
        case PageKind::Master:
            doc.masters.push_back({std::to_string(page.seq),
                                   page.description.empty() ? page.name : page.description,
                                   objectsOf(page, std::nullopt), std::nullopt});
            break;
        case PageKind::Page: {
            // The index counts document pages only, not masters or other records, and is what
            // reports and buildShape receive.
            const int index = static_cast<int>(doc.pages.size());
            PubPage out;
            out.id = std::to_string(page.seq);
            if (page.masterSeq) {
                if (masterSeqs.contains(*page.masterSeq)) {
                    out.masterId = std::to_string(*page.masterSeq);
                } else {
                    // The page is kept, only without a master.
                    report.add(ReportSeverity::Approx, "page.master.unknown",
                               "A page refers to a master page that is missing.", index);
                }
            }
            out.shapes = objectsOf(page, index);
            doc.pages.push_back(std::move(out));
            break;
        }
        case PageKind::Inline:
            for (PubObject& o : objectsOf(page, std::nullopt)) {
                // The id is copied out first because o is moved into the map; an id already
                // present keeps its first object.
                const std::string id = o.id;
                doc.inlineShapes.emplace(id, std::move(o));
            }
            break;
        case PageKind::Scratch:
            // Scratch objects are placed relative to the first document page's origin. Example: a
            // scratch origin x of 20000 and a first-page origin x of 5000 give an offset of 15000
            // while its objects are built.
            if (firstPage && page.originX && page.originY && firstPage->originX &&
                firstPage->originY) {
                converter.offsetX = double(*page.originX) - *firstPage->originX;
                converter.offsetY = double(*page.originY) - *firstPage->originY;
            }
            for (PubObject& o : objectsOf(page, std::nullopt))
                doc.scratch.push_back(std::move(o));
            // The offsets are reset so no later page is shifted.
            converter.offsetX = converter.offsetY = 0;
            break;
        case PageKind::Empty:
            break;
        }
    }
    // 15. No document page.
    if (doc.pages.empty())
        report.add(ReportSeverity::Dropped, "document.noPages", "No pages were found.");

    // 16. Linked text boxes in order.
    const std::map<std::string, int> chains = converter.finishChains();
    // Chain indices are known only after every page has been built, so this second pass applies
    // them to masters, pages and inline shapes.
    for (PubMaster& master : doc.masters)
        assignChains(master.shapes, chains);
    for (PubPage& page : doc.pages)
        assignChains(page.shapes, chains);
    for (auto& [id, object] : doc.inlineShapes) {
        // assignChains takes a vector, so each inline shape is copied into a one-element vector
        // and moved back.
        std::vector<PubObject> one{object};
        assignChains(one, chains);
        object = std::move(one.front());
    }

    // 17–18. Pictures used by masters, pages and inline objects.
    std::set<std::string> wanted;
    for (const PubMaster& master : doc.masters) {
        for (const PubObject& o : master.shapes)
            collectPictures(o, wanted);
    }
    for (const PubPage& page : doc.pages) {
        for (const PubObject& o : page.shapes)
            collectPictures(o, wanted);
    }
    for (const auto& [id, o] : doc.inlineShapes)
        collectPictures(o, wanted);
    // Pictures are requested only with a drawing stream, at least one wanted id and a reader;
    // otherwise doc.images stays empty.
    if (escher && !wanted.empty() && options.readPictures) {
        const auto delay = optionalStream(file.container, kEscherDelayStream, report, budget);
        // The reader's budget is the smaller of the fixed 536870912-byte cap and what remains, and
        // the bytes it reports using are charged afterwards.
        PictureRequest request{
            *escher, std::nullopt, wanted,
            std::min<std::uint64_t>(536870912, budget.remaining(BudgetCounter::DecodedBytes))};
        if (delay) request.delayStream = Bytes(*delay);
        try {
            PictureResult pictures = options.readPictures(request, report);
            budget.take(BudgetCounter::DecodedBytes, pictures.bytesUsed);
            doc.images = std::move(pictures.pictures);
        } catch (const ImportStopped&) {
            throw;
        } catch (const std::exception& e) {
            report.add(ReportSeverity::Dropped, "image.failed",
                       std::string("Pictures could not be read: ") + e.what());
        }
    }

    // 19–20. Margins, grid and facing pages from the first document page's master layout.
    const PubLayout* layout = nullptr;
    // The loop does not stop at a match, so the last record with the first page's master seq and a
    // layout wins.
    if (firstPage && firstPage->masterSeq) {
        for (const PubPageRecord& page : structure.pages) {
            if (page.seq == *firstPage->masterSeq && page.layoutSeq) {
                if (const auto it = structure.layouts.find(*page.layoutSeq);
                    it != structure.layouts.end())
                    layout = &it->second;
            }
        }
    }
    // Without a match, the first layout by key is used if there is one.
    if (!layout && !structure.layouts.empty()) layout = &structure.layouts.begin()->second;
    std::set<std::int32_t> originXs;
    std::int32_t smallestX = 0;
    bool haveX = false;
    for (const PubPageRecord& page : structure.pages) {
        if (page.kind != PageKind::Page || !page.originX) continue;
        originXs.insert(*page.originX);
        smallestX = haveX ? std::min(smallestX, *page.originX) : *page.originX;
        haveX = true;
    }
    // Facing pages are inferred from document pages standing at two or more distinct x origins.
    const bool facing = originXs.size() >= 2;
    PubPageSetup& setup = doc.page;
    setup.widthPt = *pageW / kEmuPerPoint;
    setup.heightPt = *pageH / kEmuPerPoint;
    setup.facingPages = facing;
    // Needs at least two grid lines each way: the outer lines give the margins, and the line
    // counts minus one give columns and rows. Example: xs {500000, 3780000, 7000000} on a
    // 7560000-wide page give left 500000 EMU (about 39.37 pt), right 560000 EMU (about 44.09 pt)
    // and 2 columns.
    if (layout && layout->xs.size() >= 2 && layout->ys.size() >= 2) {
        const double top = layout->ys.front(), bottom = *pageH - layout->ys.back();
        const double left = layout->xs.front(), right = *pageW - layout->xs.back();
        const bool firstIsLeftmost =
            firstPage && firstPage->originX && *firstPage->originX == smallestX;
        setup.marginTop = top / kEmuPerPoint;
        setup.marginBottom = bottom / kEmuPerPoint;
        // When facing and the first page is the leftmost, inside takes the right margin and
        // outside the left; otherwise left is inside.
        setup.marginInside = (facing && firstIsLeftmost ? right : left) / kEmuPerPoint;
        setup.marginOutside = (facing && firstIsLeftmost ? left : right) / kEmuPerPoint;
        setup.columns = static_cast<int>(layout->xs.size()) - 1;
        setup.columnGutterPt = layout->colGutterEmu / kEmuPerPoint;
        setup.rows = static_cast<int>(layout->ys.size()) - 1;
        setup.rowGutterPt = layout->rowGutterEmu / kEmuPerPoint;
        // The second entry is the start and the first the increment, and the grid is recorded as
        // not enabled.
        if (layout->baseline.size() >= 2)
            setup.baseline = PubPageSetup::Baseline{false, layout->baseline[1] / kEmuPerPoint,
                                                    layout->baseline[0] / kEmuPerPoint};
    }

    // 21. Document properties.
    try {
        // Read directly rather than through optionalStream, so its size is not charged to the
        // budget; any exception here costs only the properties.
        const auto summary = file.container.stream(kSummaryStream);
        if (summary) {
            const auto props = readSummaryInformation(*summary);
            auto textOf = [&props](std::uint32_t id) -> std::string {
                const auto it = props.find(id);
                if (it == props.end()) return {};
                if (const auto* s = std::get_if<std::string>(&it->second)) return *s;
                return {};
            };
            auto dateOf = [&props](std::uint32_t id) -> std::string {
                const auto it = props.find(id);
                return it == props.end() ? std::string() : isoDate(it->second);
            };
            doc.meta.title = textOf(kSummaryTitle);
            doc.meta.subject = textOf(kSummarySubject);
            doc.meta.author = textOf(kSummaryAuthor);
            doc.meta.keywords = textOf(kSummaryKeywords);
            doc.meta.created = dateOf(kSummaryCreated);
            doc.meta.modified = dateOf(kSummaryLastSaved);
        }
    } catch (const std::exception&) {
        report.add(ReportSeverity::Info, "meta.damaged", "Document properties could not be read.");
    }

    // 22. Scheme colours, one per palette slot.
    static const char* const kSchemeNames[] = {
        "Main",     "Accent 1",  "Accent 2",           "Accent 3",
        "Accent 4", "Hyperlink", "Followed hyperlink", "Accent 5"};
    const auto& palette = structure.palette;
    for (std::size_t i = 0; i < palette.size(); ++i) {
        PubSchemeColor scheme;
        // The eight fixed names are used only when the palette has exactly eight slots; otherwise
        // slots are numbered from 1.
        scheme.name =
            palette.size() == 8 ? kSchemeNames[i] : "Scheme colour " + std::to_string(i + 1);
        scheme.color.space = PubColorValue::Space::Scheme;
        scheme.color.slot = static_cast<int>(i);
        // An empty slot keeps the default black fallback; channels are scaled from 0–255 to 0–1.
        if (palette[i])
            scheme.color.rgb = {palette[i]->r / 255.0, palette[i]->g / 255.0,
                                palette[i]->b / 255.0};
        doc.schemeColors.push_back(scheme);
    }

    // 23. Fonts; embedded fonts are reported, not passed on.
    doc.fonts = text.fonts;
    // Fonts named in the text win, and the structure's font list is used only when the text gave
    // none.
    if (doc.fonts.empty()) {
        for (const PubFont& font : structure.fonts)
            doc.fonts.push_back(font.name);
    }
    const auto embedded = std::count_if(structure.fonts.begin(), structure.fonts.end(),
                                        [](const PubFont& f) { return f.eot.has_value(); });
    if (embedded > 0)
        report.add(ReportSeverity::Dropped, "font.embedded",
                   std::to_string(embedded) +
                       " embedded font(s) (EOT) were not imported; install the fonts instead.");

    // 24. The rest of the record.
    doc.stories = std::move(text.stories);
    doc.paragraphStyles = std::move(text.paragraphStyles);
    doc.defaultParagraphStyleId = text.defaultParagraphStyleId;
    return doc;
}

PubImportResult importPub(Bytes bytes, const std::string& fileName,
                          const PubImportOptions& options) {
    PubReport report(ImportSource{fileName, std::nullopt});
    ImportBudget budget(report);
    if (options.cancel) budget.setCancelToken(*options.cancel);
    // A PubFormatError from reading propagates to the caller, and nothing is built then.
    const PubDocument doc = readPubFile(bytes, report, budget, options);
    BuiltPublication built = buildPublication(doc, report, fileName);
    // The version is known only after reading, so the report's source is replaced before the
    // report is built.
    report.setSource(ImportSource{fileName, doc.publisherVersion});
    return {std::move(built.doc), std::move(built.assets), report.build(),
            std::move(built.inlineObjects)};
}

// Turns an error's kind into the sentence shown for the named file; NotPub, and any value outside
// the enum, get the generic message.
std::string pubFormatErrorMessage(const PubFormatError& error, const std::string& name) {
    switch (error.kind()) {
    case PubFormatErrorKind::TooOld:
        return "\u201C" + name +
               "\u201D was saved by Publisher 2000 or earlier (Publisher 97\u20132000 files are "
               "not "
               "supported). Open it in Publisher 2003 or later and save it again.";
    case PubFormatErrorKind::Damaged:
        return "\u201C" + name +
               "\u201D is a Publisher file, but it is damaged and could not be opened.";
    case PubFormatErrorKind::NotPub:
        break;
    }
    return "\u201C" + name + "\u201D isn't a Microsoft Publisher file.";
}

} // namespace pagora::import::pub
