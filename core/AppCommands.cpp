// The application commands: files and exports, clipboard, dialogs, text frames, pictures and
// shapes, tables, wrap and insert, pages, view and help. Each runs one change through the editor
// under the label the user sees in the undo menu.

#include <algorithm>
#include <cmath>

#include "core/Autoflow.h"
#include "core/CommandBuilding.h"
#include "core/Commands.h"
#include "core/DocumentSession.h"
#include "core/Editor.h"
#include "core/EngineServices.h"
#include "core/Log.h"
#include "core/Notifications.h"
#include "core/Settings.h"
#include "core/ShapePresets.h"
#include "core/UiState.h"
#include "model/ItemOperations.h"
#include "model/NewRecords.h"
#include "model/PageOperations.h"
#include "model/PaperSize.h"
#include "model/Structure.h"
#include "model/TableOperations.h"
#include "model/ThreadOperations.h"
#include "output/ExportPdf.h"
#include "output/SvgExport.h"

namespace pagora::core {

namespace {

using commands::make;
using commands::Predicate;
using commands::Run;
using commands::selectedIds;
using model::Json;

// Does nothing when the host has no UI; the props object travels with the dialog id, and the third
// argument is passed empty.
void dialog(CommandHost& host, const std::string& id, Json props = Json::object()) {
    if (host.ui) host.ui->showDialog(id, std::move(props), {});
}

// Keeps the selected items whose data is of type T, in selection order; the result holds the
// items' shared pointers.
template <class T> std::vector<model::ItemPtr> selectedOf(const Editor& editor) {
    std::vector<model::ItemPtr> out;
    for (const auto& item : editor.selectedItems())
        if (item->as<T>()) out.push_back(item);
    return out;
}

// Null when the layout is not an EngineLayout; the SVG exporter reports that as unavailable and
// printing returns without a message.
const text::LayoutResult* engineResult(const LayoutPtr& layout) {
    const auto* engine = dynamic_cast<const EngineLayout*>(layout.get());
    return engine ? &engine->result() : nullptr;
}

// The returned lookup holds a reference to the store, so the store must outlive every call of it;
// both callers copy the assets into a local that lives through the export. A missing id or an
// empty entry answers nullopt.
output::AssetLookup lookupIn(const AssetStore& store) {
    return [&store](const std::string& id) -> std::optional<std::span<const std::uint8_t>> {
        const auto it = store.find(id);
        if (it == store.end() || !it->second) return std::nullopt;
        return std::span<const std::uint8_t>(*it->second);
    };
}

// The registered content importer with the id, or null.
const Importer* importerById(const ExtensionRegistry& registry, std::string_view id) {
    // The first importer with the id wins, and one without an import function is passed over as if
    // absent.
    for (const auto& importer : registry.importers())
        if (importer->id == id && importer->import) return importer.get();
    return nullptr;
}

// Without a notifier the message is dropped.
void notify(CommandHost& host, const std::string& text, ToastKind kind) {
    if (host.notifier) host.notifier->notify(text, kind);
}

// A host without a session names its files after "Untitled".
std::string displayName(CommandHost& host) {
    return host.session ? host.session->displayName() : std::string("Untitled");
}

// Maps a shape's kind to its menu icon name; paths and any value outside the listed kinds share
// the generic "shapes" icon.
std::string iconFor(const model::ShapeGeometry& g) {
    switch (g.kind) {
    case model::ShapeKind::Rect:
        return "rect";
    case model::ShapeKind::Ellipse:
        return "ellipse";
    case model::ShapeKind::Line:
        return "line";
    case model::ShapeKind::Polygon:
        return "polygon";
    case model::ShapeKind::Star:
        return "star";
    case model::ShapeKind::Path:
        return "shapes";
    }
    return "shapes";
}

// The cell table commands act on: the one being edited, else the last of a single selected table.
struct CellTarget {
    // row and col index the table's cells grid; table points at the data of item, whose shared
    // pointer keeps that data alive.
    std::string tableId;
    int row = 0;
    int col = 0;
    const model::TableData* table = nullptr;
    model::ItemPtr item;
};

// Needs exactly one selected item that is a table with at least one row and one column. The target
// starts at the bottom-right cell, e.g. row 2, column 3 for a 3×4 table, and moves to the edited
// cell only while text is edited.
std::optional<CellTarget> cellTarget(const Editor& editor) {
    const auto items = editor.selectedItems();
    if (items.size() != 1) return std::nullopt;
    const model::TableData* table = items.front()->as<model::TableData>();
    if (!table || table->rows.empty() || table->cols.empty()) return std::nullopt;
    CellTarget target{items.front()->id, static_cast<int>(table->rows.size()) - 1,
                      static_cast<int>(table->cols.size()) - 1, table, items.front()};
    if (editor.isEditingText()) {
        const std::string& storyId = editor.selection().text->storyId;
        // Scans every cell for the story being edited; merged cells are skipped, and if several
        // cells matched, the last one in row-major order would win. When no cell matches, the
        // bottom-right default stands.
        for (std::size_t r = 0; r < table->cells.size(); ++r)
            for (std::size_t c = 0; c < table->cells[r].size(); ++c)
                if (table->cells[r][c].storyId == storyId && !table->cells[r][c].merged) {
                    target.row = static_cast<int>(r);
                    target.col = static_cast<int>(c);
                }
    }
    return target;
}

// Indexes the cells grid with the target's row and column without a bounds check, so it needs a
// target built by cellTarget.
const model::TableCell& cellOf(const CellTarget& t) {
    return t.table->cells[static_cast<std::size_t>(t.row)][static_cast<std::size_t>(t.col)];
}

// The table id is copied before text editing ends, and the table itself is selected after the
// change, so the command leaves the table selected rather than a cell's text. A missing target
// makes the command a no-op with no undo step.
void tableChange(Editor& editor, const std::string& label,
                 const std::function<void(model::Publication&, const CellTarget&)>& change) {
    const auto target = cellTarget(editor);
    if (!target) return;
    const std::string tableId = target->tableId;
    editor.endTextEdit();
    editor.apply(label, [&](model::Publication& p) { change(p, *target); });
    editor.select({tableId});
}

// Only the SVG exporter gets a byte function here; the PDF exporter is registered with an empty
// one.
void registerExporters(ExtensionRegistry& registry, CommandHost& host) {
    Exporter pdf{"pdf", "PDF Document", "pdf", "application/pdf", {}};
    registry.registerExporter(pdf);
    Exporter svg{"svg", "SVG Image", "svg", "image/svg+xml", {}};
    // Captures the host by reference, so the host must outlive the registry entry. Failures are
    // thrown as runtime_error for the caller to report.
    svg.exportBytes = [&host](Editor& editor, const Json& options) {
        if (!host.fonts) throw std::runtime_error("The SVG exporter is not available yet.");
        const LayoutPtr layout = editor.layout();
        const text::LayoutResult* result = engineResult(layout);
        if (!result) throw std::runtime_error("The SVG exporter is not available yet.");
        // An integer "page" option chooses the page; any other options value falls back to the
        // active page.
        const int page =
            options.is_object() && options.contains("page") && options["page"].is_number_integer()
                ? options["page"].get<int>()
                : editor.view().activePage;
        // The local copy keeps the store alive for the lookup's reference during exportSvg.
        const AssetStore assets = editor.assets();
        const std::string text =
            output::exportSvg(*editor.publication(), *result, *host.fonts, lookupIn(assets), page);
        // The bytes are the SVG text's characters unchanged.
        return std::vector<std::uint8_t>(text.begin(), text.end());
    };
    registry.registerExporter(svg);
}

// A missing exporter is reported to the user; a missing platform returns silently.
void exportSvgFlow(Editor& editor, CommandHost& host, ExtensionRegistry& registry) {
    const Exporter* exporter = registry.exporter("svg");
    if (!exporter || !exporter->exportBytes) {
        notify(host, "The SVG exporter is not available yet.", ToastKind::Error);
        return;
    }
    if (!host.platform) return;
    // Only multi-page publications get a one-based page suffix: "Brochure" with the second of
    // three pages active becomes "Brochure-p2.svg", a single-page one "Brochure.svg".
    std::string name = safeFileName(displayName(host));
    if (editor.publication()->pages.size() > 1)
        name += "-p" + std::to_string(editor.view().activePage + 1);
    name += ".svg";
    try {
        const std::vector<std::uint8_t> bytes =
            exporter->exportBytes(editor, Json{{"page", editor.view().activePage}});
        SaveOptions save;
        save.suggestedName = name;
        save.filters = {FileFilter{"SVG Image", {"svg"}}};
        save.mimeType = "image/svg+xml";
        // Success is announced only when saveFile returns a result; exceptions from the exporter
        // or the save become an error toast.
        if (const auto saved = host.platform->saveFile(bytes, save))
            notify(host, "Exported “" + saved->name + "”", ToastKind::Success);
    } catch (const std::exception& error) {
        notify(host, error.what(), ToastKind::Error);
    }
}

// Silently does nothing without a platform, fonts or an engine layout.
void printFlow(Editor& editor, CommandHost& host) {
    if (!host.platform || !host.fonts) return;
    try {
        // Prints the committed publication laid out afresh by layoutOf, not the editor's current
        // layout.
        const model::PublicationPtr publication = editor.committedPublication();
        const LayoutPtr layout = editor.layoutOf(*publication);
        const text::LayoutResult* result = engineResult(layout);
        if (!result) return;
        const AssetStore assets = editor.assets();
        output::PdfExportOptions options;
        // Export warnings go to the log only; the user sees just thrown errors.
        options.onWarning = [](const std::string& warning) {
            logLine("[pagora] PDF export warning: " + warning);
        };
        const output::PdfExportResult pdf =
            output::exportPdf(*publication, *result, *host.fonts, lookupIn(assets), options);
        host.platform->printPdf(pdf.bytes, safeFileName(displayName(host)) + ".pdf");
    } catch (const std::exception& error) {
        notify(host, error.what(), ToastKind::Error);
    }
}

// "Continue on Next Page": an empty story in a frame of the same box on the next page (mirrored
// across the spine when the two pages are on different sides), linked after the frame.
void continueOnNextPage(Editor& editor) {
    // The frame must be on a page; a negative index ends the command before text editing is
    // touched.
    const model::ItemPtr frame = targetFrame(editor);
    if (!frame) return;
    const model::Publication& doc = *editor.publication();
    const int page = model::pageIndexOfItem(doc, frame->id);
    if (page < 0) return;
    editor.endTextEdit();
    std::string newFrameId;
    const bool changed = editor.apply("Continue on next page", [&](model::Publication& p) {
        // When the frame is on the last page, a page is inserted after it inside the same undo
        // step.
        if (page + 1 >= static_cast<int>(p.pages.size())) model::insertPage(p, page + 1);
        model::Rect box = frame->box();
        // Mirrors across the page width only for facing pages on opposite sides: on a 612-point
        // page, a box at x 72 and 200 wide moves to x 340.
        if (model::isFacing(p) && model::isLeftPage(p, page) != model::isLeftPage(p, page + 1))
            box.x = p.setup.width - box.x - box.width;
        model::Story story = model::newStory();
        model::Item next = model::newTextFrame(box, story.id);
        newFrameId = next.id;
        model::insertTextFrameWithStory(p, p.pages[static_cast<std::size_t>(page + 1)]->id, next,
                                        story);
        model::linkFrames(p, frame->id, newFrameId);
    });
    // When apply reports no change, the view and selection are left alone.
    if (!changed) return;
    // Otherwise switches to the next page and selects the new frame, whose id the change recorded.
    editor.setActivePage(page + 1);
    editor.select({newFrameId});
}

void autoflowFlow(Editor& editor, CommandHost& host) {
    const model::ItemPtr frame = targetFrame(editor);
    if (!frame) return;
    editor.endTextEdit();
    AutoflowOptions options;
    options.reuseEmptyPages = true;
    const AutoflowResult result = autoflow(editor, frame->id, options);
    // No pages added means no message. Two pages added with text left over read "Added 2 pages
    // with linked text boxes — the text still overflows." as a warning.
    if (result.pagesAdded <= 0) return;
    std::string text = "Added " + std::to_string(result.pagesAdded) +
                       (result.pagesAdded == 1 ? " page" : " pages") + " with linked text boxes";
    if (result.overflow) text += " — the text still overflows";
    text += ".";
    notify(host, text, result.overflow ? ToastKind::Warning : ToastKind::Success);
}

// Enables Flow into New Pages only for a targeted frame placed on a page whose story overflows; a
// layout that throws counts as no overflow.
bool frameOnPageOverflows(const Editor& editor) {
    const model::ItemPtr frame = targetFrame(editor);
    if (!frame) return false;
    const model::Publication& doc = *editor.publication();
    if (model::pageIndexOfItem(doc, frame->id) < 0) return false;
    const auto* data = frame->as<model::TextFrameData>();
    try {
        // layout() is not const, hence the cast inside this const predicate.
        const LayoutPtr layout = const_cast<Editor&>(editor).layout();
        return layout && storyOverflows(*layout, doc, data->storyId);
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

// Fits the page, or a two-page spread, inside the viewport less 48 pixels each way, rounded to
// three decimals and clamped to 0.05–16. In an 800×600 viewport a 612×792 page fits its width at
// 752/612 → 1.229 and the whole page at min(1.229, 552/792) → 0.697; as a spread the width becomes
// 1224 and both give 0.614.
double fitZoomWithoutCanvas(FitTarget target, double pageWidth, double pageHeight, bool twoPage,
                            std::optional<ViewportSize> viewport) {
    // Without a known viewport an 800×600 one is assumed.
    const ViewportSize size = viewport.value_or(ViewportSize{800, 600});
    const double width = (twoPage ? 2 : 1) * pageWidth;
    // The 1e-9 floor keeps a zero page size from dividing by zero; the clamp then bounds the huge
    // result.
    const double horizontal = (size.width - 48) / std::max(width, 1e-9);
    const double vertical = (size.height - 48) / std::max(pageHeight, 1e-9);
    double zoom = target == FitTarget::Page ? std::min(horizontal, vertical) : horizontal;
    zoom = std::floor(zoom * 1000 + 0.5) / 1000;
    return std::clamp(zoom, 0.05, 16.0);
}

// Every command captures h or the registry by reference, so host and registry must outlive the
// registered commands.
void registerAppCommands(ExtensionRegistry& registry, CommandHost& host) {
    const auto add = [&registry](Command command) { registry.registerCommand(std::move(command)); };
    CommandHost* h = &host;

    // Table 3: file and edit.
    add(make("file.new", "New…", {"Mod+N"}, "file", {},
             [h](Editor&, const Json&) { dialog(*h, "new"); }));
    add(make("file.open", "Open…", {"Mod+O"}, "file", {}, [h](Editor&, const Json&) {
        if (h->session) h->session->openWithDialog();
    }));
    add(make("file.save", "Save", {"Mod+S"}, "file", {}, [h](Editor&, const Json&) {
        if (h->session) h->session->saveFlow(SaveMode::Save);
    }));
    add(make("file.saveAs", "Save As…", {"Mod+Shift+S"}, "file", {}, [h](Editor&, const Json&) {
        if (h->session) h->session->saveFlow(SaveMode::SaveAs);
    }));
    add(make("file.exportPdf", "Export PDF…", {"Mod+Shift+E"}, "file/export", {},
             [h](Editor&, const Json&) { dialog(*h, "exportPdf"); }));
    add(make("file.exportSvg", "Export SVG…", {}, "file/export", {},
             [h, &registry](Editor& e, const Json&) { exportSvgFlow(e, *h, registry); }));
    add(make("file.exportPng", "Export PNG…", {}, "file/export", {},
             [h](Editor&, const Json&) { dialog(*h, "exportPng"); }));
    add(make("file.print", "Print…", {"Mod+P"}, "file", {},
             [h](Editor& e, const Json&) { printFlow(e, *h); }));
    add(make("file.properties", "Publication Properties…", {}, "file", {},
             [h](Editor&, const Json&) { dialog(*h, "docProps"); }));
    add(make(
        "file.importReport", "Import Report…", {}, "file",
        [h](const Editor&) { return h->hasImportReport && h->hasImportReport(); },
        [h](Editor&, const Json&) { dialog(*h, "importReport"); }));
    // Closing starts a new publication through the session with default options and the usual
    // confirmation, so closing is a switch to a new publication.
    add(make("file.close", "Close Publication", {"Mod+W"}, "file", {}, [h](Editor&, const Json&) {
        if (!h->session) return;
        h->session->newPublicationFlow(model::NewPublicationOptions{}, SkipConfirm::No);
    }));
    // While text is edited, Cut and Copy need a non-empty text range; otherwise any selected item
    // enables them. Paste gets no predicate.
    const Predicate somethingSelected = [](const Editor& e) {
        if (e.isEditingText()) {
            const auto range = e.textRange();
            return range && range->first != range->second;
        }
        return !e.selectedItems().empty();
    };
    for (const auto& [id, label, shortcut, action] :
         {std::tuple{"edit.cut", "Cut", "Mod+X", "cut"},
          std::tuple{"edit.copy", "Copy", "Mod+C", "copy"},
          std::tuple{"edit.paste", "Paste", "Mod+V", "paste"}}) {
        // The action is copied into a std::string so each command owns its text; the host's
        // clipboard callback receives "cut", "copy" or "paste".
        const std::string what = action;
        add(make(id, label, {shortcut}, "edit", what == "paste" ? Predicate{} : somethingSelected,
                 [h, what](Editor&, const Json&) {
                     if (h->systemClipboard) h->systemClipboard(what);
                 }));
    }
    add(make("edit.find", "Find…", {"Mod+F"}, "edit/find", {}, [h](Editor&, const Json&) {
        dialog(*h, "find", Json{{"mode", "find"}});
    }));
    add(make("edit.replace", "Replace…", {"Mod+Shift+H"}, "edit/find", {},
             [h](Editor&, const Json&) {
                 dialog(*h, "find", Json{{"mode", "replace"}});
             }));
    add(make("edit.goto", "Go to Page…", {"Mod+Alt+G"}, "page", {},
             [h](Editor&, const Json&) { dialog(*h, "goto"); }));
    add(make("app.preferences", "Preferences…", {"Mod+,"}, "tools", {},
             [h](Editor&, const Json&) { dialog(*h, "prefs"); }));

    // Table 4: text formatting dialogs.
    const Predicate editingOrFrame = [](const Editor& e) {
        // Tabs and Clear Formatting work on a text being edited or on a targeted frame.
        return e.isEditingText() || frameTargeted(e);
    };
    add(make("format.fontDialog", "Font…", {"Mod+Shift+F"}, "format/text", textTargeted,
             [h](Editor&, const Json&) { dialog(*h, "font"); }));
    add(make("format.paragraphDialog", "Paragraph…", {}, "format/paragraph", textTargeted,
             [h](Editor&, const Json&) { dialog(*h, "paragraph"); }));
    add(make("format.tabsDialog", "Tabs…", {}, "format/paragraph", editingOrFrame,
             [h](Editor&, const Json&) { dialog(*h, "tabs"); }));
    add(make("format.clearFormatting", "Clear Formatting", {"Mod+Space"}, "format/text",
             editingOrFrame, [](Editor& e, const Json&) {
                 // In text editing only the selected range loses its run formatting; the story id
                 // and range are read before apply so the change uses them as they were.
                 if (e.isEditingText()) {
                     const auto range = e.textRange();
                     const std::string storyId = e.selection().text->storyId;
                     e.apply("Clear formatting", [&](model::Publication& p) {
                         model::editStory(p, storyId, [&](model::Story& s) {
                             model::clearRunFormatting(s, range->first, range->second);
                         });
                     });
                     return;
                 }
                 // Otherwise every selected text frame's whole story is cleared, all in one undo
                 // step, with the story ids gathered before the change runs.
                 std::vector<std::string> stories;
                 for (const auto& item : selectedOf<model::TextFrameData>(e))
                     stories.push_back(item->as<model::TextFrameData>()->storyId);
                 e.apply("Clear formatting", [&](model::Publication& p) {
                     for (const std::string& id : stories)
                         model::editStory(p, id, [&](model::Story& s) {
                             if (s.paragraphs.empty()) return;
                             // The end is past the last paragraph's last character: three
                             // paragraphs with 10 characters in the last give {0,0} to {2,10}. An
                             // empty story is skipped.
                             const model::TextPosition end{
                                 static_cast<int>(s.paragraphs.size()) - 1,
                                 model::paragraphLength(*s.paragraphs.back())};
                             model::clearRunFormatting(s, {0, 0}, end);
                         });
                 });
             }));

    // Table 5: text frames.
    const auto frameProperty = [&add](std::string id, std::string label, Json fields,
                                      std::function<bool(const model::TextFrameData&)> checked) {
        // Builds a frame command from a JSON patch that updateItem applies to the targeted frame
        // under the label as undo name, plus a check predicate on the frame's data.
        add(make(
            std::move(id), label, {}, "format/frame", frameTargeted,
            [fields, label](Editor& e, const Json&) {
                const model::ItemPtr frame = targetFrame(e);
                if (!frame) return;
                const std::string frameId = frame->id;
                e.apply(label,
                        [&](model::Publication& p) { model::updateItem(p, frameId, fields); });
            },
            [checked](const Editor& e) {
                const model::ItemPtr frame = targetFrame(e);
                return frame && checked(*frame->as<model::TextFrameData>());
            }));
    };
    // Makes frame.columns.1 to .3; count 2 gives the label "2 Columns" and the patch columns
    // {count 2, gutter 12}. The check mark compares only the count, so a two-column frame with
    // another gutter still shows checked.
    for (int count = 1; count <= 3; ++count)
        frameProperty("frame.columns." + std::to_string(count),
                      std::to_string(count) + (count == 1 ? " Column" : " Columns"),
                      Json{{"columns", {{"count", count}, {"gutter", 12}}}},
                      [count](const model::TextFrameData& f) { return f.columns.count == count; });
    // The key string is stored as the verticalAlign value, and the enum copied into the predicate
    // drives the check mark; the autofit commands below follow the same pattern.
    for (const auto& [key, label, value] :
         {std::tuple{"top", "Align Text Top", model::VerticalAlign::Top},
          std::tuple{"middle", "Align Text Middle", model::VerticalAlign::Middle},
          std::tuple{"bottom", "Align Text Bottom", model::VerticalAlign::Bottom}})
        frameProperty(
            std::string("frame.valign.") + key, label, Json{{"verticalAlign", key}},
            [value = value](const model::TextFrameData& f) { return f.verticalAlign == value; });
    for (const auto& [key, label, value] :
         {std::tuple{"none", "Do Not Autofit", model::AutoFit::None},
          std::tuple{"shrink", "Shrink Text on Overflow", model::AutoFit::Shrink},
          std::tuple{"grow", "Grow Text Box to Fit", model::AutoFit::Grow}})
        frameProperty(
            std::string("frame.autofit.") + key, label, Json{{"autoFit", key}},
            [value = value](const model::TextFrameData& f) { return f.autoFit == value; });
    add(make("frame.continue", "Continue on Next Page", {}, "format/frame", frameTargeted,
             [](Editor& e, const Json&) { continueOnNextPage(e); }));
    // Ends text editing and records a pending link from the targeted frame; the toast, shown for
    // 5000 ms, asks the user to click the destination. The item shows checked while any link is
    // pending.
    add(make(
        "frame.createLink", "Create Link", {}, "format/frame", frameTargeted,
        [h](Editor& e, const Json&) {
            const model::ItemPtr frame = targetFrame(e);
            if (!frame) return;
            e.endTextEdit();
            e.setPendingLink(PendingLink{frame->id});
            if (h->notifier)
                h->notifier->notify("Click the text box the story should continue in. You can "
                                    "change pages first. Press Esc to cancel.",
                                    ToastKind::Info, Milliseconds(5000));
        },
        [](const Editor& e) { return e.pendingLink().has_value(); }));
    // Enabled only when the targeted frame has a next frame; the run relies on that predicate
    // having found a target frame.
    add(make(
        "frame.breakLink", "Break Forward Link", {}, "format/frame",
        [](const Editor& e) {
            const auto frame = targetFrame(e);
            return frame && model::nextFrameInChain(*e.publication(), frame->id).has_value();
        },
        [](Editor& e, const Json&) {
            const std::string id = targetFrame(e)->id;
            e.apply("Break forward link",
                    [&](model::Publication& p) { model::breakForwardLink(p, id); });
        }));
    add(make(
        "frame.breakBackLink", "Break Backward Link", {}, "format/frame",
        [](const Editor& e) {
            const auto frame = targetFrame(e);
            return frame && model::previousFrameInChain(*e.publication(), frame->id).has_value();
        },
        [](Editor& e, const Json&) {
            const std::string id = targetFrame(e)->id;
            e.apply("Break backward link",
                    [&](model::Publication& p) { model::breakBackwardLink(p, id); });
        }));
    // Previous Box and Next Box move along the targeted frame's chain and are enabled only when
    // that neighbour exists.
    for (const auto& [id, label, shortcut, forward] :
         {std::tuple{"frame.prevBox", "Previous Box", "Mod+Alt+ArrowUp", false},
          std::tuple{"frame.nextBox", "Next Box", "Mod+Alt+ArrowDown", true}}) {
        const auto neighbour = [forward = forward](const Editor& e) -> std::optional<std::string> {
            const auto frame = targetFrame(e);
            if (!frame) return std::nullopt;
            return forward ? model::nextFrameInChain(*e.publication(), frame->id)
                           : model::previousFrameInChain(*e.publication(), frame->id);
        };
        add(make(
            id, label, {shortcut}, "format/frame",
            [neighbour](const Editor& e) { return neighbour(e).has_value(); },
            [h, neighbour](Editor& e, const Json&) {
                const auto target = neighbour(e);
                if (!target) return;
                // Outside text editing the host's showFrame may handle the move itself; when it
                // returns true nothing else happens.
                if (!e.isEditingText() && h->showFrame && h->showFrame(*target)) return;
                // Otherwise the view moves to the neighbour's page when it is on one, and the
                // neighbour is selected.
                const int page = model::pageIndexOfItem(*e.publication(), *target);
                if (page >= 0) e.setActivePage(page);
                e.select({*target});
            }));
    }
    add(make("frame.autoflow", "Flow into New Pages", {}, "format/frame", frameOnPageOverflows,
             [h](Editor& e, const Json&) { autoflowFlow(e, *h); }));

    // Table 6: pictures and shapes.
    add(make("picture.change", "Change Picture…", {}, "format/picture", pictureSelected,
             [&registry](Editor&, const Json&) { registry.execute("insert.picture"); }));
    // Checked only when at least one image is selected and all selected images share the fit; a
    // mixed selection shows unchecked. Every selected image changes in one undo step.
    for (const auto& [key, label, fit] :
         {std::tuple{"fill", "Fill Frame", model::ImageFit::Fill},
          std::tuple{"fit", "Fit Inside Frame", model::ImageFit::Fit},
          std::tuple{"stretch", "Stretch", model::ImageFit::Stretch},
          std::tuple{"center", "Center", model::ImageFit::Center},
          std::tuple{"none", "Original Size", model::ImageFit::None}}) {
        add(make(
            std::string("picture.fit.") + key, label, {}, "format/picture", pictureSelected,
            [label = std::string(label), fit = fit](Editor& e, const Json&) {
                std::vector<std::string> ids;
                for (const auto& item : selectedOf<model::ImageData>(e))
                    ids.push_back(item->id);
                e.apply(label, [&](model::Publication& p) {
                    for (const std::string& id : ids)
                        model::setImageFit(p, id, fit);
                });
            },
            [fit = fit](const Editor& e) {
                const auto items = selectedOf<model::ImageData>(e);
                return !items.empty() &&
                       std::all_of(items.begin(), items.end(), [fit](const auto& i) {
                           return i->template as<model::ImageData>()->fit == fit;
                       });
            }));
    }
    {
        using K = model::ShapeKind;
        // Each clip command stores the geometry on every selected image; it shows checked only
        // when every selected image's clip equals the preset exactly.
        const std::vector<std::tuple<const char*, const char*, model::ShapeGeometry>> clips{
            {"rect", "Rectangle", shapeGeometry(K::Rect, 0)},
            {"rounded", "Rounded", shapeGeometry(K::Rect, 18)},
            {"ellipse", "Oval", shapeGeometry(K::Ellipse)},
            {"hexagon", "Hexagon", shapeGeometry(K::Polygon, 6)},
            {"star", "Star", shapeGeometry(K::Star, 5, 0.5)},
        };
        for (const auto& [key, label, clip] : clips) {
            add(make(
                std::string("picture.clip.") + key, label, {}, "format/picture", pictureSelected,
                [label = std::string(label), clip = clip](Editor& e, const Json&) {
                    std::vector<std::string> ids;
                    for (const auto& item : selectedOf<model::ImageData>(e))
                        ids.push_back(item->id);
                    e.apply(label, [&](model::Publication& p) {
                        for (const std::string& id : ids)
                            model::editItem(p, id, [&](model::Item& item) {
                                item.as<model::ImageData>()->clip = clip;
                            });
                    });
                },
                [clip = clip](const Editor& e) {
                    const auto items = selectedOf<model::ImageData>(e);
                    return !items.empty() &&
                           std::all_of(items.begin(), items.end(), [&](const auto& i) {
                               return i->template as<model::ImageData>()->clip == clip;
                           });
                }));
        }
    }
    // End Arrow and Begin Arrow toggle as a group: if any selected shape has that head, all lose
    // it, else all get a triangle. With two shapes, one having an end arrow, End Arrow clears
    // both.
    for (const auto& [id, label, end] : {std::tuple{"shape.arrowEnd", "End Arrow", true},
                                         std::tuple{"shape.arrowStart", "Begin Arrow", false}}) {
        const auto has = [end = end](const model::Item& item) {
            const auto* shape = item.as<model::ShapeData>();
            return shape && (end ? shape->arrowEnd : shape->arrowStart) != model::Arrowhead::None;
        };
        add(make(
            id, label, {}, "format/shape", shapeSelected,
            [has, end = end](Editor& e, const Json&) {
                const auto items = selectedOf<model::ShapeData>(e);
                const bool checked =
                    std::any_of(items.begin(), items.end(), [&](const auto& i) { return has(*i); });
                e.apply("Arrow", [&](model::Publication& p) {
                    for (const auto& item : items)
                        model::editItem(p, item->id, [&](model::Item& it) {
                            auto& head = end ? it.as<model::ShapeData>()->arrowEnd
                                             : it.as<model::ShapeData>()->arrowStart;
                            head = checked ? model::Arrowhead::None : model::Arrowhead::Triangle;
                        });
                });
            },
            [has](const Editor& e) {
                const auto items = selectedOf<model::ShapeData>(e);
                return std::any_of(items.begin(), items.end(),
                                   [&](const auto& i) { return has(*i); });
            }));
    }

    // Table 7: tables.
    const auto tableCommand =
        [&add](std::string id, std::string label, std::function<bool(const CellTarget&)> also,
               std::function<void(model::Publication&, const CellTarget&)> change) {
            // Each table command is enabled when cellTarget finds a target and the optional extra
            // check passes, and runs through tableChange.
            add(make(
                std::move(id), label, {}, "format/table",
                [also](const Editor& e) {
                    const auto target = cellTarget(e);
                    return target && (!also || also(*target));
                },
                [label, change](Editor& e, const Json&) { tableChange(e, label, change); }));
        };
    // The target cell's row span when rows is true, else its column span.
    const auto span = [](const CellTarget& t, bool rows) {
        return rows ? cellOf(t).rowSpan : cellOf(t).colSpan;
    };
    // Above inserts at the target row's index, Below at the next one; the column commands follow
    // the same pattern for left and right.
    tableCommand("table.rowAbove", "Insert Row Above", {},
                 [](model::Publication& p, const CellTarget& t) {
                     model::insertTableRow(p, t.tableId, t.row);
                 });
    tableCommand("table.rowBelow", "Insert Row Below", {},
                 [](model::Publication& p, const CellTarget& t) {
                     model::insertTableRow(p, t.tableId, t.row + 1);
                 });
    tableCommand("table.colLeft", "Insert Column Left", {},
                 [](model::Publication& p, const CellTarget& t) {
                     model::insertTableColumn(p, t.tableId, t.col);
                 });
    tableCommand("table.colRight", "Insert Column Right", {},
                 [](model::Publication& p, const CellTarget& t) {
                     model::insertTableColumn(p, t.tableId, t.col + 1);
                 });
    // Deleting needs at least two rows here, and two columns below, so these commands never remove
    // a table's last row or column.
    tableCommand(
        "table.deleteRow", "Delete Row",
        [](const CellTarget& t) { return t.table->rows.size() > 1; },
        [](model::Publication& p, const CellTarget& t) {
            model::deleteTableRow(p, t.tableId, t.row);
        });
    tableCommand(
        "table.deleteCol", "Delete Column",
        [](const CellTarget& t) { return t.table->cols.size() > 1; },
        [](model::Publication& p, const CellTarget& t) {
            model::deleteTableColumn(p, t.tableId, t.col);
        });
    // Enabled when a column lies right of the cell's span: in 4 columns, a cell at column 1
    // spanning 2 reaches 3 < 4 and can merge; at column 2 spanning 2 it reaches 4 and cannot.
    // Merge down checks rows the same way.
    tableCommand(
        "table.mergeRight", "Merge with Right Cell",
        [span](const CellTarget& t) {
            return t.col + span(t, false) < static_cast<int>(t.table->cols.size());
        },
        [](model::Publication& p, const CellTarget& t) {
            model::mergeWithRightCell(p, t.tableId, t.row, t.col);
        });
    tableCommand(
        "table.mergeDown", "Merge with Cell Below",
        [span](const CellTarget& t) {
            return t.row + span(t, true) < static_cast<int>(t.table->rows.size());
        },
        [](model::Publication& p, const CellTarget& t) {
            model::mergeWithCellBelow(p, t.tableId, t.row, t.col);
        });
    // Split is offered only for a cell spanning more than one row or column.
    tableCommand(
        "table.split", "Split Cell",
        [span](const CellTarget& t) { return span(t, true) > 1 || span(t, false) > 1; },
        [](model::Publication& p, const CellTarget& t) {
            model::splitCell(p, t.tableId, t.row, t.col);
        });

    // Table 8: wrap and insert.
    for (const auto& [key, label, mode] :
         {std::tuple{"none", "No Wrap", model::WrapMode::None},
          std::tuple{"box", "Square", model::WrapMode::Box},
          std::tuple{"contour", "Tight", model::WrapMode::Contour},
          std::tuple{"jump", "Top and Bottom", model::WrapMode::Jump}}) {
        // Sets the wrap mode of every selected item in one undo step; checked only when all
        // selected items share the mode.
        add(make(
            std::string("arrange.wrap.") + key, label, {}, "arrange/wrap", itemsSelected,
            [mode = mode](Editor& e, const Json&) {
                const std::vector<std::string> ids = selectedIds(e);
                e.apply("Text wrap", [&](model::Publication& p) {
                    for (const std::string& id : ids)
                        model::editItem(p, id, [&](model::Item& item) { item.wrap.mode = mode; });
                });
            },
            [mode = mode](const Editor& e) {
                const auto items = e.selectedItems();
                return !items.empty() &&
                       std::all_of(items.begin(), items.end(),
                                   [&](const auto& i) { return i->wrap.mode == mode; });
            }));
    }
    // Draw Text Box only switches the tool and shows checked while the text tool is active.
    add(make(
        "insert.textBox", "Draw Text Box", {}, "insert", {},
        [](Editor& e, const Json&) { e.setTool("text"); },
        [](const Editor& e) { return e.tool() == "text"; }));
    add(make(
        "insert.textBoxAtCenter", "Text Box at Page Center", {}, "insert", {},
        [](Editor& e, const Json&) {
            const model::PageSetup& setup = e.publication()->setup;
            // The box is 144 high and the smaller of 288 or 60% of the page width, centred: on a
            // 612×792 page it is 288 wide at x 162, y 324; on a 400-wide page 240 wide at x 80.
            const double width = std::min(288.0, 0.6 * setup.width);
            const model::Rect box{(setup.width - width) / 2, (setup.height - 144) / 2, width, 144};
            // Story and frame are built before apply; the frame goes into the active container.
            const std::string container = e.activeContainerId();
            model::Story story = model::newStory();
            model::Item frame = model::newTextFrame(box, story.id);
            const std::string frameId = frame.id;
            // Text editing starts in the new frame only when apply reports a change.
            if (e.apply("Insert text box", [&](model::Publication& p) {
                    model::insertTextFrameWithStory(p, container, frame, story);
                }))
                e.beginTextEdit(frameId);
        }));
    // The files the user picks among those of the given kinds; none when the dialog fails, which
    // the user is told.
    const auto pickFiles = [h](const std::string& filterName, std::vector<std::string> extensions) {
        // Answers no files without a platform or when openFiles throws; the error is shown as a
        // toast.
        std::vector<OpenedFile> files;
        if (!h->platform) return files;
        OpenOptions options;
        options.filters = {FileFilter{filterName, std::move(extensions)}};
        try {
            files = h->platform->openFiles(options);
        } catch (const std::exception& error) {
            notify(*h, error.what(), ToastKind::Error);
        }
        return files;
    };
    const auto pickAndPlace = [h, pickFiles](const std::string& filterName,
                                             std::vector<std::string> extensions) {
        // Needs both a platform and placeFiles; an empty pick places nothing.
        if (!h->platform || !h->placeFiles) return;
        std::vector<OpenedFile> files = pickFiles(filterName, std::move(extensions));
        if (!files.empty()) h->placeFiles(std::move(files));
    };
    add(make("insert.picture", "Picture from File…", {}, "insert", {},
             [pickAndPlace](Editor&, const Json&) {
                 pickAndPlace("Pictures", {"png", "jpg", "jpeg", "gif", "webp", "svg"});
             }));
    add(make("insert.pictureFrame", "Picture Placeholder", {}, "insert", {},
             [](Editor& e, const Json&) { e.setTool("image"); }));
    add(make("insert.file", "Import File…", {}, "insert", {},
             [pickAndPlace, &registry](Editor&, const Json&) {
                 // Starts with the picture types and appends each importer's extensions once,
                 // keeping first occurrences in order.
                 std::vector<std::string> extensions{"png", "jpg", "jpeg", "gif", "webp", "svg"};
                 for (const auto& importer : registry.importers())
                     for (const std::string& extension : importer->extensions)
                         if (std::find(extensions.begin(), extensions.end(), extension) ==
                             extensions.end())
                             extensions.push_back(extension);
                 pickAndPlace("All supported files", std::move(extensions));
             }));
    // SVG drawings and metafiles rebuilt as editable shapes, text boxes and pictures rather than
    // placed as one picture: the importer registered as "import.svgShapes" does the work.
    add(make(
        "insert.svgShapes", "SVG as Editable Shapes…", {}, "insert",
        [&registry](const Editor&) {
            // Offered only while an importer with that id and an import function is registered.
            return importerById(registry, "import.svgShapes") != nullptr;
        },
        [h, &registry, pickFiles](Editor& e, const Json&) {
            const Importer* importer = importerById(registry, "import.svgShapes");
            if (!importer) return;
            // Files are imported one at a time; a failing file gets its own error toast and the
            // rest still import.
            for (const OpenedFile& file : pickFiles("SVG drawings", {"svg", "emf", "wmf"})) {
                try {
                    const ContentImportResult result =
                        importer->import(e, file.bytes, file.name, std::nullopt);
                    if (result.warnings.empty()) continue;
                    // A file's warnings are joined into one toast, e.g. "plan.svg: w1 · w2"; a
                    // file without warnings gets none.
                    std::string text = file.name + ": ";
                    for (std::size_t i = 0; i < result.warnings.size(); ++i)
                        text += (i ? " · " : "") + result.warnings[i];
                    notify(*h, text, ToastKind::Warning);
                } catch (const std::exception& error) {
                    notify(*h, "Could not import “" + file.name + "”: " + error.what(),
                           ToastKind::Error);
                }
            }
        }));
    add(make("insert.table", "Table…", {}, "insert", {},
             [h](Editor&, const Json&) { dialog(*h, "insertTable"); }));
    // One command per preset, with id insert.shape.<key> and its icon set after make from the
    // geometry kind.
    for (const ShapePreset& entry : shapePresets()) {
        Command c = make(std::string("insert.shape.") + entry.key, entry.label, {}, "insert/shapes",
                         {}, [geometry = entry.geometry](Editor& e, const Json&) {
                             const model::PageSetup& setup = e.publication()->setup;
                             // Shapes are 144×144 and centred on the page; a line has zero height
                             // and sits at the vertical centre. On 612×792 a shape lands at x 234,
                             // y 324 and a line at y 396.
                             const bool line = geometry.kind == model::ShapeKind::Line;
                             const model::Rect box{(setup.width - 144) / 2,
                                                   (setup.height - (line ? 0 : 144)) / 2, 144,
                                                   line ? 0.0 : 144.0};
                             model::Item shape = model::newShape(box, geometry);
                             const std::string id = shape.id;
                             const std::string container = e.activeContainerId();
                             // The new shape is selected only when apply reports a change.
                             if (e.apply("Insert shape", [&](model::Publication& p) {
                                     model::insertItem(p, container, shape);
                                 }))
                                 e.select({id});
                         });
        c.icon = iconFor(entry.geometry);
        add(std::move(c));
    }

    // Table 9: pages, view and help.
    const auto notEditingMaster = [](const Editor& e) {
        // Section and folio commands are disabled while a master page is being edited.
        return !e.view().editingMasterId.has_value();
    };
    add(make("page.setup", "Page Setup…", {}, "page", {},
             [h](Editor&, const Json&) { dialog(*h, "pageSetup"); }));
    add(make("page.add", "Insert Page", {"Mod+Shift+N"}, "page", {},
             [h](Editor& e, const Json&) { insertPagesFlow(e, *h); }));
    add(make(
        "page.delete", "Delete Page", {}, "page",
        [](const Editor& e) {
            // Deleting must leave a page: facing publications lose the whole spread, so a 2-page
            // spread in a 2-page publication disables the command while a third page enables it;
            // otherwise at least two pages are needed.
            const model::Publication& doc = *e.publication();
            const auto spread = model::spreadOf(doc, e.view().activePage);
            const std::size_t held = model::isFacing(doc) ? spread.size() : 1;
            return doc.pages.size() > held;
        },
        [h](Editor& e, const Json&) {
            // Facing publications delete the active spread's page indices, others only the active
            // page.
            std::vector<int> indices{e.view().activePage};
            if (model::isFacing(*e.publication()))
                indices = model::spreadOf(*e.publication(), e.view().activePage);
            deletePagesFlow(e, *h, indices);
        }));
    add(make("page.convertBooklet", "Convert to Booklet…", {}, "page/booklet", {},
             [h](Editor&, const Json&) { dialog(*h, "convertBooklet"); }));
    add(make("page.section", "Start Section Here…", {}, "page/booklet", notEditingMaster,
             [h](Editor& e, const Json&) {
                 dialog(*h, "section", Json{{"pageIndex", e.view().activePage}});
             }));
    add(make(
        "page.suppressFolio", "Suppress Page Number", {}, "page/booklet", notEditingMaster,
        [](Editor& e, const Json&) {
            // Reads the active page's flag and writes its opposite; the undo label names the new
            // state.
            const int index = e.view().activePage;
            const bool suppressed =
                e.publication()->pages[static_cast<std::size_t>(index)]->suppressFolio;
            e.apply(
                suppressed ? "Show page number" : "Suppress page number",
                [&](model::Publication& p) { model::setSuppressFolio(p, {index}, !suppressed); });
        },
        [](const Editor& e) {
            const auto& pages = e.publication()->pages;
            const int index = e.view().activePage;
            return index >= 0 && index < static_cast<int>(pages.size()) &&
                   pages[static_cast<std::size_t>(index)]->suppressFolio;
        }));
    // Switches orientation without scaling items; checked when the orientation derived from the
    // page's width and height matches.
    for (const auto& [id, label, orientation] :
         {std::tuple{"page.portrait", "Portrait", model::Orientation::Portrait},
          std::tuple{"page.landscape", "Landscape", model::Orientation::Landscape}}) {
        add(make(
            id, label, {}, "page/orientation", {},
            [orientation = orientation](Editor& e, const Json&) {
                e.apply("Orientation", [&](model::Publication& p) {
                    model::setOrientation(p, orientation, model::ScaleItems::No);
                });
            },
            [orientation = orientation](const Editor& e) {
                const model::PageSetup& s = e.publication()->setup;
                return model::orientationOf(s.width, s.height) == orientation;
            }));
    }
    // On success the selection is cleared and the view starts editing the new master whose id
    // addMaster returned.
    add(make("page.newMaster", "New Master Page", {}, "page/masters", {},
             [](Editor& e, const Json&) {
                 std::string id;
                 if (e.apply("New master page",
                             [&](model::Publication& p) { id = model::addMaster(p); })) {
                     e.clearSelection();
                     e.setView([&](ViewState& v) { v.editingMasterId = id; });
                 }
             }));
    for (const auto& [id, label, shortcut, target] :
         {std::tuple{"view.fitPage", "Whole Page", "Mod+0", FitTarget::Page},
          std::tuple{"view.fitWidth", "Page Width", "Mod+Alt+0", FitTarget::Width}}) {
        add(make(id, label, {shortcut}, "view/zoom", {},
                 [h, target = target](Editor& e, const Json&) {
                     // The host's fit callback goes first; only when it is absent or returns false
                     // is the zoom computed here, with the viewport size if the host reports one.
                     if (h->fit && h->fit(target)) return;
                     std::optional<ViewportSize> size;
                     if (h->viewportSize) size = h->viewportSize();
                     const model::PageSetup& s = e.publication()->setup;
                     const double zoom = fitZoomWithoutCanvas(
                         target, s.width, s.height, e.view().spread == SpreadMode::TwoPage, size);
                     e.setView([zoom](ViewState& v) { v.zoom = zoom; });
                 }));
    }
    // Makes a checkable command that flips one boolean Settings member, read through the member
    // pointer, and writes it under the given key; without settings nothing changes and it shows
    // unchecked.
    const auto settingToggle = [&add, h](std::string id, std::string label,
                                         std::vector<std::string> shortcuts, std::string category,
                                         bool Settings::*flag, const char* key) {
        add(make(
            std::move(id), std::move(label), std::move(shortcuts), std::move(category), {},
            [h, flag, key](Editor&, const Json&) {
                // For Measurement, a current measurementBar of true writes {"measurementBar":
                // false}.
                if (h->settings) h->settings->update(Json{{key, !(h->settings->current().*flag)}});
            },
            [h, flag](const Editor&) { return h->settings && h->settings->current().*flag; }));
    };
    settingToggle("view.measurement", "Measurement", {"Mod+Alt+M"}, "view/panels",
                  &Settings::measurementBar, "measurementBar");
    add(make("view.rulerGuides", "Ruler Guides…", {}, "view/guides", {}, [h](Editor&, const Json&) {
        dialog(*h, "guides", Json{{"tab", "ruler"}});
    }));
    add(make("view.gridGuides", "Grid Guides…", {}, "view/guides", {}, [h](Editor&, const Json&) {
        dialog(*h, "guides", Json{{"tab", "grid"}});
    }));
    settingToggle("view.leftPanel", "Pages Panel", {}, "view/panels", &Settings::leftPanelOpen,
                  "leftPanelOpen");
    settingToggle("view.rightPanel", "Format Panel", {}, "view/panels", &Settings::rightPanelOpen,
                  "rightPanelOpen");
    settingToggle("view.ribbon", "Collapse Ribbon", {"Mod+F1"}, "view/panels",
                  &Settings::ribbonCollapsed, "ribbonCollapsed");
    add(make(
        "view.darkMode", "Dark Theme", {}, "view/panels", {},
        [h](Editor&, const Json&) {
            // The theme comes from the host's darkTheme callback, not a settings member; with no
            // callback the theme counts as light, so running the command asks for dark.
            const bool dark = h->darkTheme && h->darkTheme();
            if (h->settings) h->settings->update(Json{{"theme", dark ? "light" : "dark"}});
        },
        [h](const Editor&) { return h->darkTheme && h->darkTheme(); }));
    // Two shortcuts open the palette; without an openPalette callback nothing happens.
    add(make("app.commandPalette", "Command Palette…", {"Mod+K", "Mod+Shift+P"}, "help", {},
             [h](Editor&, const Json&) {
                 if (h->openPalette) h->openPalette();
             }));
    add(make("help.website", "Pagora DTP Website", {}, "help", {}, [h](Editor&, const Json&) {
        if (h->platform) h->platform->openExternal(kProjectWebsite);
    }));
    add(make("help.about", "About Pagora DTP", {}, "help", {},
             [h](Editor&, const Json&) { dialog(*h, "about"); }));

    // Exporters are registered after the commands; exportSvgFlow looks the SVG exporter up by id
    // each time it runs, so this order does not affect it.
    registerExporters(registry, host);
}

} // namespace pagora::core
