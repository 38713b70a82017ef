#include <iostream>

#include "diagnostics/selftest_gate.hpp"
#include "lib/command_bridge.hpp"
#include "lib/gtk/updates.hpp"
#include "lib/life_cycle.hpp"
#include "lib/startup.hpp"
#include "library/gtk/folder_chooser.hpp"
#include "lib/updater.hpp"
#include "open_files/launch_paths.hpp"
#include "open_files/queue.hpp"
#include "shell/gtk/gtk_app.hpp"

namespace startup {

void manage_program_state(shell::App& app) {
  auto gate = std::make_shared<diagnostics::SelftestGate>();
  auto router = std::make_shared<bridge::CommandRouter>();
  register_commands(*router, *gate);
  app.state().manage(gate);
  app.state().manage(router);
  app.state().manage(std::make_shared<open_files::OpenFileQueueState>());
  app.state().manage(std::make_shared<updates::Updater>(updates::Updater{lqupd_start, lqupd_check}));
  app.state().manage(std::make_shared<library::Desktop>(library::gtk::desktop()));
}

int run(int argc, char** argv) {
  const bool selftest = switch_on(process_env("ORBITNOTES_SELFTEST"));

  shell::gtk::Options options;
  options.single_instance = !selftest;  // a self-test never hands over to a user's running instance
  options.permissions = bridge::permission_table();
  options.invoke = bridge::handle_invoke;
  options.setup = [selftest](shell::App& app) { return setup_app(app, selftest, process_env); };
  options.icon_asset = "/app-icon.svg";
  shell::gtk::GtkApp app(std::move(options));
  manage_program_state(app);

  // A second launch hands the running instance the same paths a first
  // launch would queue: options and names of nothing are not forwarded,
  // and each name of nothing is reported here, by the launch that got it.
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::vector<std::string> not_found;
  const std::vector<std::string> paths = open_files::launch_paths_from(args, &not_found);
  for (const auto& arg : not_found) std::cerr << open_files::not_found_line(arg) << std::endl;
  if (auto built = app.build(paths); !built) {
    std::cerr << "error while building the application: " << built.error() << std::endl;
    return 101;
  }
  return app.run(life_cycle::handle_run_event);
}

}  // namespace startup
