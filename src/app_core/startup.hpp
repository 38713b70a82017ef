// Start-up: the self-test switch, the page address, the set-up step and the
// program's run from `main` to the end of the event loop.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "diagnostics/selftest_gate.hpp"
#include "app_core/command_bridge.hpp"
#include "shell/app.hpp"

namespace startup {

/// Reads an environment variable: nothing when absent or not valid UTF-8.
using EnvFn = std::function<std::optional<std::string>(const char* name)>;
/// The process environment.
std::optional<std::string> process_env(const char* name);

/// Whether a switch variable is on: exactly "1", or "true" in any ASCII case.
bool switch_on(const std::optional<std::string>& value);

/// The page's address: a path inside the embedded assets, or an absolute
/// URL (the development server of a self-test).
struct PageAddress {
  std::string url;
  bool external = false;
};

/// The address of the main window's page; fails with "selftest dev url: "
/// and the parse error when the development address does not parse.
shell::Result<PageAddress> main_window_url(bool selftest, const EnvFn& env);

/// The first initialisation script: the boot script, the interface scale,
/// the platform name, the chrome style sheet as one JSON string literal and
/// the chrome script.
std::string first_init_script(const std::string& boot_script, std::uint16_t scale, const std::string& platform,
                              const std::string& chrome_css, const std::string& chrome_js);

/// The set-up step: builds the main window with its scripts and, when
/// self-testing, the reporter script and the watchdog.
/// `start_watchdog` stands in for the real watchdog in tests.
shell::Status setup_app(shell::App& app, bool selftest, const EnvFn& env,
                        const std::function<shell::Status()>& start_watchdog = [] {
                          return diagnostics::spawn_selftest_timeout();
                        });

/// Ends the process at once with `code`, after flushing the standard streams.
[[noreturn]] void end_process(int code);

/// Adds the commands implemented by start-up's own modules to the router.
void register_commands(bridge::CommandRouter& router, diagnostics::SelftestGate& gate);

/// Registers the state the program's commands need before the app is built:
/// the self-test gate, the command router, the open-file queue, the software
/// updater and the desktop services.
void manage_program_state(shell::App& app);

/// The program: returns the exit code (101 when start-up fails).
int run(int argc, char** argv);

}  // namespace startup
