// The self-test's host side: the gate that turns the page's verdict title
// into lines on standard error and an exit code, the reporter script added
// to the page, and the watchdog that ends a run without a verdict.
#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "shell/state.hpp"

namespace diagnostics {

inline constexpr const char* kPassMark = "SELFTEST PASS:";
inline constexpr const char* kFailMark = "SELFTEST FAIL";
inline constexpr int kWatchdogSeconds = 120;
inline constexpr int kWatchdogExitCode = 2;

/// Whether a verdict was already reported; registered in every run.
struct SelftestGate {
  shell::Locked<bool> reported{false};
};

/// Ends the process with a code (std::_Exit in the program, a recorder in tests).
using ExitFn = std::function<void(int)>;

/// The gate: ignores titles without a verdict and verdicts after the first;
/// otherwise writes the title (and a non-empty detail) to `err`, each with a
/// line feed, and ends the process with 0 for a pass or 1 for a failure.
/// Fails only with the poisoned-lock text.
shell::Status selftest_status(SelftestGate& gate, const std::string& title, const std::optional<std::string>& detail,
                              std::ostream& err, const ExitFn& exit_process);

/// The script the host adds to the page in self-test mode: it polls the
/// document title and hands the first verdict to `selftest_status`.
const std::string& selftest_reporter_script();

/// Starts the watchdog thread: after `seconds` it writes one line to
/// standard error and ends the process with kWatchdogExitCode. Fails when
/// the thread cannot be started.
shell::Status spawn_selftest_timeout(int seconds = kWatchdogSeconds);

}  // namespace diagnostics
