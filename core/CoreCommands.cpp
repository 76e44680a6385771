// The core commands: editing, text and paragraph formatting, special characters, arranging,
// page order and the view switches, then the drawing tools. Registration order matters where
// shortcuts coincide: Subscript (Mod+=) comes before Zoom In and wins while text can be
// formatted.

#include <algorithm>
#include <array>
#include <cmath>

#include "core/Commands.h"
#include "core/Editor.h"
#include "model/ItemOperations.h"
#include "model/PageOperations.h"
#include "model/Structure.h"

namespace pagora::core {

namespace {

using model::Json;

using Predicate = std::function<bool(const Editor&)>;
using Run = std::function<void(Editor&, const Json&)>;

// Builds a command record from its columns; the predicates and the run function are stored as
// given, so an omitted `checked` leaves isChecked an empty function.
Command make(std::string id, std::string label, std::vector<std::string> shortcuts,
             std::string category, Predicate enabled, Run run, Predicate checked = {}) {
    Command c;
    c.id = std::move(id);
    c.label = std::move(label);
    c.shortcuts = std::move(shortcuts);
    c.category = std::move(category);
    c.isEnabled = std::move(enabled);
    c.run = std::move(run);
    c.isChecked = std::move(checked);
    return c;
}

// Ids come in the order selectedItems() returns them; empty when nothing is selected.
std::vector<std::string> selectedIds(const Editor& editor) {
    std::vector<std::string> ids;
    for (const auto& item : editor.selectedItems())
        ids.push_back(item->id);
    return ids;
}

// An item counts as a text frame only when it carries TextFrameData; tables and other kinds do
// not.
bool isTextFrame(const model::Item& item) {
    return item.as<model::TextFrameData>() != nullptr;
}

// Takes a plain function pointer, so only captureless lambdas can be passed as tests; an empty
// selection gives false.
bool anySelected(const Editor& editor, bool (*test)(const model::Item&)) {
    const auto items = editor.selectedItems();
    return std::any_of(items.begin(), items.end(), [test](const auto& i) { return test(*i); });
}

// A character property of the selection's format, or none when it is mixed.
const Json* charFormat(const Editor& editor, const char* key, const SelectionFormat& format) {
    (void)editor;
    // The result points into `format.chars`, so the SelectionFormat must outlive it; every caller
    // therefore stores getSelectionFormat() in a local before asking.
    const auto it = format.chars.find(key);
    return it == format.chars.end() ? nullptr : &*it;
}

// A two-state character toggle: it is checked only when the property equals `on` exactly, and
// running it writes `off` when checked, else `on`. A mixed selection (key absent) is unchecked, so
// running it applies `on` to all of it; Italic over partly italic text makes it all italic.
Command charToggle(std::string id, std::string label, std::vector<std::string> shortcuts,
                   const char* key, Json on, Json off) {
    return make(
        std::move(id), std::move(label), std::move(shortcuts), "format/text", textTargeted,
        [key, on, off](Editor& e, const Json&) {
            const SelectionFormat format = e.getSelectionFormat();
            const Json* value = charFormat(e, key, format);
            const bool checked = value && *value == on;
            e.setCharProps(Json{{key, checked ? off : on}});
        },
        [key, on](const Editor& e) {
            const SelectionFormat format = e.getSelectionFormat();
            const Json* value = charFormat(e, key, format);
            return value && *value == on;
        });
}

// Empty when the paragraph property is absent or not a string, so a comparison with a real value
// then fails.
std::string paraString(const SelectionFormat& format, const char* key) {
    const auto it = format.para.find(key);
    return it != format.para.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Empty unless "list" is an object; an object without "type" also gives empty, so neither Bullets
// nor Numbering shows as checked.
std::string listType(const SelectionFormat& format) {
    const auto it = format.para.find("list");
    if (it == format.para.end() || !it->is_object()) return {};
    return it->value("type", "");
}

// Reads the selected ids before apply runs and passes them to `change` inside a single apply under
// `label`; with nothing selected apply is never called.
void applyItems(
    Editor& editor, const std::string& label,
    const std::function<void(model::Publication&, const std::vector<std::string>&)>& change) {
    const std::vector<std::string> ids = selectedIds(editor);
    if (ids.empty()) return;
    editor.apply(label, [&](model::Publication& p) { change(p, ids); });
}

// Counts only while no text is edited; Group passes 1 (two or more items) and Distribute 2 (three
// or more).
bool moreThan(const Editor& editor, std::size_t count) {
    return !editor.isEditingText() && editor.selectedItems().size() > count;
}

void setZoom(Editor& editor, double zoom) {
    editor.setView([zoom](ViewState& view) { view.zoom = zoom; });
}

// Flips one bool of ViewState picked by member pointer; the checked predicate reads the same
// member, and the enabled predicate is left empty.
Command viewToggle(std::string id, std::string label, std::vector<std::string> shortcuts,
                   bool ViewState::*flag) {
    return make(
        std::move(id), std::move(label), std::move(shortcuts), "view", {},
        [flag](Editor& e, const Json&) {
            e.setView([flag](ViewState& v) { v.*flag = !(v.*flag); });
        },
        [flag](const Editor& e) { return e.view().*flag; });
}

void registerTools(ExtensionRegistry& registry) {
    // Eleven tools in this order; each shortcut is a single letter without modifiers.
    static const std::array<Tool, 11> kTools{{
        {"select", "Select", "V", "default"},
        {"text", "Text Box", "T", "crosshair"},
        {"image", "Picture Frame", "F", "crosshair"},
        {"rect", "Rectangle", "R", "crosshair"},
        {"ellipse", "Oval", "O", "crosshair"},
        {"line", "Line", "L", "crosshair"},
        {"polygon", "Polygon", "P", "crosshair"},
        {"star", "Star", "S", "crosshair"},
        {"table", "Table", "B", "crosshair"},
        {"hand", "Hand", "H", "grab"},
        {"zoom", "Zoom", "Z", "zoom-in"},
    }};
    for (const Tool& tool : kTools) {
        registry.registerTool(tool);
        // Each tool also becomes the command "tool." + id with its letter as the only shortcut;
        // running it sets the tool by id, and it is checked while that tool is current.
        Command command = make(
            "tool." + tool.id, tool.label, {tool.shortcut}, "tools", {},
            [id = tool.id](Editor& e, const Json&) { e.setTool(id); },
            [id = tool.id](const Editor& e) { return e.tool() == id; });
        command.whileEditingText = false;
        registry.registerCommand(std::move(command));
    }
}

} // namespace

// Text editing takes precedence: items still selected during a text edit do not count.
bool itemsSelected(const Editor& editor) {
    return !editor.isEditingText() && !editor.selectedItems().empty();
}

// Any text edit qualifies; otherwise a selected text frame or a table does, so character and
// paragraph commands are enabled for tables too.
bool textTargeted(const Editor& editor) {
    if (editor.isEditingText()) return true;
    return anySelected(editor, [](const model::Item& i) {
        return i.as<model::TextFrameData>() || i.as<model::TableData>();
    });
}

// Looks only at the selected items and returns on the first text frame found.
bool frameTargeted(const Editor& editor) {
    for (const auto& item : editor.selectedItems())
        if (isTextFrame(*item)) return true;
    return false;
}

bool pictureSelected(const Editor& editor) {
    return anySelected(editor,
                       [](const model::Item& i) { return i.as<model::ImageData>() != nullptr; });
}

bool shapeSelected(const Editor& editor) {
    return anySelected(editor,
                       [](const model::Item& i) { return i.as<model::ShapeData>() != nullptr; });
}

// The first text frame in selection order; null when none of the selected items is one.
model::ItemPtr targetFrame(const Editor& editor) {
    for (const auto& item : editor.selectedItems())
        if (isTextFrame(*item)) return item;
    return nullptr;
}

// The 1e-6 margin treats a zoom equal to a level as sitting on it, so a step always reaches the
// next distinct level. Zoom 1 up gives 1.25, zoom 0.8 down gives 0.75, and zoom 16 up or 0.1 down
// return the zoom unchanged.
double zoomStep(double zoom, int direction) {
    static constexpr std::array<double, 16> kSteps{0.1, 0.25, 0.33, 0.5, 0.66, 0.75, 1,  1.25,
                                                   1.5, 2,    3,    4,   6,    8,    12, 16};
    if (direction > 0) {
        for (double step : kSteps)
            if (step > zoom + 1e-6) return step;
    } else {
        for (auto it = kSteps.rbegin(); it != kSteps.rend(); ++it)
            if (*it < zoom - 1e-6) return *it;
    }
    return zoom;
}

// A mixed size (none) is stepped as if it were 11. Inside the table 11 up gives 12 and 10.7 down
// gives 10.5; past the top it adds 12, so 144 up gives 156; below 6 it drops by 1 but never under
// 1, so 5 down gives 4 and 1.5 down gives 1.
double fontSizeStep(std::optional<double> size, int direction) {
    static constexpr std::array<double, 24> kSizes{6,  7,  8,  9,  10, 10.5, 11,  12,
                                                   14, 16, 18, 20, 22, 24,   28,  32,
                                                   36, 40, 48, 60, 72, 96,   120, 144};
    const double current = size.value_or(11);
    if (direction > 0) {
        for (double step : kSizes)
            if (step > current) return step;
        return current + 12;
    }
    for (auto it = kSizes.rbegin(); it != kSizes.rend(); ++it)
        if (*it < current) return *it;
    return std::max(1.0, current - 1);
}

void registerCoreCommands(ExtensionRegistry& registry) {
    const auto add = [&registry](Command command) { registry.registerCommand(std::move(command)); };

    // Editing.
    add(make(
        "edit.undo", "Undo", {"Mod+Z"}, "edit",
        [](const Editor& e) { return e.history().canUndo(); },
        [](Editor& e, const Json&) { e.undo(); }));
    add(make(
        "edit.redo", "Redo", {"Mod+Shift+Z", "Mod+Y"}, "edit",
        [](const Editor& e) { return e.history().canRedo(); },
        [](Editor& e, const Json&) { e.redo(); }));
    {
        Command del = make("edit.delete", "Delete", {"Delete", "Backspace"}, "edit", itemsSelected,
                           [](Editor& e, const Json&) { e.deleteSelection(); });
        del.whileEditingText = false;
        add(std::move(del));
    }
    add(make("edit.duplicate", "Duplicate", {"Mod+D"}, "edit", itemsSelected,
             [](Editor& e, const Json&) {
                 // Ids are read before apply so the selection at run time is what gets duplicated;
                 // copies are offset by 12 on both axes, and the selection moves to them only when
                 // duplicateItems returned any.
                 const std::vector<std::string> ids = selectedIds(e);
                 std::vector<std::string> copies;
                 e.apply("Duplicate", [&](model::Publication& p) {
                     copies = model::duplicateItems(p, ids, 12, 12);
                 });
                 if (!copies.empty()) e.selectChangeResult(copies);
             }));
    add(make("edit.selectAll", "Select All", {"Mod+A"}, "edit", {}, [](Editor& e, const Json&) {
        // While text is edited this selects all text instead of items.
        if (e.isEditingText()) {
            e.selectAllText();
            return;
        }
        // Only the active container's own items are taken, without walking into groups, and locked
        // or hidden ones are skipped; a missing container or item list selects nothing.
        const auto container = model::containerById(*e.publication(), e.activeContainerId());
        if (!container || !container->items) return;
        std::vector<std::string> ids;
        for (const auto& item : *container->items)
            if (!item->locked && !item->hidden) ids.push_back(item->id);
        e.select(ids);
    }));
    add(make("edit.deselect", "Deselect", {"Escape"}, "edit", {}, [](Editor& e, const Json&) {
        // Escape unwinds one level per press: a pending link is cancelled first, then a text edit
        // ended, and only then the selection cleared.
        if (e.pendingLink())
            e.setPendingLink(std::nullopt);
        else if (e.isEditingText())
            e.endTextEdit();
        else
            e.clearSelection();
    }));

    // Character formatting.
    add(make(
        "format.bold", "Bold", {"Mod+B"}, "format/text", textTargeted,
        [](Editor& e, const Json&) {
            // A missing or non-numeric weight counts as 400; 600 and above count as bold, so
            // running it on weight 600 sets 400 and on 500 sets 700.
            const SelectionFormat f = e.getSelectionFormat();
            const Json* w = charFormat(e, "fontWeight", f);
            const double weight = w && w->is_number() ? w->get<double>() : 400;
            e.setCharProps(Json{{"fontWeight", weight >= 600 ? 400 : 700}});
        },
        [](const Editor& e) {
            const SelectionFormat f = e.getSelectionFormat();
            const Json* w = charFormat(e, "fontWeight", f);
            return (w && w->is_number() ? w->get<double>() : 400) >= 600;
        }));
    add(charToggle("format.italic", "Italic", {"Mod+I"}, "fontStyle", "italic", "normal"));
    add(charToggle("format.underline", "Underline", {"Mod+U"}, "underline", true, false));
    add(charToggle("format.strikethrough", "Strikethrough", {}, "strikethrough", true, false));
    add(charToggle("format.superscript", "Superscript", {"Mod+Shift+="}, "position", "superscript",
                   "normal"));
    add(charToggle("format.subscript", "Subscript", {"Mod+="}, "position", "subscript", "normal"));
    add(charToggle("format.allCaps", "All Caps", {}, "caps", "allCaps", "normal"));
    add(charToggle("format.smallCaps", "Small Caps", {}, "caps", "smallCaps", "normal"));
    // An absent or non-numeric size goes to fontSizeStep as none, which steps from 11, and the one
    // result is applied to the whole selection.
    for (const auto& [id, label, shortcut, direction] :
         {std::tuple{"format.growFont", "Increase Font Size", "Mod+Shift+.", 1},
          std::tuple{"format.shrinkFont", "Decrease Font Size", "Mod+Shift+,", -1}}) {
        add(make(id, label, {shortcut}, "format/text", textTargeted,
                 [direction = direction](Editor& e, const Json&) {
                     const SelectionFormat f = e.getSelectionFormat();
                     const Json* size = charFormat(e, "fontSize", f);
                     std::optional<double> current;
                     if (size && size->is_number()) current = size->get<double>();
                     e.setCharProps(Json{{"fontSize", fontSizeStep(current, direction)}});
                 }));
    }

    // Paragraph formatting.
    for (const auto& [id, label, shortcut, align] :
         {std::tuple{"format.align.left", "Align Left", "Mod+L", "left"},
          std::tuple{"format.align.center", "Center", "Mod+E", "center"},
          std::tuple{"format.align.right", "Align Right", "Mod+R", "right"},
          std::tuple{"format.align.justify", "Justify", "Mod+J", "justify"}}) {
        // The const char* is copied into a std::string so each lambda holds its own string value
        // to set and compare.
        const std::string value = align;
        add(make(
            id, label, {shortcut}, "format/paragraph", textTargeted,
            [value](Editor& e, const Json&) {
                e.setParagraphProps(Json{{"align", value}});
            },
            [value](const Editor& e) {
                const std::string current = paraString(e.getSelectionFormat(), "align");
                // A paragraph aligned "start" also shows Align Left as checked.
                return current == value || (value == "left" && current == "start");
            }));
    }
    for (const auto& [id, label, direction] :
         {std::tuple{"format.ltr", "Left-to-Right Text", "ltr"},
          std::tuple{"format.rtl", "Right-to-Left Text", "rtl"}}) {
        const std::string value = direction;
        add(make(id, label, {}, "format/paragraph", textTargeted, [value](Editor& e, const Json&) {
            e.setParagraphProps(Json{{"direction", value}});
        }));
    }
    add(make(
        "format.bullets", "Bullets", {}, "format/paragraph", textTargeted,
        [](Editor& e, const Json&) {
            // Running Bullets on a bullet list writes null and removes the list; on anything else,
            // a numbered list included, it sets a bullet list with U+2022 and indent 14, replacing
            // the numbering.
            const bool on = listType(e.getSelectionFormat()) == "bullet";
            e.setParagraphProps(
                Json{{"list", on ? Json(nullptr)
                                 : Json{{"type", "bullet"}, {"char", "\u2022"}, {"indent", 14}}}});
        },
        [](const Editor& e) { return listType(e.getSelectionFormat()) == "bullet"; }));
    add(make(
        "format.numbering", "Numbering", {}, "format/paragraph", textTargeted,
        [](Editor& e, const Json&) {
            // The same toggle as Bullets for numbering: decimal, starting at 1, empty prefix,
            // suffix "." and indent 18.
            const bool on = listType(e.getSelectionFormat()) == "number";
            e.setParagraphProps(Json{{"list", on ? Json(nullptr)
                                                 : Json{{"type", "number"},
                                                        {"format", "decimal"},
                                                        {"prefix", ""},
                                                        {"suffix", "."},
                                                        {"start", 1},
                                                        {"indent", 18}}}});
        },
        [](const Editor& e) { return listType(e.getSelectionFormat()) == "number"; }));
    add(make(
        "format.dropCap", "Drop Cap", {}, "format/paragraph", textTargeted,
        [](Editor& e, const Json&) {
            const SelectionFormat f = e.getSelectionFormat();
            const auto it = f.para.find("dropCap");
            // Any drop-cap object counts as on, whatever its settings; turning it on sets 3 lines
            // and 1 character, turning it off writes null.
            const bool on = it != f.para.end() && it->is_object();
            e.setParagraphProps(
                Json{{"dropCap", on ? Json(nullptr) : Json{{"lines", 3}, {"chars", 1}}}});
        },
        [](const Editor& e) {
            const SelectionFormat f = e.getSelectionFormat();
            const auto it = f.para.find("dropCap");
            return it != f.para.end() && it->is_object();
        }));

    // Fields and special characters.
    const Predicate editing = [](const Editor& e) { return e.isEditingText(); };
    // Fields and special characters need an active text edit; a merely selected frame is not
    // enough.
    for (const auto& [id, label, kind] :
         {std::tuple{"insert.pageNumber", "Page Number", model::FieldKind::PageNumber},
          std::tuple{"insert.pageCount", "Page Count", model::FieldKind::PageCount},
          std::tuple{"insert.date", "Date", model::FieldKind::Date}}) {
        add(make(id, label, {}, "insert", editing,
                 [kind = kind](Editor& e, const Json&) { e.insertField(kind); }));
    }
    // Each break or space is inserted as its single UTF-16 character through insertSpecial.
    for (const auto& [id, label, shortcut, character] :
         {std::tuple{"insert.lineBreak", "Line Break", "Shift+Enter", u'\u2028'},
          std::tuple{"insert.columnBreak", "Column Break", "Mod+Enter", u'\u000B'},
          std::tuple{"insert.frameBreak", "Frame Break", "Mod+Shift+Enter", u'\u000C'},
          std::tuple{"insert.nbsp", "Non-breaking Space", "Mod+Shift+Space", u'\u00A0'}}) {
        add(make(id, label, {shortcut}, "insert", editing,
                 [character = character](Editor& e, const Json&) { e.insertSpecial(character); }));
    }

    // Arranging.
    add(make(
        "arrange.group", "Group", {"Mod+G"}, "arrange",
        [](const Editor& e) { return moreThan(e, 1); },
        [](Editor& e, const Json&) {
            // The new group is selected only when groupItems reported one.
            std::optional<std::string> group;
            applyItems(e, "Group", [&](model::Publication& p, const auto& ids) {
                group = model::groupItems(p, ids);
            });
            if (group) e.selectChangeResult({*group});
        }));
    add(make(
        "arrange.ungroup", "Ungroup", {"Mod+Shift+G"}, "arrange",
        [](const Editor& e) {
            // Enabled when any selected item is a group, even if others are not.
            return !e.isEditingText() && anySelected(e, [](const model::Item& i) {
                return i.as<model::GroupData>() != nullptr;
            });
        },
        [](Editor& e, const Json&) {
            std::vector<std::string> children;
            // Every selected id is ungrouped within the same apply; the children of all of them
            // are gathered and then selected together.
            applyItems(e, "Ungroup", [&](model::Publication& p, const auto& ids) {
                for (const std::string& id : ids)
                    for (std::string& child : model::ungroupItem(p, id))
                        children.push_back(std::move(child));
            });
            if (!children.empty()) e.selectChangeResult(children);
        }));
    for (const auto& [id, label, shortcut, order] :
         {std::tuple{"arrange.order.front", "Bring to Front", "Mod+Shift+]",
                     model::StackOrder::Front},
          std::tuple{"arrange.order.forward", "Bring Forward", "Mod+]", model::StackOrder::Forward},
          std::tuple{"arrange.order.backward", "Send Backward", "Mod+[",
                     model::StackOrder::Backward},
          std::tuple{"arrange.order.back", "Send to Back", "Mod+Shift+[",
                     model::StackOrder::Back}}) {
        add(make(id, label, {shortcut}, "arrange/order", itemsSelected,
                 [label = std::string(label), order = order](Editor& e, const Json&) {
                     applyItems(e, label, [&](model::Publication& p, const auto& ids) {
                         model::reorderItems(p, ids, order);
                     });
                 }));
    }
    for (const auto& [id, label, edge] :
         {std::tuple{"arrange.align.left", "Align Left Edges", model::AlignEdge::Left},
          std::tuple{"arrange.align.centerH", "Align Centers", model::AlignEdge::CenterH},
          std::tuple{"arrange.align.right", "Align Right Edges", model::AlignEdge::Right},
          std::tuple{"arrange.align.top", "Align Tops", model::AlignEdge::Top},
          std::tuple{"arrange.align.middle", "Align Middles", model::AlignEdge::Middle},
          std::tuple{"arrange.align.bottom", "Align Bottoms", model::AlignEdge::Bottom}}) {
        add(make(id, label, {}, "arrange/align", itemsSelected,
                 [label = std::string(label), edge = edge](Editor& e, const Json&) {
                     // The active page is read before apply; a single item aligns to the margins,
                     // several align against the selection.
                     const int page = e.view().activePage;
                     applyItems(e, label, [&](model::Publication& p, const auto& ids) {
                         model::alignItems(p, ids, edge,
                                           ids.size() > 1 ? model::AlignReference::Selection
                                                          : model::AlignReference::Margins,
                                           page);
                     });
                 }));
    }
    for (const auto& [id, label, axis] :
         {std::tuple{"arrange.distribute.h", "Distribute Horizontally",
                     model::DistributeAxis::Horizontal},
          std::tuple{"arrange.distribute.v", "Distribute Vertically",
                     model::DistributeAxis::Vertical}}) {
        add(make(
            id, label, {}, "arrange/align", [](const Editor& e) { return moreThan(e, 2); },
            [axis = axis](Editor& e, const Json&) {
                applyItems(e, "Distribute", [&](model::Publication& p, const auto& ids) {
                    model::distributeItems(p, ids, axis);
                });
            }));
    }
    for (const auto& [id, label, degrees] :
         {std::tuple{"arrange.rotateRight", "Rotate Right 90°", 90.0},
          std::tuple{"arrange.rotateLeft", "Rotate Left 90°", -90.0}}) {
        add(make(id, label, {}, "arrange/rotate", itemsSelected,
                 [degrees = degrees](Editor& e, const Json&) {
                     applyItems(e, "Rotate", [&](model::Publication& p, const auto& ids) {
                         model::rotateItems(p, ids, degrees);
                     });
                 }));
    }
    for (const auto& [id, label, axis] :
         {std::tuple{"arrange.flipH", "Flip Horizontal", model::FlipAxis::Horizontal},
          std::tuple{"arrange.flipV", "Flip Vertical", model::FlipAxis::Vertical}}) {
        add(make(id, label, {}, "arrange/rotate", itemsSelected,
                 [axis = axis](Editor& e, const Json&) {
                     applyItems(e, "Flip", [&](model::Publication& p, const auto& ids) {
                         model::flipItems(p, ids, axis);
                     });
                 }));
    }
    add(make(
        "arrange.lock", "Lock / Unlock", {"Mod+Shift+L"}, "arrange",
        [](const Editor& e) { return !e.selectedItems().empty(); },
        [](Editor& e, const Json&) {
            // If every selected item is locked all are unlocked, otherwise all are locked: one
            // locked and one unlocked item both end up locked. Unlike most arranging commands it
            // is enabled during a text edit too, as long as items are selected.
            const auto items = e.selectedItems();
            const bool allLocked =
                std::all_of(items.begin(), items.end(), [](const auto& i) { return i->locked; });
            applyItems(e, allLocked ? "Unlock" : "Lock",
                       [&](model::Publication& p, const auto& ids) {
                           for (const std::string& id : ids)
                               model::editItem(
                                   p, id, [&](model::Item& item) { item.locked = !allLocked; });
                       });
        }));

    // Pages. The application registers its own "page.add" and "page.delete" in their place,
    // with the questions about sides and the booklet padding; these are the editor-only forms.
    add(make("page.add", "Insert Page", {"Mod+Shift+N"}, "page", {}, [](Editor& e, const Json&) {
        // The new page goes right after the active one, and the view moves to it only when apply
        // reports success.
        const int index = e.view().activePage + 1;
        if (e.apply("Insert page", [&](model::Publication& p) { model::insertPages(p, index, 1); }))
            e.setActivePage(index);
    }));
    // Enabled only while more than one page exists, so this command never empties the page list.
    add(make(
        "page.delete", "Delete Page", {}, "page",
        [](const Editor& e) { return e.publication()->pages.size() > 1; },
        [](Editor& e, const Json&) {
            const int index = e.view().activePage;
            if (e.apply("Delete page",
                        [&](model::Publication& p) { model::deletePages(p, {index}); }))
                e.setActivePage(index);
        }));
    add(make("page.duplicate", "Duplicate Page", {}, "page", {}, [](Editor& e, const Json&) {
        const int index = e.view().activePage;
        bool done = false;
        // Success is taken from duplicatePage's result; only then does the view move to index + 1.
        e.apply("Duplicate page",
                [&](model::Publication& p) { done = model::duplicatePage(p, index).has_value(); });
        if (done) e.setActivePage(index + 1);
    }));
    // The active page moves one place and the view follows it; the enabled predicates keep index -
    // 1 and index + 1 inside the page list.
    add(make(
        "page.moveUp", "Move Page Earlier", {}, "page",
        [](const Editor& e) { return e.view().activePage > 0; },
        [](Editor& e, const Json&) {
            const int index = e.view().activePage;
            if (e.apply("Move page",
                        [&](model::Publication& p) { model::movePage(p, index, index - 1); }))
                e.setActivePage(index - 1);
        }));
    add(make(
        "page.moveDown", "Move Page Later", {}, "page",
        [](const Editor& e) {
            return e.view().activePage + 1 < static_cast<int>(e.publication()->pages.size());
        },
        [](Editor& e, const Json&) {
            const int index = e.view().activePage;
            if (e.apply("Move page",
                        [&](model::Publication& p) { model::movePage(p, index, index + 1); }))
                e.setActivePage(index + 1);
        }));
    for (const auto& [id, label, shortcut, step] :
         {std::tuple{"page.next", "Next Page", "PageDown", 1},
          std::tuple{"page.prev", "Previous Page", "PageUp", -1}}) {
        Command c = make(id, label, {shortcut}, "view", {}, [step = step](Editor& e, const Json&) {
            // std::max(0, last) keeps the clamp range valid when the page list is empty (last is
            // -1). With 3 pages and page 2 active, Next Page gives clamp(3, 0, 2) = 2, so it stays
            // put.
            const int last = static_cast<int>(e.publication()->pages.size()) - 1;
            e.setActivePage(std::clamp(e.view().activePage + step, 0, std::max(0, last)));
        });
        c.whileEditingText = false;
        add(std::move(c));
    }

    // View.
    add(make("view.zoomIn", "Zoom In", {"Mod+="}, "view", {},
             [](Editor& e, const Json&) { setZoom(e, zoomStep(e.view().zoom, 1)); }));
    // At the ends of the zoom table zoomStep hands the zoom back, so Zoom Out at 0.1, like Zoom In
    // at 16, sets the same zoom again.
    add(make("view.zoomOut", "Zoom Out", {"Mod+-"}, "view", {},
             [](Editor& e, const Json&) { setZoom(e, zoomStep(e.view().zoom, -1)); }));
    add(make("view.actualSize", "Actual Size", {"Mod+1"}, "view", {},
             [](Editor& e, const Json&) { setZoom(e, 1); }));
    add(viewToggle("view.guides", "Guides", {}, &ViewState::showGuides));
    add(viewToggle("view.margins", "Margins", {}, &ViewState::showMargins));
    add(viewToggle("view.baselines", "Baseline Guides", {}, &ViewState::showBaselines));
    add(viewToggle("view.rulers", "Rulers", {}, &ViewState::showRulers));
    add(viewToggle("view.frameEdges", "Boundaries", {}, &ViewState::showFrameEdges));
    add(viewToggle("view.specialChars", "Special Characters", {"Mod+Shift+Y"},
                   &ViewState::showSpecialChars));
    add(viewToggle("view.snapGuides", "Snap to Guides", {}, &ViewState::snapToGuides));
    add(viewToggle("view.grid", "Grid", {}, &ViewState::showGrid));
    add(viewToggle("view.snapGrid", "Snap to Grid", {}, &ViewState::snapToGrid));
    add(viewToggle("view.snapBaseline", "Snap to Baseline Grid", {}, &ViewState::snapToBaseline));
    add(viewToggle("view.textFlow", "Show Text Flow", {}, &ViewState::showTextFlow));
    add(viewToggle("view.snapObjects", "Snap to Objects", {}, &ViewState::snapToObjects));
    add(make(
        "view.twoPage", "Two-Page Spread", {}, "view", {},
        [](Editor& e, const Json&) {
            // Any spread mode other than TwoPage switches to TwoPage; TwoPage goes back to Single.
            e.setView([](ViewState& v) {
                v.spread =
                    v.spread == SpreadMode::TwoPage ? SpreadMode::Single : SpreadMode::TwoPage;
            });
        },
        [](const Editor& e) { return e.view().spread == SpreadMode::TwoPage; }));
    add(make(
        "view.masterPage", "Edit Master Page", {"Mod+M"}, "view", {},
        [](Editor& e, const Json&) {
            // Running it while a master is edited leaves master editing.
            if (e.view().editingMasterId) {
                e.setView([](ViewState& v) { v.editingMasterId.reset(); });
                return;
            }
            const model::Publication& doc = *e.publication();
            std::optional<std::string> master;
            const int active = e.view().activePage;
            // The active page's master is used when the index is in range; if that master cannot
            // be found the first master stands in, and with no masters nothing happens.
            if (active >= 0 && active < static_cast<int>(doc.pages.size()))
                master = doc.pages[static_cast<std::size_t>(active)]->masterId;
            if (!model::masterById(doc, master) && !doc.masters.empty())
                master = doc.masters.front()->id;
            if (!master || !model::masterById(doc, master)) return;
            // The selection is cleared before the master is shown, so no page item stays selected
            // while the master is edited.
            e.clearSelection();
            e.setView([&](ViewState& v) { v.editingMasterId = master; });
        },
        [](const Editor& e) { return e.view().editingMasterId.has_value(); }));

    // Tools are registered last, after every core command.
    registerTools(registry);
}

} // namespace pagora::core
