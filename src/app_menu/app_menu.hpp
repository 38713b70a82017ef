// The page-run part of the native menu bar: its build, its registered state
// `AppMenu`, and the three operations the quit and close handling uses.
#pragma once

#include <atomic>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "shell/app.hpp"
#include "shell/state.hpp"

namespace app_menu {

/// The prefix of the native id of every page-run item.
inline constexpr const char* kMenuPrefix = "menu-";

/// The registered state of the page-run items.
struct AppMenu {
  shell::MenuRef recent_submenu = 0;
  shell::MenuRef tabs_submenu = 0;
  /// Command id -> plain item, for the page-run plain items.
  std::map<std::string, shell::MenuRef> plain_items;
  /// Command id -> check item, for the page-run check items.
  std::map<std::string, shell::MenuRef> check_items;
  /// Command id -> accelerator text, for every item that has one.
  std::map<std::string, std::string> accelerator_texts;
  /// The lists last applied to Recent Maps and Open Tabs ("" before any).
  shell::Locked<std::string> list_signature;
  /// Whether the page has synchronised the menu since it last started loading.
  std::atomic<bool> ready{false};
};

/// What `item` and `check` record while the bar is built.
struct MenuMaps {
  std::map<std::string, shell::MenuRef> plain_items;
  std::map<std::string, shell::MenuRef> check_items;
  std::map<std::string, std::string> accelerator_texts;
};

/// The built bar and its View submenu, where the view-setting items go.
struct BuiltMenu {
  shell::MenuRef bar = 0;
  shell::MenuRef view = 0;
};

/// Creates a plain page-run item "menu-" + id, enabled exactly when id is
/// "quit", appends it to `submenu` and records it (and its accelerator).
shell::Status item(shell::App& app, shell::MenuRef submenu, MenuMaps& maps, const std::string& id,
                   const std::string& text, const std::optional<std::string>& accelerator = std::nullopt);
/// The same for a check item, created disabled and unchecked.
shell::Status check(shell::App& app, shell::MenuRef submenu, MenuMaps& maps, const std::string& id,
                    const std::string& text, const std::optional<std::string>& accelerator = std::nullopt);
/// Appends a separator to `submenu`.
shell::Status separator(shell::App& app, shell::MenuRef submenu);

/// Builds the eight menus of the bar and registers `AppMenu` (not ready,
/// empty signature). Any failing menu operation is returned at once and
/// nothing is registered then.
shell::Result<BuiltMenu> build(shell::App& app);

/// Hands one command to the page as "app-menu-command". "quit" while the
/// menu is not ready ends the program with 0 instead. Other commands first
/// show and focus a hidden main window. Without a main window nothing is
/// sent and the call succeeds.
shell::Status dispatch(shell::App& app, const std::string& command);
/// The `AppMenu` ready flag (false when no menu is registered).
bool is_ready(shell::App& app);
/// Clears the ready flag: the main page started loading.
void on_main_page_load(shell::App& app);

}  // namespace app_menu
