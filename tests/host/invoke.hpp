// Runs page commands the way the web view delivers them: through the
// permission check, the dispatcher and the implementations registered by
// start-up.
#pragma once

#include <memory>
#include <string>

#include "diagnostics/selftest_gate.hpp"
#include "fake_app.hpp"
#include "app_core/command_bridge.hpp"
#include "app_core/startup.hpp"

namespace testing_support {

struct Answer {
  bool ok = false;
  shell::Json value;
  std::string error;
};

/// A fake app with the command router of start-up registered.
inline std::unique_ptr<FakeApp> app_with_commands() {
  auto app = std::make_unique<FakeApp>();
  auto gate = std::make_shared<diagnostics::SelftestGate>();
  auto router = std::make_shared<bridge::CommandRouter>();
  startup::register_commands(*router, *gate);
  app->state().manage(gate);
  app->state().manage(router);
  return app;
}

/// Sends one command from the window "main" and returns its one answer.
inline Answer invoke(FakeApp& app, const std::string& command, shell::Json args = shell::Json::object()) {
  shell::InvokeRequest request{command, std::move(args), false, "main"};
  Answer out;
  int answers = 0;
  shell::route_invoke(request, app, bridge::permission_table(), bridge::handle_invoke,
                      [&](shell::Result<shell::Json> r) {
                        ++answers;
                        out.ok = r.ok();
                        if (r) out.value = *r; else out.error = r.error();
                      });
  if (answers != 1) out.error = "answered " + std::to_string(answers) + " times";
  return out;
}

}  // namespace testing_support
