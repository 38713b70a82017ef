/*
 * Builds the native menu bar and carries its commands to the page. `build` creates the bar,
 * `fill_bar` adds the menus from left to right, and `item` and `check` record native references by
 * command id in a `MenuMaps`, which `build` then moves into the registered `AppMenu`. Page-run
 * items other than quit start disabled and wait for a sync from the page. A click reaches
 * `dispatch`, which emits the command to the page or, for quit while the ready flag is clear, ends
 * the program. `on_main_page_load` clears that flag and the page's next successful sync sets it.
 */
#include "app_menu/app_menu.hpp"

#include <memory>
#include <vector>

namespace app_menu {
namespace {

using shell::MenuRef;
using shell::StandardItem;

/// Creates a submenu, runs `fill` on it and appends it to `parent`.
template <class Fill>
shell::Status submenu(shell::App& app, MenuRef parent, const std::string& id, const std::string& title,
                      Fill&& fill, MenuRef* out = nullptr) {
  // The submenu joins its parent only after `fill` has succeeded, so a failure inside leaves it
  // unattached. Nesting works from the inside out: Export is filled and appended to File before
  // File is appended to the bar.
  auto menu = app.menus().create_submenu(id, title);
  if (!menu) return std::move(menu).take_error();
  if (auto s = fill(*menu); !s) return s;
  // Hands the reference out for menus that get more entries after the build, such as Recent Maps.
  if (out != nullptr) *out = *menu;
  return app.menus().append(parent, {*menu});
}

/// Creates the standard items and appends them to `menu` in one call.
shell::Status standard(shell::App& app, MenuRef menu, const std::vector<std::pair<StandardItem, std::string>>& kinds) {
  // The references are collected first, so a failing creation leaves the menu without any item of
  // the group.
  std::vector<MenuRef> refs;
  for (const auto& [kind, title] : kinds) {
    auto r = app.menus().create_standard(kind, title);
    if (!r) return std::move(r).take_error();
    refs.push_back(*r);
  }
  return app.menus().append(menu, refs);
}

// Returns a failing status from the enclosing function. Inside a lambda that is the lambda itself,
// so the failure travels out through `submenu` to the TRY around it. The do-while form makes the
// macro one statement, which lets the loop over the shapes use it without braces.
#define TRY(expr)                 \
  do {                            \
    if (auto s_ = (expr); !s_) return s_; \
  } while (0)

// Adds the menus in display order and stops at the first failure. `recent`, `tabs` and `view` are
// filled in along the way, so they are complete only when the whole call succeeds.
shell::Status fill_bar(shell::App& app, MenuRef bar, MenuMaps& m, MenuRef& recent, MenuRef& tabs, MenuRef& view) {
  auto& menus = app.menus();
  const auto none = std::nullopt;

  // App menu. Services, Hide Others and Show All do not exist on Linux.
  TRY(submenu(app, bar, "native-app", "Opalwright", [&](MenuRef menu) -> shell::Status {
    auto about = menus.create_standard(StandardItem::About, "About Opalwright");
    if (!about) return std::move(about).take_error();
    auto sep1 = menus.create_standard(StandardItem::Separator, "");
    if (!sep1) return std::move(sep1).take_error();
    // This id lacks the page prefix, so the event handler gives it to the updater and not to the
    // page. It is not recorded in the maps either: it is enabled from the start and a sync does
    // not change it.
    auto updates = menus.create_item("check-updates", "Check for Updates…", true, none);
    if (!updates) return std::move(updates).take_error();
    auto sep2 = menus.create_standard(StandardItem::Separator, "");
    if (!sep2) return std::move(sep2).take_error();
    auto hide = menus.create_standard(StandardItem::Hide, "Hide Opalwright");
    if (!hide) return std::move(hide).take_error();
    auto sep3 = menus.create_standard(StandardItem::Separator, "");
    if (!sep3) return std::move(sep3).take_error();
    // One append places the group in order. Quit follows through `item`, so that it is recorded in
    // the maps and lands after the last separator.
    TRY(menus.append(menu, {*about, *sep1, *updates, *sep2, *hide, *sep3}));
    return item(app, menu, m, "quit", "Quit Opalwright", "CmdOrCtrl+Q");
  }));

  TRY(submenu(app, bar, "native-file", "File", [&](MenuRef menu) -> shell::Status {
    TRY(item(app, menu, m, "new-map", "New Map", "CmdOrCtrl+N"));
    TRY(item(app, menu, m, "open-library", "Open from Library…", "CmdOrCtrl+O"));
    // Stays empty here; the sync fills it from the snapshot's recent list.
    TRY(submenu(app, menu, "native-recent", "Recent Maps", [](MenuRef) { return shell::ok_status(); }, &recent));
    TRY(separator(app, menu));
    TRY(item(app, menu, m, "close-tab", "Close Tab", "CmdOrCtrl+W"));
    TRY(item(app, menu, m, "close-window", "Close Window", "CmdOrCtrl+Shift+W"));
    TRY(separator(app, menu));
    TRY(item(app, menu, m, "save", "Save", "CmdOrCtrl+S"));
    TRY(item(app, menu, m, "rename-map", "Rename…"));
    TRY(separator(app, menu));
    TRY(item(app, menu, m, "import", "Import…", "CmdOrCtrl+Shift+I"));
    return submenu(app, menu, "native-export", "Export", [&](MenuRef exp) -> shell::Status {
      TRY(item(app, exp, m, "export-json", "JSON…"));
      return item(app, exp, m, "export-md", "Markdown…");
    });
  }));

  TRY(submenu(app, bar, "native-edit", "Edit", [&](MenuRef menu) -> shell::Status {
    TRY(item(app, menu, m, "undo", "Undo", "CmdOrCtrl+Z"));
    TRY(item(app, menu, m, "redo", "Redo", "CmdOrCtrl+Shift+Z"));
    TRY(separator(app, menu));
    // Standard items are not recorded in the maps, so a sync leaves their enabled state alone.
    TRY(standard(app, menu, {{StandardItem::Cut, ""}, {StandardItem::Copy, ""}, {StandardItem::Paste, ""},
                             {StandardItem::SelectAll, ""}}));
    TRY(separator(app, menu));
    TRY(item(app, menu, m, "rename-node", "Rename Node…"));
    TRY(item(app, menu, m, "delete-node", "Delete Node…"));
    TRY(separator(app, menu));
    return item(app, menu, m, "find", "Find…", "CmdOrCtrl+F");
  }));

  TRY(submenu(app, bar, "native-insert", "Insert", [&](MenuRef menu) -> shell::Status {
    TRY(item(app, menu, m, "child", "Child Node"));
    TRY(item(app, menu, m, "sibling", "Sibling Node"));
    TRY(separator(app, menu));
    TRY(item(app, menu, m, "note", "Note…"));
    return item(app, menu, m, "quick-entry", "Quick Entry…");
  }));

  TRY(submenu(app, bar, "native-format", "Format", [&](MenuRef menu) -> shell::Status {
    TRY(item(app, menu, m, "color", "Branch Color…"));
    TRY(submenu(app, menu, "native-shape", "Node Shape", [&](MenuRef shape) -> shell::Status {
      // The name becomes part of the command id: "oval" gives the id "shape:oval" and the native
      // id "menu-shape:oval". The mark for the current shape comes later, from the snapshot's
      // checked list.
      static const std::pair<const char*, const char*> kShapes[] = {
          {"default", "Default"}, {"frame", "Frame"},         {"oval", "Oval"},
          {"rect", "Rectangle"},  {"underline", "Underline"}, {"none", "None"}};
      for (const auto& [name, text] : kShapes) TRY(check(app, shape, m, std::string("shape:") + name, text));
      return shell::ok_status();
    }));
    TRY(separator(app, menu));
    TRY(item(app, menu, m, "arrange-branch", "Arrange Branch", "CmdOrCtrl+Alt+L"));
    return item(app, menu, m, "arrange-map", "Arrange Map", "CmdOrCtrl+Shift+L");
  }));

  // The reference to this menu is passed out through `view` and `BuiltMenu`, so that the
  // view-setting items can be appended after Fullscreen.
  TRY(submenu(app, bar, "native-view", "View", [&](MenuRef menu) -> shell::Status {
    TRY(check(app, menu, m, "view-map", "Map"));
    TRY(check(app, menu, m, "view-outline", "Outline"));
    TRY(separator(app, menu));
    TRY(check(app, menu, m, "view-classic", "Classic", "CmdOrCtrl+1"));
    TRY(check(app, menu, m, "view-organic", "Organic", "CmdOrCtrl+2"));
    TRY(item(app, menu, m, "fold", "Fold / Unfold Branch"));
    TRY(separator(app, menu));
    TRY(check(app, menu, m, "library", "Library", "Ctrl+Super+S"));
    TRY(check(app, menu, m, "inspector", "Inspector", "CmdOrCtrl+Alt+I"));
    TRY(check(app, menu, m, "focus", "Focus Mode", "CmdOrCtrl+Backslash"));
    TRY(item(app, menu, m, "palette", "Command Palette…", "CmdOrCtrl+K"));
    TRY(separator(app, menu));
    return standard(app, menu, {{StandardItem::Fullscreen, ""}});
  }, &view));

  // The Windows menu's window list and the Help menu's search do not exist
  // on Linux, so neither menu is registered with the system.
  TRY(submenu(app, bar, "native-window", "Window", [&](MenuRef menu) -> shell::Status {
    TRY(standard(app, menu, {{StandardItem::Minimize, ""}, {StandardItem::Maximize, ""}}));
    TRY(separator(app, menu));
    TRY(item(app, menu, m, "next-tab", "Next Tab", "Ctrl+Tab"));
    TRY(item(app, menu, m, "previous-tab", "Previous Tab", "Ctrl+Shift+Tab"));
    // Filled by the sync like Recent Maps, but from the snapshot's tabs list.
    TRY(submenu(app, menu, "native-tabs", "Open Tabs", [](MenuRef) { return shell::ok_status(); }, &tabs));
    TRY(separator(app, menu));
    return standard(app, menu, {{StandardItem::BringAllToFront, ""}});
  }));

  return submenu(app, bar, "native-help", "Help", [&](MenuRef menu) -> shell::Status {
    TRY(item(app, menu, m, "help", "Opalwright Help"));
    return item(app, menu, m, "shortcuts", "Keyboard Shortcuts");
  });
}

#undef TRY

}  // namespace

// Creates, appends and then records, so an item the menu did not accept never enters the maps. The
// maps use the bare id while the native item carries the prefix: "save" is the key, "menu-save" is
// what a click reports. An id must be used once in the bar, because a second use would overwrite
// the first reference and the sync would no longer reach that item.
shell::Status item(shell::App& app, MenuRef submenu, MenuMaps& maps, const std::string& id, const std::string& text,
                   const std::optional<std::string>& accelerator) {
  // Quit starts enabled so that the program can be ended from the menu before the page has
  // synchronised it.
  auto r = app.menus().create_item(kMenuPrefix + id, text, id == "quit", accelerator);
  if (!r) return std::move(r).take_error();
  if (auto s = app.menus().append(submenu, {*r}); !s) return s;
  if (accelerator) maps.accelerator_texts[id] = *accelerator;
  maps.plain_items[id] = *r;
  return shell::ok_status();
}

// Records into `check_items`, the map whose entries receive a mark as well as an enabled state in
// a sync. An item created here but stored among the plain items would never get its mark.
shell::Status check(shell::App& app, MenuRef submenu, MenuMaps& maps, const std::string& id, const std::string& text,
                    const std::optional<std::string>& accelerator) {
  auto r = app.menus().create_check(kMenuPrefix + id, text, false, false, accelerator);
  if (!r) return std::move(r).take_error();
  if (auto s = app.menus().append(submenu, {*r}); !s) return s;
  if (accelerator) maps.accelerator_texts[id] = *accelerator;
  maps.check_items[id] = *r;
  return shell::ok_status();
}

// The reference is not recorded, since a sync has nothing to set on a separator.
shell::Status separator(shell::App& app, MenuRef submenu) {
  auto r = app.menus().create_standard(shell::StandardItem::Separator, "");
  if (!r) return std::move(r).take_error();
  return app.menus().append(submenu, {*r});
}

// Collects everything in locals and registers `AppMenu` last, so a failure on the way leaves no
// half-filled state for `is_ready` or the sync to find.
shell::Result<BuiltMenu> build(shell::App& app) {
  auto bar = app.menus().create_bar();
  if (!bar) return std::move(bar).take_error();
  MenuMaps maps;
  MenuRef recent = 0, tabs = 0, view = 0;
  if (auto s = fill_bar(app, *bar, maps, recent, tabs, view); !s) return std::move(s).take_error();

  // The host-run items with accelerators, so the page's tooltips show them too.
  for (const auto& [id, accel] : std::initializer_list<std::pair<const char*, const char*>>{
           {"map-scale-larger", "CmdOrCtrl+="},
           {"map-scale-smaller", "CmdOrCtrl+-"},
           {"map-scale-reset", "CmdOrCtrl+0"},
           {"ui-scale-larger", "CmdOrCtrl+Alt+="},
           {"ui-scale-smaller", "CmdOrCtrl+Alt+-"},
           {"ui-scale-reset", "CmdOrCtrl+Alt+0"}}) {
    // Only the text is added. These ids enter neither item map, so a page sync does not enable,
    // disable or mark the items.
    maps.accelerator_texts[id] = accel;
  }

  // Built in place on the heap, because the atomic flag makes `AppMenu` neither copyable nor
  // movable.
  auto state = std::make_shared<AppMenu>();
  state->recent_submenu = recent;
  state->tabs_submenu = tabs;
  state->plain_items = std::move(maps.plain_items);
  state->check_items = std::move(maps.check_items);
  state->accelerator_texts = std::move(maps.accelerator_texts);
  // A false result means that an `AppMenu` is registered already, so a second build fails here,
  // after its bar has been created.
  if (!app.state().manage(state)) return shell::fail("The application menu is registered already");
  return BuiltMenu{*bar, view};
}

// Takes the native id without its prefix, for example "save" or "open-map:m1". Apart from quit the
// text is not interpreted here; the page gives it its meaning.
shell::Status dispatch(shell::App& app, const std::string& command) {
  if (command == "quit" && !is_ready(app)) {
    // The page has not synchronised the menu since it last started loading,
    // so it cannot be asked to save: the program ends at once.
    app.exit(0);
    return shell::ok_status();
  }
  shell::Window* main = app.window("main");
  if (main == nullptr) return shell::ok_status();
  // Quit leaves a hidden window hidden, while other commands bring it up before the page acts on
  // them.
  if (command != "quit" && !main->visible()) {
    main->show();
    main->focus();
  }
  app.emit("app-menu-command", shell::Json(command));
  return shell::ok_status();
}

// The false result without a registered menu matters to `dispatch`: quit then exits at once and
// does not wait for a page.
bool is_ready(shell::App& app) {
  const AppMenu* menu = app.state().find<AppMenu>();
  return menu != nullptr && menu->ready.load();
}

// From here until the next successful sync, quit ends the program without asking the page. Enabled
// states, marks and the list signature are kept, and before the menu is built the call does
// nothing.
void on_main_page_load(shell::App& app) {
  if (AppMenu* menu = app.state().find<AppMenu>()) menu->ready.store(false);
}

}  // namespace app_menu
