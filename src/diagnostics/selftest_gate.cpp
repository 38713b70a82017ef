/*
 * Turns the self-test page's verdict into text on an error stream and an exit code. The script
 * polls the page title and invokes selftest_status, where a flag behind a lock lets one verdict
 * through. A detached watchdog thread ends the process if it is still running when the time is up.
 */
#include "diagnostics/selftest_gate.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

namespace diagnostics {

shell::Status selftest_status(SelftestGate& gate, const std::string& title, const std::optional<std::string>& detail,
                              std::ostream& err, const ExitFn& exit_process) {
  // The pass mark alone picks the exit code, so a title holding both marks ends with 0.
  const bool pass = title.find(kPassMark) != std::string::npos;
  const bool failed = title.find(kFailMark) != std::string::npos;
  if (!pass && !failed) return shell::ok_status();  // an interim title
  return gate.reported.with([&](bool& reported) {
    if (reported) return;
    // Set before exit_process runs: an exit function that returns, such as a recorder or a request
    // to the event loop, leaves the gate open to later calls.
    reported = true;
    err << title << '\n';
    if (detail && !detail->empty()) err << *detail << '\n';
    err.flush();
    exit_process(pass ? 0 : 1);
  });
}

const std::string& selftest_reporter_script() {
  // Polls from 400 ms after document start, every 300 ms, and reports once.
  static const std::string script = R"JS((() => {
  if (!String(location.search).includes("selftest")) return;
  let done = false;
  const poll = () => {
    if (done) return;
    const title = String(document.title || "");
    if (title.includes("SELFTEST PASS:") || title.includes("SELFTEST FAIL")) {
      done = true;
      const el = document.getElementById("selftest");
      const detail = el ? String(el.textContent || "") : "";
      const host = window.__opalWrightHost;
      if (host) host.invoke("selftest_status", { title: title, detail: detail }).catch(() => {});
      return;
    }
    setTimeout(poll, 300);
  };
  setTimeout(poll, 400);
})();
)JS";
  return script;
}

shell::Status spawn_selftest_timeout(int seconds) {
  try {
    std::thread([seconds] {
      std::this_thread::sleep_for(std::chrono::seconds(seconds));
      std::fprintf(stderr, "SELFTEST TIMEOUT: no SELFTEST title within %d seconds\n", seconds);
      // _Exit need not flush stdio streams, so the line is pushed out first.
      std::fflush(stderr);
      std::_Exit(kWatchdogExitCode);
    }).detach();
  } catch (const std::system_error& e) {
    return shell::fail(std::string("Could not start the self-test watchdog: ") + e.what());
  }
  return shell::ok_status();
}

}  // namespace diagnostics
