// The application's life cycle: quit and close requests, files opened by
// the system, reopen, and the page's answers to quit and close.
#pragma once

#include <string>

#include "shell/app.hpp"

namespace life_cycle {

/// Reacts to one run event. While the page has synchronised the menu, a
/// quit or a close of the main window is held back and handed to the page
/// as "app-menu-command"; otherwise a quit goes on and a close hides the
/// window. The main window is never destroyed. Opened file URLs are queued;
/// a reopen shows and focuses a hidden window.
void handle_run_event(shell::App& app, shell::RunEvent& event);

/// Carries out the page's answer for the window labelled `window`: "quit"
/// exits with 0, "close-window" hides it, "show-window" shows and focuses
/// it; anything else is refused with "Unknown lifecycle action".
shell::Result<shell::Json> finish_app_action(shell::App& app, const std::string& window, const std::string& action);

}  // namespace life_cycle
