// Menus and the command palette built from the registry of built-in commands.

#include "core/MenuModel.h"

#include <set>

#include <gtest/gtest.h>

#include "core/Commands.h"
#include "core/Editor.h"
#include "model/NewPublication.h"

using namespace pagora;
using namespace pagora::core;

namespace {

class MenuModelTest : public ::testing::Test {
protected:
    MenuModelTest()
        : editor(std::make_shared<const model::Publication>(model::newPublication())),
          registry(editor) {
        registerCoreCommands(registry);
        registerAppCommands(registry, host);
    }

    static void collectIds(const std::vector<MenuNode>& items, std::vector<std::string>& out) {
        for (const MenuNode& node : items) {
            if (node.kind == MenuNode::Kind::Command) out.push_back(node.id);
            collectIds(node.items, out);
        }
    }

    static const MenuNode* find(const std::vector<MenuNode>& items, const std::string& label) {
        for (const MenuNode& node : items)
            if (node.label == label) return &node;
        return nullptr;
    }

    Editor editor;
    CommandHost host;
    ExtensionRegistry registry;
};

TEST(MenuAccelerators, FromShortcuts) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"Mod+Shift+Z", "CmdOrCtrl+Shift+Z"},
        {"Mod+=", "CmdOrCtrl+="},
        {"Mod+Shift+.", "CmdOrCtrl+Shift+."},
        {"Mod+F1", "CmdOrCtrl+F1"},
        {"Mod++", "CmdOrCtrl+Plus"},
        {"Mod+Shift+Space", "CmdOrCtrl+Shift+Space"},
        {"Mod+Enter", "CmdOrCtrl+Enter"},
        {"Ctrl+Alt+ArrowUp", "Ctrl+Alt+ArrowUp"},
        {"V", std::nullopt},
        {"Delete", std::nullopt},
        {"PageDown", std::nullopt},
        {"F5", "F5"},
    };
    for (const auto& [shortcut, accelerator] : cases)
        EXPECT_EQ(menuAccelerator(shortcut), accelerator) << shortcut;
}

TEST_F(MenuModelTest, EveryCommandOnceAndForeignCategoriesInPlugins) {
    Command plugin;
    plugin.id = "tables.tidy";
    plugin.label = "Tidy Tables";
    plugin.category = "tables/tools";
    registry.registerCommand(plugin);
    const std::vector<Menu> menus = buildAppMenu(registry, {}, false);
    std::vector<std::string> ids;
    for (const Menu& menu : menus)
        collectIds(menu.items, ids);
    std::erase(ids, "file.noRecent"); // the Open Recent placeholder, not a command
    std::set<std::string> unique(ids.begin(), ids.end());
    EXPECT_EQ(unique.size(), ids.size()) << "a command appears twice";
    EXPECT_EQ(unique.size(), registry.commands().size());
    // "page.add" is listed under Insert first, so Page does not list it again.
    std::vector<std::string> titles;
    for (const Menu& menu : menus)
        titles.push_back(menu.label);
    EXPECT_EQ(titles, (std::vector<std::string>{"File", "Edit", "View", "Insert", "Format",
                                                "Arrange", "Page", "Tools", "Plug-ins", "Help"}));
    const Menu& plugins = menus[8];
    ASSERT_EQ(plugins.items.size(), 1u);
    EXPECT_EQ(plugins.items[0].label, "Tables");
    EXPECT_EQ(plugins.items[0].items.at(0).id, "tables.tidy");
    // Tidied: no separator first, last or twice in a row.
    for (const Menu& menu : menus) {
        ASSERT_FALSE(menu.items.empty());
        EXPECT_NE(menu.items.front().kind, MenuNode::Kind::Separator);
        EXPECT_NE(menu.items.back().kind, MenuNode::Kind::Separator);
        for (std::size_t i = 1; i < menu.items.size(); ++i)
            EXPECT_FALSE(menu.items[i].kind == MenuNode::Kind::Separator &&
                         menu.items[i - 1].kind == MenuNode::Kind::Separator);
    }
    // The File menu's first entries and the formatted shortcut.
    EXPECT_EQ(menus[0].items[0].id, "file.new");
    EXPECT_EQ(menus[0].items[0].shortcut, "Ctrl+N");
    EXPECT_EQ(menus[0].items[2].label, "Open Recent");
}

TEST_F(MenuModelTest, OpenRecentWithNoneAndWithTwo) {
    const auto empty = buildAppMenu(registry, {}, false);
    const MenuNode* none = find(empty[0].items, "Open Recent");
    ASSERT_TRUE(none);
    ASSERT_EQ(none->items.size(), 1u);
    EXPECT_EQ(none->items[0].id, "file.noRecent");
    EXPECT_EQ(none->items[0].label, "No recent files");
    EXPECT_FALSE(none->items[0].enabled);
    const auto menus = buildAppMenu(registry, {"/home/a/Spring.pdtp", "/tmp/Flyer.pdtp"}, false);
    const MenuNode* two = find(menus[0].items, "Open Recent");
    ASSERT_EQ(two->items.size(), 4u);
    EXPECT_EQ(two->items[0].id, "file.openRecent:/home/a/Spring.pdtp");
    EXPECT_EQ(two->items[0].label, "Spring.pdtp");
    EXPECT_EQ(two->items[2].kind, MenuNode::Kind::Separator);
    EXPECT_EQ(two->items[3].id, "file.clearRecent");
    // The native description: cut, copy and paste are the system's own entries; toggles checks.
    const model::Json spec = nativeMenuSpec(menus, registry);
    const std::string text = spec.dump();
    EXPECT_NE(text.find(R"({"type":"predefined","which":"copy"})"), std::string::npos);
    EXPECT_NE(text.find(R"("type":"check","id":"view.rulers")"), std::string::npos);
    EXPECT_NE(text.find(R"("id":"edit.undo","label":"Undo","accelerator":"CmdOrCtrl+Z")"),
              std::string::npos);
}

TEST_F(MenuModelTest, PaletteScoresAndOrder) {
    // Found at a word start beats the same text inside a word at the same distance.
    EXPECT_DOUBLE_EQ(paletteScore("two", "view two"), 1000 - 10 - 0.1 * 5 + 200);
    EXPECT_DOUBLE_EQ(paletteScore("wo", "view two"), 1000 - 12 - 0.1 * 6);
    EXPECT_EQ(paletteScore("", "anything"), 0);
    EXPECT_EQ(paletteScore("xyz", "view two"), -1);
    // A subsequence: v (start, +15) i e w … each run longer scores more.
    EXPECT_DOUBLE_EQ(paletteScore("vw", "view"), (10 + 5 + 15) + (10 + 5));
    const auto rows = paletteRows(registry, "two", false);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.front().node.id, "view.twoPage");
    // "undo" is disabled with nothing to undo and sinks below an enabled match of equal text.
    const auto undo = paletteRows(registry, "undo", false);
    ASSERT_FALSE(undo.empty());
    EXPECT_EQ(undo.front().node.id, "edit.undo");
    EXPECT_FALSE(undo.front().node.enabled);
    // Without a query: by group, then label.
    const auto all = paletteRows(registry, "", false);
    EXPECT_EQ(all.size(), registry.commands().size());
    EXPECT_EQ(all.front().group, "Arrange");
}

TEST_F(MenuModelTest, ContextMenuFollowsTheState) {
    std::vector<std::string> ids;
    collectIds(buildContextMenu(registry, false), ids);
    EXPECT_EQ(ids.front(), "edit.paste");
    EXPECT_EQ(ids.back(), "view.guides");
}

} // namespace
