/*
 * Builds the ribbon's content from the editor's state. It picks the visible tabs, maps zoom to and
 * from the slider, returns each tab's control tables and finds a text frame's place in its story
 * chain. visibleTabs reads the selection and the text-editing flag; shownTab then chooses among
 * the tabs it returns, so the caller computes the tabs first and passes them in. ribbonGroups is a
 * plain lookup by tab id that builds fresh tables on every call. The two zoom functions undo each
 * other over the slider's 0…100 range, up to rounding.
 */
#include "ui/RibbonModel.h"

#include <algorithm>
#include <cmath>

#include "core/Commands.h"
#include "core/Editor.h"

namespace pagora::ui {

namespace {

RibbonControl L(std::string id, std::string label = {}) {
    return {std::move(id), ControlSize::Large, std::move(label)};
}
RibbonControl S(std::string id, std::string label = {}) {
    return {std::move(id), ControlSize::Small, std::move(label)};
}
RibbonControl I(std::string id, std::string label = {}) {
    return {std::move(id), ControlSize::Icon, std::move(label)};
}

// True when at least one selected item yields a non-null as<T>(); an empty selection gives false.
template <class T> bool anySelected(const core::Editor& editor) {
    const auto items = editor.selectedItems();
    return std::any_of(items.begin(), items.end(),
                       [](const auto& item) { return item->template as<T>() != nullptr; });
}

} // namespace

std::vector<RibbonTab> visibleTabs(const core::Editor& editor) {
    // The five fixed tabs always come first, in this order; contextual tabs are only ever appended
    // after them.
    std::vector<RibbonTab> tabs{{"home", "tab.home", "Home"},
                                {"insert", "tab.insert", "Insert"},
                                {"pageDesign", "tab.pageDesign", "Page Design"},
                                {"arrange", "tab.arrange", "Arrange"},
                                {"view", "tab.view", "View"}};
    const bool editing = editor.isEditingText();
    bool table = anySelected<model::TableData>(editor);
    bool frame = anySelected<model::TextFrameData>(editor);
    // While text is edited, the selection-wide checks are replaced and only the first selected
    // item decides: a table there gives "table", anything else gives "textBox". For example,
    // editing with [frame, table] selected gives table false and frame true, because the frame
    // comes first.
    if (editing) {
        const auto items = editor.selectedItems();
        table = !items.empty() && items.front()->as<model::TableData>();
        frame = !table;
    }
    // A table wins over a text frame, so at most one of "table" and "textBox" is added.
    if (table)
        tabs.push_back({"table", "tab.table", "Table", true});
    else if (frame)
        tabs.push_back({"textBox", "tab.textBox", "Text Box", true});
    // Picture and shape can join a table or text-box tab when nothing is edited; selecting a text
    // frame and a picture gives "textBox", then "picture".
    if (!editing) {
        if (anySelected<model::ImageData>(editor))
            tabs.push_back({"picture", "tab.picture", "Picture", true});
        if (anySelected<model::ShapeData>(editor))
            tabs.push_back({"shape", "tab.shape", "Shape", true});
    }
    return tabs;
}

// Linear search by id. A tab remembered from an earlier selection, such as "table" after
// deselecting, is no longer in the list and falls back to "home".
std::string shownTab(const std::vector<RibbonTab>& tabs, const std::string& remembered) {
    for (const RibbonTab& tab : tabs)
        if (tab.id == remembered) return remembered;
    return "home";
}

int zoomToSlider(double zoom) {
    // position = 100 · log₁₆₀(zoom / 0.1), so zoom 0.1 gives 0 and 0.1 · 160 = 16 gives 100. For
    // zoom 1.0: ln 10 / ln 160 ≈ 0.4537, so the position is 45.37. The max keeps log away from
    // zero or negative zooms, whose very negative position is then clamped to 0.
    const double position = 100 * std::log(std::max(zoom, 1e-9) / 0.1) / std::log(160.0);
    // floor(x + 0.5) rounds half up (45.37 becomes 45), and the clamp maps zooms above 16 to 100.
    return std::clamp(static_cast<int>(std::floor(position + 0.5)), 0, 100);
}

double sliderToZoom(int position) {
    // The inverse: zoom = 0.1 · 160^(p/100), with out-of-range positions clamped first. Position
    // 45 gives 0.1 · 160^0.45 ≈ 0.9814, so a round trip from zoom 1.0 returns 0.98, not 1.0.
    const double zoom = 0.1 * std::pow(160.0, std::clamp(position, 0, 100) / 100.0);
    // Rounds half up to hundredths; position 0 gives exactly 0.1 and 100 gives 16.
    return std::floor(zoom * 100 + 0.5) / 100;
}

// Ids are matched exactly; any unknown id, including an empty one, falls through to no groups. The
// same control id can sit on several tabs: insert.table is on home and insert, and
// view.specialChars is on home and view.
std::vector<RibbonGroup> ribbonGroups(const std::string& tab) {
    if (tab == "home")
        return {
            {"group.clipboard",
             "Clipboard",
             {L("edit.paste"), S("edit.cut"), S("edit.copy"), S("edit.duplicate")}},
            {"group.font",
             "Font",
             {L("picker:font", "Font"), L("picker:size", "Font size"), S("format.growFont", "A+"),
              S("format.shrinkFont", "A−"), I("format.bold", "B"), I("format.italic", "I"),
              I("format.underline", "U"), I("format.strikethrough", "S"),
              I("format.superscript", "x²"), I("format.subscript", "x₂"), I("color:fontColor"),
              I("color:highlight"), I("format.clearFormatting", "Clear")},
             "format.fontDialog"},
            {"group.paragraph",
             "Paragraph",
             {I("format.bullets"), I("format.numbering"), I("ui.indentLess", "Decrease Indent"),
              I("ui.indentMore", "Increase Indent"), I("format.ltr"), I("format.rtl"),
              I("format.align.left"), I("format.align.center"), I("format.align.right"),
              I("format.align.justify"), I("menu:lineSpacing", "Line Spacing"), I("format.dropCap"),
              I("view.specialChars", "¶")},
             "format.paragraphDialog"},
            {"group.styles", "Styles", {L("gallery:styles", "Styles")}},
            {"group.objects",
             "Objects",
             {L("insert.textBox", "Text Box"), L("insert.picture", "Picture"),
              L("gallery:shapes", "Shapes"), L("insert.table", "Table")}},
            {"group.arrange",
             "Arrange",
             {S("arrange.order.front"), S("arrange.order.back"), S("arrange.group"),
              S("menu:align", "Align"), S("menu:wrap", "Wrap Text"), S("menu:rotate", "Rotate")}},
            {"group.editing", "Editing", {S("edit.find"), S("edit.replace"), S("edit.selectAll")}},
        };
    if (tab == "insert")
        return {
            {"group.pages", "Pages", {L("page.add", "Page"), L("page.duplicate", "Duplicate")}},
            {"group.tables", "Tables", {L("insert.table", "Table")}},
            {"group.illustrations",
             "Illustrations",
             {L("insert.picture", "Picture"), L("insert.pictureFrame", "Placeholder"),
              L("gallery:shapes", "Shapes")}},
            {"group.text",
             "Text",
             {L("insert.textBox", "Text Box"), L("insert.file", "Import File")}},
            {"group.headerFooter",
             "Header & Footer",
             {S("insert.pageNumber"), S("insert.pageCount"), S("insert.date")}},
            {"",
             "Breaks",
             {S("insert.lineBreak"), S("insert.columnBreak"), S("insert.frameBreak")}},
        };
    if (tab == "pageDesign")
        return {
            {"group.template", "Template", {L("ui.changeTemplate", "Change Template")}},
            {"group.pageSetup",
             "Page Setup",
             {L("menu:margins", "Margins"), L("menu:orientation", "Orientation"),
              L("menu:size", "Size")},
             "page.setup"},
            {"group.layout", "Layout", {L("menu:guides", "Guides")}},
            {"group.masters", "Master Pages", {L("menu:masters", "Master Pages")}},
            {"",
             "Booklet",
             {L("page.convertBooklet", "Booklet"), S("page.section", "Section…"),
              S("page.suppressFolio", "No Page Number"), S("view.twoPage")}},
            {"",
             "Guides",
             {L("view.rulerGuides", "Ruler Guides"), L("view.gridGuides", "Grid Guides")}},
            {"group.schemes", "Schemes", {L("menu:schemes", "Colour Scheme")}},
        };
    if (tab == "arrange")
        return {
            {"group.order",
             "Order",
             {L("arrange.order.front", "Bring to Front"), L("arrange.order.back", "Send to Back"),
              S("arrange.order.forward"), S("arrange.order.backward")}},
            {"group.group", "Group", {L("arrange.group"), L("arrange.ungroup")}},
            {"group.align",
             "Align",
             {I("arrange.align.left"), I("arrange.align.centerH"), I("arrange.align.right"),
              I("arrange.distribute.h"), I("arrange.align.top"), I("arrange.align.middle"),
              I("arrange.align.bottom"), I("arrange.distribute.v")}},
            {"group.rotate",
             "Rotate",
             {S("arrange.rotateRight"), S("arrange.rotateLeft"), S("arrange.flipH"),
              S("arrange.flipV")}},
            {"group.wrap",
             "Wrap Text",
             {L("arrange.wrap.none"), L("arrange.wrap.box"), L("arrange.wrap.contour"),
              L("arrange.wrap.jump")}},
            {"", "Lock", {L("arrange.lock")}},
        };
    if (tab == "view")
        return {
            {"group.show",
             "Show",
             {S("view.rulers"), S("view.guides"), S("view.margins"), S("view.baselines"),
              S("view.frameEdges"), S("view.specialChars"), S("view.snapGuides"),
              S("view.snapObjects"), S("view.grid"), S("view.snapGrid"), S("view.snapBaseline")}},
            {"",
             "Precision",
             {L("view.measurement"), S("view.rulerGuides"), S("view.gridGuides"),
              S("view.textFlow")}},
            {"group.zoom",
             "Zoom",
             {L("view.actualSize", "100%"), L("view.fitPage"), L("view.fitWidth"), S("view.zoomIn"),
              S("view.zoomOut")}},
            {"group.layoutView", "Layout", {L("view.twoPage"), L("view.masterPage")}},
            {"group.window",
             "Window",
             {S("view.leftPanel", "Pages"), S("view.rightPanel", "Format"), S("view.darkMode"),
              L("app.commandPalette", "Commands")}},
        };
    if (tab == "textBox")
        return {
            {"group.columns",
             "Columns",
             {L("frame.columns.1"), L("frame.columns.2"), L("frame.columns.3"),
              S("field:columns", "Columns")}},
            {"group.alignment",
             "Alignment",
             {I("frame.valign.top", "Top"), I("frame.valign.middle", "Middle"),
              I("frame.valign.bottom", "Bottom"), I("format.ltr"), I("format.rtl")}},
            {"group.autofit",
             "Text Fit",
             {S("frame.autofit.none"), S("frame.autofit.shrink"), S("frame.autofit.grow")}},
            {"group.linking",
             "Linking",
             {L("frame.createLink"), S("frame.breakLink"), S("frame.breakBackLink"),
              S("frame.continue"), S("frame.prevBox"), S("frame.nextBox"), S("view.textFlow"),
              L("frame.autoflow", "Autoflow"), S("label:boxPosition")}},
            {"group.wrap", "Wrap Text", {L("menu:wrap", "Wrap Text")}},
        };
    if (tab == "picture")
        return {
            {"tab.picture", "Picture", {L("picture.change")}},
            {"group.pictureFit",
             "Fit",
             {S("picture.fit.fill"), S("picture.fit.fit"), S("picture.fit.stretch"),
              S("picture.fit.center"), S("picture.fit.none")}},
            {"group.clip",
             "Shape",
             {I("picture.clip.rect"), I("picture.clip.rounded"), I("picture.clip.ellipse"),
              I("picture.clip.hexagon"), I("picture.clip.star")}},
            {"group.wrap", "Wrap Text", {L("menu:wrap", "Wrap Text")}},
        };
    if (tab == "shape")
        return {
            {"group.fillStroke",
             "Fill & Line",
             {S("color:fill", "Fill"), S("color:line", "Line"), S("menu:lineWeight", "Line Weight"),
              S("menu:dash", "Dash")}},
            {"group.arrows", "Arrows", {L("shape.arrowStart"), L("shape.arrowEnd")}},
            {"menu.shapes", "Shapes", {L("gallery:shapes", "Shapes")}},
            {"group.wrap", "Wrap Text", {L("menu:wrap", "Wrap Text")}},
        };
    if (tab == "table")
        return {
            {"group.rowsCols",
             "Rows & Columns",
             {L("table.rowAbove"), L("table.rowBelow"), L("table.colLeft"), L("table.colRight"),
              S("table.deleteRow"), S("table.deleteCol")}},
            {"group.merge",
             "Merge",
             {S("table.mergeRight"), S("table.mergeDown"), S("table.split")}},
        };
    return {};
}

std::optional<ChainPlace> chainPlace(const core::Editor& editor) {
    // The count of selected ids in the selection decides this, not selectedItems(); anything other
    // than exactly one id gives nothing.
    if (editor.selection().itemIds.size() != 1) return std::nullopt;
    const model::ItemPtr frame = core::targetFrame(editor);
    if (!frame) return std::nullopt;
    // The frame from targetFrame is read as a text frame here, and its storyId selects the story
    // from the publication.
    const model::StoryPtr* story =
        editor.publication()->stories.find(frame->as<model::TextFrameData>()->storyId);
    // A missing story or a story with a single frame gives nothing, so the place is only reported
    // for chains of two or more.
    if (!story || (*story)->frameIds.size() < 2) return std::nullopt;
    const auto& ids = (*story)->frameIds;
    const auto at = std::find(ids.begin(), ids.end(), frame->id);
    // A frame that is not listed in its own story's frameIds also gives nothing.
    if (at == ids.end()) return std::nullopt;
    // The offset is turned into a 1-based position: frameIds [a, b, c] with frame b gives {2, 3}.
    return ChainPlace{int(at - ids.begin()) + 1, int(ids.size())};
}

} // namespace pagora::ui
