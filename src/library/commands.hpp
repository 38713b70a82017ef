// The library's commands on the bridge.
#pragma once

#include "app_core/command_bridge.hpp"

namespace library {

/// Adds library_save, library_scan, library_status, library_set_location,
/// library_pick_folder, library_reveal and library_migrate. Each locking
/// command holds `LibraryState` for its whole run; the desktop services come
/// from the registered `Desktop`.
void register_commands(bridge::CommandRouter& router);

inline constexpr const char* kLibraryNotOpen = "The library is not open.";

}  // namespace library
