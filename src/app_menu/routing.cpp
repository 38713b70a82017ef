/*
 * Routes a clicked menu item by its native id. The update check goes to the updater, ids with the
 * page prefix go to `dispatch`, and the remaining ones show a hidden window and run a zoom,
 * contrast or interface-scale handler. Those handlers read the registered state first and do
 * nothing when it is absent.
 */
#include "app_menu/routing.hpp"

#include <iostream>
#include <optional>

#include "app_menu/app_menu.hpp"
#include "app_core/interface_scale.hpp"
#include "app_core/updater.hpp"
#include "app_core/view_menus.hpp"

namespace app_menu {
namespace {

// The event handlers return nothing, so failures end up on the error stream.
void report(const char* prefix, const std::string& error) { std::cerr << prefix << error << std::endl; }

void map_scale_event(shell::App& app, const std::string& id) {
  auto* menu = app.state().find<view_menus::MapScaleMenu>();
  if (menu == nullptr) return;
  auto enabled = menu->enabled.with([](bool& flag) { return flag; });
  if (!enabled) return;  // a poisoned lock ends the event silently
  if (!*enabled || app.window("main") == nullptr) return;
  // Only the action is sent: "map-scale-larger" becomes "larger".
  app.emit("map-scale-action", shell::Json(id.substr(std::string("map-scale-").size())));
}

void contrast_event(shell::App& app, const std::string& id) {
  auto* menu = app.state().find<view_menus::ContrastMenu>();
  if (menu == nullptr) return;
  auto forced = menu->forced.with([](bool& flag) { return flag; });
  if (!forced) {
    report("Could not read contrast state: ", forced.error());
    return;
  }
  // While Crisp is forced, even "contrast-soft" yields "crisp".
  const std::string choice = id == "contrast-crisp" || *forced ? "crisp" : "soft";
  // The marks are set before the page is told, so a failed menu update sends no choice.
  auto s = menu->update(app.menus(), choice, *forced);
  if (s) s = view_menus::emit_contrast_choice(app, choice);
  if (!s) report("Could not select contrast: ", s.error());
}

void ui_scale_event(shell::App& app, const std::string& id) {
  auto* state = app.state().find<interface_scale::InterfaceScale>();
  if (state == nullptr) return;
  auto current = state->percent.with([](std::uint16_t& p) { return p; });
  if (!current) {
    report("Could not read interface scale: ", current.error());
    return;
  }
  // From 100 the steps lead to 110 or 90. The signed type keeps a step below zero from wrapping
  // round.
  const int target = id == "ui-scale-reset" ? 100 : id == "ui-scale-larger" ? *current + 10 : *current - 10;
  if (app.window("main") == nullptr) return;
  auto changed = interface_scale::change_interface_scale(app, *state, target);
  if (!changed) report("Could not change interface scale: ", changed.error());
}

}  // namespace

void handle_menu_event(shell::App& app, const std::string& id) {
  if (id == "check-updates") {
    updates::check(app);
    return;
  }
  const std::string prefix = kMenuPrefix;
  // This branch returns before the window is shown, because `dispatch` decides that itself and
  // leaves it hidden for quit.
  if (id.size() >= prefix.size() && id.compare(0, prefix.size(), prefix) == 0) {
    if (auto s = dispatch(app, id.substr(prefix.size())); !s) report("Menu command failed: ", s.error());
    return;
  }
  // Every other item brings the window forward first.
  if (shell::Window* main = app.window("main"); main != nullptr && !main->visible()) {
    main->show();
    main->focus();
  }
  if (id == "map-scale-fit" || id == "map-scale-reset" || id == "map-scale-larger" || id == "map-scale-smaller") {
    map_scale_event(app, id);
  } else if (id == "contrast-crisp" || id == "contrast-soft") {
    contrast_event(app, id);
  } else if (id == "ui-scale-reset" || id == "ui-scale-larger" || id == "ui-scale-smaller") {
    ui_scale_event(app, id);
  }
}

}  // namespace app_menu
