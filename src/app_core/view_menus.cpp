/*
 * Mirrors the page's map zoom and contrast in native menu items, and sends a contrast choice made
 * in the menu back to the page. Both sync functions check their argument, look up the registered
 * menu state, store the page's flag under its lock and only then touch the items. The menu event
 * handlers read those flags later, so a click follows the last sync. The first failing menu call
 * ends an update and leaves the earlier changes in place.
 */
#include "app_core/view_menus.hpp"

namespace view_menus {

shell::Status ContrastMenu::update(shell::Menus& menus, const std::string& choice, bool forced_now) const {
  if (forced_now) {
    if (auto s = menus.set_checked(crisp, true); !s) return s;
    if (auto s = menus.set_checked(soft, false); !s) return s;
    return menus.set_enabled(soft, false);
  }
  if (auto s = menus.set_checked(crisp, choice == "crisp"); !s) return s;
  if (auto s = menus.set_checked(soft, choice == "soft"); !s) return s;
  // Soft has to be enabled again here, because an earlier forced update may have left it disabled.
  return menus.set_enabled(soft, true);
}

std::string map_zoom_label(std::uint16_t percent) { return "Map Zoom: " + std::to_string(percent) + "%"; }

shell::Status sync_map_scale(shell::App& app, std::uint16_t percent, bool enabled) {
  if (percent < 25 || percent > 200) return shell::fail("Map scale must be 25–200%");
  MapScaleMenu* menu = app.state().find<MapScaleMenu>();
  if (menu == nullptr) return shell::fail("The map zoom menu is not built");
  if (auto s = menu->enabled.with([&](bool& flag) { flag = enabled; }); !s) return std::move(s).take_error();
  auto& menus = app.menus();
  if (auto s = menus.set_text(menu->label, map_zoom_label(percent)); !s) return s;
  // At 200 Zoom In goes off and at 25 Zoom Out does; with `enabled` false both are off at any
  // percent.
  if (auto s = menus.set_enabled(menu->larger, percent < 200 && enabled); !s) return s;
  if (auto s = menus.set_enabled(menu->smaller, percent > 25 && enabled); !s) return s;
  if (auto s = menus.set_enabled(menu->reset, enabled); !s) return s;
  return menus.set_enabled(menu->fit, enabled);
}

shell::Status sync_contrast(shell::App& app, const std::string& choice, bool forced) {
  if (choice != "crisp" && choice != "soft") return shell::fail("Unknown contrast choice");
  ContrastMenu* menu = app.state().find<ContrastMenu>();
  if (menu == nullptr) return shell::fail("The contrast menu is not built");
  if (auto s = menu->forced.with([&](bool& flag) { flag = forced; }); !s) return std::move(s).take_error();
  return menu->update(app.menus(), choice, forced);
}

shell::Status emit_contrast_choice(shell::App& app, const std::string& choice) {
  // Without a main window there is no page to tell, which counts as success.
  if (app.window("main") == nullptr) return shell::ok_status();
  app.emit("contrast-choice", shell::Json(choice));
  return shell::ok_status();
}

}  // namespace view_menus
