/*
 * Connects the page's menu, scale, window-button and update commands to the modules that carry
 * them out. Each handler takes arguments already decoded by the command's definition, finds what
 * it needs through the app in its context, and gives back JSON or an error text. The handlers keep
 * no state of their own, so they can be registered before the states they look up exist.
 */
#include "app_core/menu_commands.hpp"

#include "app_menu/menu_state.hpp"
#include "app_core/interface_scale.hpp"
#include "app_core/life_cycle.hpp"
#include "app_core/updater.hpp"
#include "app_core/view_menus.hpp"
#include "traffic_lights/traffic_lights.hpp"

namespace menu_commands {
namespace {

using bridge::Args;
using bridge::CommandContext;
using bridge::Result;
using shell::Json;

// For commands that have nothing to tell: success becomes JSON null, and an error passes through
// unchanged.
Result<Json> null_or(shell::Status s) {
  if (!s) return std::move(s).take_error();
  return Json(nullptr);
}

}  // namespace

// Each name must stand in the bridge's command table, since add refuses others.
void register_commands(bridge::CommandRouter& router) {
  router.add("sync_app_menu", [](const Args& args, CommandContext& ctx) -> Result<Json> {
    // The bridge hands the snapshot over as plain JSON, so its shape is checked here, and a
    // failure is worded as an invalid argument.
    auto snapshot = app_menu::decode_snapshot(args.value("snapshot"));
    if (!snapshot) {
      return shell::fail("invalid args `snapshot` for command `sync_app_menu`: " + snapshot.error());
    }
    return null_or(app_menu::sync_app_menu(ctx.app, *snapshot));
  });
  router.add("menu_accelerators", [](const Args&, CommandContext& ctx) -> Result<Json> {
    return app_menu::menu_accelerators(ctx.app);
  });
  router.add("finish_app_action", [](const Args& args, CommandContext& ctx) -> Result<Json> {
    return life_cycle::finish_app_action(ctx.app, ctx.window, args.text("action"));
  });
  router.add("sync_map_scale", [](const Args& args, CommandContext& ctx) -> Result<Json> {
    return null_or(view_menus::sync_map_scale(ctx.app, args.percent("percent"), args.flag("enabled")));
  });
  router.add("sync_contrast", [](const Args& args, CommandContext& ctx) -> Result<Json> {
    return null_or(view_menus::sync_contrast(ctx.app, args.text("choice"), args.flag("forced")));
  });
  router.add("interface_scale", [](const Args&, CommandContext& ctx) -> Result<Json> {
    auto* state = ctx.app.state().find<interface_scale::InterfaceScale>();
    if (state == nullptr) return shell::fail("The interface scale is not set up");
    // Copies the percent out under the lock, so a change in progress on another thread is never
    // seen half done.
    auto p = state->percent.with([](std::uint16_t& v) { return v; });
    if (!p) return std::move(p).take_error();
    return Json(*p);
  });
  router.add("set_interface_scale", [](const Args& args, CommandContext& ctx) -> Result<Json> {
    const std::uint16_t p = args.percent("percent");
    // Refuses what change_interface_scale would accept: 70 would be clamped to 80 there, and 85
    // stored as it is.
    if (p < interface_scale::kMin || p > interface_scale::kMax || p % 10 != 0) {
      return shell::fail("Interface scale must be 80–150% in steps of 10%");
    }
    auto* state = ctx.app.state().find<interface_scale::InterfaceScale>();
    if (state == nullptr) return shell::fail("The interface scale is not set up");
    auto changed = interface_scale::change_interface_scale(ctx.app, *state, p);
    if (!changed) return std::move(changed).take_error();
    // Answers with the percent that was really stored.
    return Json(*changed);
  });
  router.add("native_traffic_lights", [](const Args&, CommandContext& ctx) -> Result<Json> {
    // The context carries only the label of the calling window, and no window may have that label
    // any more.
    shell::Window* window = ctx.app.window(ctx.window);
    if (window == nullptr) return shell::fail("window not found: " + ctx.window);
    return traffic_lights::native_traffic_lights(ctx.app, *window);
  });
  router.add("check_for_updates", [](const Args&, CommandContext& ctx) -> Result<Json> {
    updates::check(ctx.app);
    return Json(nullptr);
  });
}

}  // namespace menu_commands
