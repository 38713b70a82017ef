// The page commands of the menus, the life cycle, the view settings, the
// window buttons and the updater.
#pragma once

#include "app_core/command_bridge.hpp"

namespace menu_commands {

/// Adds sync_app_menu, menu_accelerators, finish_app_action, sync_map_scale,
/// sync_contrast, interface_scale, set_interface_scale,
/// native_traffic_lights and check_for_updates.
void register_commands(bridge::CommandRouter& router);

}  // namespace menu_commands
