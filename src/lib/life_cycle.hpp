// The application's life cycle: quit and close requests, files opened by
// the system, reopen, and the page's answers to quit and close.
#pragma once

#include <string>

#include "shell/app.hpp"

namespace life_cycle {

/// Reacts to one run event. While the page has synchronised the menu, a
/// quit or a close of the main window is held back and handed to the page
/// as "app-menu-command"; otherwise both end the program (there is nothing
/// to save through the page). Closing the main window quits: with no Dock
/// to bring a hidden window back, it is never left hidden and running. The
/// main window is never destroyed. Opened file URLs are queued; a reopen
/// shows and focuses a hidden window.
void handle_run_event(shell::App& app, shell::RunEvent& event);

/// Carries out the page's answer for the window labelled `window`: "quit"
/// and "close-window" (the page has saved) exit with 0, "show-window" shows
/// and focuses it (a save failed); anything else is refused with "Unknown
/// lifecycle action".
shell::Result<shell::Json> finish_app_action(shell::App& app, const std::string& window, const std::string& action);

}  // namespace life_cycle
