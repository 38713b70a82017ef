/*
 * Checks the menu as it stands right after the build, before the page has sent a snapshot: its
 * order, texts, kinds, start states and accelerators. The fixture builds the menu against a fake
 * that records entries by reference, and the tests read those records back. The last test makes
 * the fake fail at different points and checks that a broken build leaves no scale state and no
 * click handler behind.
 */
#include <gtest/gtest.h>

#include "menu_fixture.hpp"

namespace {

using shell::StandardItem;
using testing_support::FakeMenuEntry;
using testing_support::MenuFixture;
using testing_support::std_item;

// The same string stands for every separator in the expected lists, so these also pin how the
// items are grouped.
const std::string kSep = std_item(StandardItem::Separator);

TEST(AppMenuBuild, MenusAndItemsStandInTheirOrder) {
  MenuFixture f;
  // Zero means that no menu was installed; the test stops here because the next line looks the
  // reference up.
  ASSERT_NE(f.menus().app_bar, 0u) << "the bar is installed as the program's menu";
  const auto& bar = f.menus().entries.at(f.menus().app_bar);
  std::vector<std::string> menus;
  for (auto r : bar.children) menus.push_back(f.menus().entries.at(r).id + "=" + f.menus().entries.at(r).text);
  EXPECT_EQ(menus, (std::vector<std::string>{"native-app=Opalwright", "native-file=File", "native-edit=Edit",
                                             "native-insert=Insert", "native-format=Format", "native-view=View",
                                             "native-window=Window", "native-help=Help"}));

  // Each row gives a submenu and the ids of its direct children. A nested submenu appears as one
  // id in its parent and has a row of its own, as native-export does. The recent maps and the tabs
  // exist from the start but stay empty until a sync fills them.
  const std::vector<std::pair<std::string, std::vector<std::string>>> expected = {
      {"native-app", {std_item(StandardItem::About), kSep, "check-updates", kSep, std_item(StandardItem::Hide), kSep,
                      "menu-quit"}},
      {"native-file", {"menu-new-map", "menu-open-library", "native-recent", kSep, "menu-close-tab",
                       "menu-close-window", kSep, "menu-save", "menu-rename-map", kSep, "menu-import",
                       "native-export"}},
      {"native-export", {"menu-export-json", "menu-export-md"}},
      {"native-edit", {"menu-undo", "menu-redo", kSep, std_item(StandardItem::Cut), std_item(StandardItem::Copy),
                       std_item(StandardItem::Paste), std_item(StandardItem::SelectAll), kSep, "menu-rename-node",
                       "menu-delete-node", kSep, "menu-find"}},
      {"native-insert", {"menu-child", "menu-sibling", kSep, "menu-note", "menu-quick-entry"}},
      {"native-format", {"menu-color", "native-shape", kSep, "menu-arrange-branch", "menu-arrange-map"}},
      {"native-shape", {"menu-shape:default", "menu-shape:frame", "menu-shape:oval", "menu-shape:rect",
                        "menu-shape:underline", "menu-shape:none"}},
      {"native-view", {"menu-view-map", "menu-view-outline", kSep, "menu-view-classic", "menu-view-organic",
                       "menu-fold", kSep, "menu-library", "menu-inspector", "menu-focus", "menu-palette", kSep,
                       std_item(StandardItem::Fullscreen), kSep, "map-scale-label", "map-scale-larger",
                       "map-scale-smaller", "map-scale-reset", "map-scale-fit", kSep, "ui-scale-label",
                       "ui-scale-larger", "ui-scale-smaller", "ui-scale-reset", kSep, "contrast"}},
      {"contrast", {"contrast-crisp", "contrast-soft"}},
      {"native-window", {std_item(StandardItem::Minimize), std_item(StandardItem::Maximize), kSep, "menu-next-tab",
                         "menu-previous-tab", "native-tabs", kSep, std_item(StandardItem::BringAllToFront)}},
      {"native-help", {"menu-help", "menu-shortcuts"}},
      {"native-recent", {}},
      {"native-tabs", {}},
  };
  for (const auto& [submenu, ids] : expected) EXPECT_EQ(f.children(submenu), ids) << submenu;
  // One handler serves the whole tree; the items do not get one each.
  EXPECT_EQ(f.menus().handlers_installed, 1);
}

TEST(AppMenuBuild, TextsAndKindsOfItems) {
  MenuFixture f;
  struct Case {
    const char* id;
    const char* text;
    FakeMenuEntry::Kind kind;
  };
  using K = FakeMenuEntry::Kind;
  // An item that shows a state, such as a shape or a view, has to be a check item to carry a mark.
  // One that only triggers something, such as Fold, is plain.
  const std::vector<Case> cases = {
      {"check-updates", "Check for Updates…", K::Plain}, {"menu-quit", "Quit Opalwright", K::Plain},
      {"menu-open-library", "Open from Library…", K::Plain}, {"menu-shape:rect", "Rectangle", K::Check},
      {"menu-fold", "Fold / Unfold Branch", K::Plain},  {"menu-library", "Library", K::Check},
      {"menu-view-map", "Map", K::Check},                 {"menu-palette", "Command Palette…", K::Plain},
      {"map-scale-reset", "Actual Map Size (100%)", K::Plain}, {"map-scale-label", "Map Zoom: 100%", K::Plain},
      {"ui-scale-reset", "Actual Interface Size (100%)", K::Plain}, {"contrast-soft", "Soft", K::Check},
      {"native-recent", "Recent Maps", K::Submenu},       {"menu-help", "Opalwright Help", K::Plain},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(f.entry(c.id).text, c.text) << c.id;
    EXPECT_EQ(f.entry(c.id).kind, c.kind) << c.id;
  }
  EXPECT_EQ(f.menus().entries.at(f.menus().app_bar).kind, K::Bar);
  // About and Hide carry the program's name; the other standard items keep the system's titles.
  std::vector<std::string> titled;
  // Collecting every standard item that has a text also catches a title given to one that should
  // keep the system's own.
  for (const auto& [r, e] : f.menus().entries) {
    if (e.kind == K::Standard && !e.text.empty()) titled.push_back(e.text);
  }
  EXPECT_EQ(titled, (std::vector<std::string>{"About Opalwright", "Hide Opalwright"}));
}

TEST(AppMenuBuild, StartStateBeforeTheFirstSync) {
  MenuFixture f;
  auto& st = f.state();
  // These two maps hold the items that go by a "menu-" id. The 13 check items are the six shapes,
  // the four views, and library, inspector and focus. The contrast pair and the scale items are in
  // neither map, so they do not count here.
  EXPECT_EQ(st.plain_items.size(), 28u);
  EXPECT_EQ(st.check_items.size(), 13u);
  for (const auto& [id, ref] : st.plain_items) {
    // Quit is the one item here that starts enabled, so the program can be left before the page
    // has reported its state.
    EXPECT_EQ(f.menus().entries.at(ref).enabled, id == "quit") << id;
    // The maps are keyed by the bare id that snapshots use: the key "undo" belongs to the native
    // item "menu-undo".
    EXPECT_EQ(f.menus().entries.at(ref).id, "menu-" + id);
  }
  for (const auto& [id, ref] : st.check_items) {
    EXPECT_FALSE(f.menus().entries.at(ref).enabled) << id;
    EXPECT_FALSE(f.menus().entries.at(ref).checked) << id;
  }
  // The host runs these items itself, so they are usable without waiting for a sync.
  for (const char* id : {"check-updates", "map-scale-larger", "map-scale-smaller", "map-scale-reset", "map-scale-fit",
                         "ui-scale-reset", "contrast-crisp", "contrast-soft", "ui-scale-larger", "ui-scale-smaller"}) {
    EXPECT_TRUE(f.entry(id).enabled) << id;
  }
  // The two labels only display the current percentage and can't be chosen.
  EXPECT_FALSE(f.entry("map-scale-label").enabled);
  EXPECT_FALSE(f.entry("ui-scale-label").enabled);
  EXPECT_TRUE(f.entry("contrast-crisp").checked);
  EXPECT_FALSE(f.entry("contrast-soft").checked);
  // A completed sync sets this flag. Until then a click on Quit ends the program directly instead
  // of asking the page.
  EXPECT_FALSE(st.ready.load());
  EXPECT_EQ(*st.list_signature.with([](std::string& s) { return s; }), "");
}

TEST(AppMenuBuild, InterfaceScaleItemsFollowTheStartValue) {
  struct Case {
    std::uint16_t percent;
    bool smaller, larger;
  };
  // The scale runs from 80 to 150, and the step that would leave the range is disabled: at 80 only
  // larger is left, at 150 only smaller. At 90 and 120 both directions are open.
  for (const Case c : {Case{80, false, true}, Case{90, true, true}, Case{120, true, true}, Case{150, true, false}}) {
    MenuFixture f(c.percent);
    EXPECT_EQ(f.entry("ui-scale-label").text, "Interface Scale: " + std::to_string(c.percent) + "%");
    EXPECT_EQ(f.entry("ui-scale-smaller").enabled, c.smaller) << c.percent;
    EXPECT_EQ(f.entry("ui-scale-larger").enabled, c.larger) << c.percent;
  }
}

TEST(AppMenuBuild, AcceleratorsOfItemsAndTheTable) {
  MenuFixture f;
  // The keys are ids without the "menu-" prefix. Ids that never had it, such as
  // "map-scale-larger", are written whole.
  const std::map<std::string, std::string> expected = {
      {"arrange-branch", "CmdOrCtrl+Alt+L"}, {"arrange-map", "CmdOrCtrl+Shift+L"}, {"close-tab", "CmdOrCtrl+W"},
      {"close-window", "CmdOrCtrl+Shift+W"}, {"find", "CmdOrCtrl+F"},            {"focus", "CmdOrCtrl+Backslash"},
      {"import", "CmdOrCtrl+Shift+I"},       {"inspector", "CmdOrCtrl+Alt+I"},     {"library", "Ctrl+Super+S"},
      {"map-scale-larger", "CmdOrCtrl+="},   {"map-scale-reset", "CmdOrCtrl+0"},   {"map-scale-smaller", "CmdOrCtrl+-"},
      {"new-map", "CmdOrCtrl+N"},            {"next-tab", "Ctrl+Tab"},             {"open-library", "CmdOrCtrl+O"},
      {"palette", "CmdOrCtrl+K"},            {"previous-tab", "Ctrl+Shift+Tab"},   {"quit", "CmdOrCtrl+Q"},
      {"redo", "CmdOrCtrl+Shift+Z"},         {"save", "CmdOrCtrl+S"},              {"ui-scale-larger", "CmdOrCtrl+Alt+="},
      {"ui-scale-reset", "CmdOrCtrl+Alt+0"}, {"ui-scale-smaller", "CmdOrCtrl+Alt+-"}, {"undo", "CmdOrCtrl+Z"},
      {"view-classic", "CmdOrCtrl+1"},       {"view-organic", "CmdOrCtrl+2"},
  };
  // Before any sync the command answers the whole table.
  auto answer = testing_support::invoke(*f.app, "menu_accelerators");
  ASSERT_TRUE(answer.ok) << answer.error;
  EXPECT_EQ(answer.value, shell::Json(expected));
  // Every item carries the accelerator of the table; the ones without have none.
  for (const auto& [r, e] : f.menus().entries) {
    // Submenus, the bar and standard items are skipped, since the table has no rows for them.
    if (e.kind != FakeMenuEntry::Kind::Plain && e.kind != FakeMenuEntry::Kind::Check) continue;
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    // "menu-undo" becomes "undo" and "ui-scale-reset" stays as it is.
    const std::string id = e.id.rfind("menu-", 0) == 0 ? e.id.substr(5) : e.id;
    auto it = expected.find(id);
    if (it == expected.end()) {
      EXPECT_FALSE(e.accelerator.has_value()) << e.id;
    } else {
      EXPECT_EQ(e.accelerator, it->second) << e.id;
    }
  }
}

TEST(AppMenuBuild, AFailingMenuOperationStopsTheBuildAndRegistersNothing) {
  for (const char* op : {"create", "append", "app_menu"}) {
    // The number is how many calls of the operation succeed before one fails, so the build breaks
    // at its very first call, early on, or deep inside the tree.
    for (int after : {0, 7, 40}) {
      auto app = testing_support::app_with_commands();
      app->fake_menus.fail_on = op;
      app->fake_menus.fail_after = after;
      testing_support::TempDir dir;
      // The menu is built from within this setup, so its failure has to come back as the setup's
      // own error.
      auto s = interface_scale::setup_interface_scale(*app, 100, dir / "s.json");
      if (std::string(op) == "app_menu" && after > 0) continue;  // called once only
      ASSERT_FALSE(s.ok()) << op << " " << after;
      EXPECT_EQ(s.error(), "menu broke");
      // Nothing half-built may stay behind: without the managed state and the handler, no click
      // can act on a menu that lacks some of its items.
      EXPECT_EQ(app->state().find<interface_scale::InterfaceScale>(), nullptr);
      EXPECT_EQ(app->fake_menus.handlers_installed, 0);
    }
  }
}

}  // namespace
