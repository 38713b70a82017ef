// The one handler of native menu events: page-run items go to the page,
// the update check, map zoom, contrast and interface-scale items are run by
// the host.
#pragma once

#include <string>

#include "shell/app.hpp"

namespace app_menu {

/// Routes one chosen item by its native id. Errors are written to standard
/// error and the event is dropped.
void handle_menu_event(shell::App& app, const std::string& id);

}  // namespace app_menu
