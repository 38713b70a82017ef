#include "lib/life_cycle.hpp"

#include <iostream>

#include "app_menu/app_menu.hpp"
#include "open_files/launch_paths.hpp"
#include "open_files/queue.hpp"

namespace life_cycle {
namespace {
constexpr const char* kMain = "main";
}

void handle_run_event(shell::App& app, shell::RunEvent& event) {
  using Kind = shell::RunEvent::Kind;
  switch (event.kind) {
    case Kind::ExitRequested:
      // An exit the program asked for itself goes on; so does a quit while
      // the page is not running its menu (nothing to save through it).
      if (event.exit_code || !app_menu::is_ready(app)) return;
      event.prevent();
      if (auto s = app_menu::dispatch(app, "quit"); !s) {
        std::cerr << "Could not save before quitting: " << s.error() << std::endl;
      }
      return;
    case Kind::CloseRequested:
      if (event.window != kMain) return;
      event.prevent();
      if (!app_menu::is_ready(app)) {
        app.exit(0);
      } else if (auto s = app_menu::dispatch(app, "close-window"); !s) {
        std::cerr << "Could not close document window: " << s.error() << std::endl;
      }
      return;
    case Kind::Opened:
      // File addresses become paths; every other address is dropped.
      open_files::queue_open_files(app, open_files::paths_of_opened_urls(event.urls));
      return;
    case Kind::Reopen:
      if (shell::Window* w = app.window(kMain); w != nullptr && !w->visible()) {
        w->show();
        w->focus();
      }
      return;
  }
}

shell::Result<shell::Json> finish_app_action(shell::App& app, const std::string& window, const std::string& action) {
  if (action != "quit" && action != "close-window" && action != "show-window") {
    return shell::fail("Unknown lifecycle action");
  }
  if (action == "quit" || action == "close-window") {
    app.exit(0);
    return shell::Json(nullptr);
  }
  shell::Window* w = app.window(window);
  if (w == nullptr) return shell::fail("window not found: " + window);
  w->show();
  w->focus();
  return shell::Json(nullptr);
}

}  // namespace life_cycle
