// Round trips through a real window: the embedded page, the asset scheme,
// the bridge both ways, navigation refusal and persistent page storage.
#include <gtest/gtest.h>
#include <glib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "shell/gtk/gtk_app.hpp"

namespace {

namespace fs = std::filesystem;
using shell::Json;

// Texts that would run as script if a reply or an event payload were
// spliced into script text instead of being passed as JSON.
const std::string kHostile = "</script><script>window.__pwned=1</script>\"); window.__pwned=2; (\"\\u2028\xe2\x80\xa8";
// Closes a single-quoted string and the call around it, then ends in a double quote and a
// backslash that JSON has to escape. The marker 3 differs from the 1 and 2 in kHostile, so a set
// window.__pwned tells which path ran as script.
const std::string kHostileEvent = "'); window.__pwned = 3; ('\"\\";

// Collects facts about the page as the page sees them, hands them to the
// host, then tries to navigate away and reports where it ended up.
const char* kProbeScript = R"JS(
window.addEventListener("DOMContentLoaded", async () => {
  const host = window.__opalWrightHost;
  const facts = {};
  const rejection = async (name) => { try { await host.invoke(name, {}); return "resolved"; } catch (e) { return e; } };
  try {
    facts.title = document.title;
    facts.hasWin = !!document.getElementById("win");
    facts.search = location.search;
    facts.bundle = await fetch("import-bundle.js?v=2").then((r) => r.ok, (e) => String(e));
    facts.missing = await fetch("no-such-asset.js").then((r) => r.status, () => "error");
    facts.echo = await host.invoke("echo", {});
    facts.pwnedAfterReply = window.__pwned === undefined ? null : window.__pwned;
    facts.forbidden = await rejection("forbidden");
    facts.unhandled = await rejection("unhandled");
    facts.event = await new Promise((ok) => {
      host.listen("test-event", (e) => ok(e.payload)).then(() => host.invoke("emit_event", {}));
    });
    facts.pwnedAfterEvent = window.__pwned === undefined ? null : window.__pwned;
    facts.stored = localStorage.getItem("functional.kept");
    localStorage.setItem("functional.kept", "kept " + facts.search);
  } catch (e) {
    facts.error = String(e);
  }
  await host.invoke("report", facts);
  location.href = "http://127.0.0.1:9/elsewhere";
  setTimeout(() => host.invoke("report_nav", { href: location.href }), 1000);
});
)JS";

// What one run left behind. The code stays -1 when build fails, because run_probe then returns
// before the loop starts.
struct Probe {
  Json facts;
  Json nav;
  int code = -1;
};

/// Runs one application whose main window shows the embedded page.
Probe run_probe(const std::string& url) {
  // Declared ahead of the app, so it outlives the handler that holds a reference to it.
  Probe probe;
  shell::gtk::Options options;
  options.app_id = "org.opalwright.FunctionalTest";
  options.single_instance = false;
  // "forbidden" is left out, so the permission check refuses it before the handler runs.
  // "unhandled" is listed, so it passes that check and fails because the handler returns false.
  options.permissions.sets["test"] = {"echo", "report", "report_nav", "emit_event", "unhandled"};
  options.permissions.windows["main"] = {"test"};
  options.invoke = [&probe](const shell::InvokeRequest& r, shell::App& app, const shell::InvokeReply& reply) {
    if (r.command == "echo") {
      reply(Json(kHostile));
    } else if (r.command == "emit_event") {
      // Emitting before replying loses nothing: the page sends emit_event after its listen call
      // has resolved.
      app.emit("test-event", Json(kHostileEvent));
      reply(Json(nullptr));
    } else if (r.command == "report") {
      probe.facts = r.args;
      reply(Json(nullptr));
    } else if (r.command == "report_nav") {
      probe.nav = r.args;
      reply(Json(nullptr));
      // The page sends report_nav one second after it tried to navigate, so this is the last
      // message of a good run and ends it with code 0.
      app.exit(0);
    } else {
      return false;
    }
    return true;
  };
  options.setup = [url](shell::App& app) -> shell::Status {
    shell::WindowConfig w;
    w.label = "main";
    w.url = url;
    w.title = "Opalwright";
    w.width = 900;
    w.height = 600;
    w.init_scripts.push_back(kProbeScript);
    auto created = app.create_window(w);
    if (!created) return std::move(created).take_error();
    return shell::ok_status();
  };
  shell::gtk::GtkApp app(std::move(options));
  auto built = app.build({});
  EXPECT_TRUE(built.ok()) << (built.ok() ? "" : built.error());
  if (!built) return probe;
  // Turns a page that never reports into exit code 3 instead of a hang. The pointer is cast to
  // shell::App* before it becomes a gpointer, because the callback casts it back to that same
  // type.
  g_timeout_add_seconds(60, [](gpointer a) -> gboolean {
    static_cast<shell::App*>(a)->exit(3);  // no report in time
    return G_SOURCE_REMOVE;
  }, static_cast<shell::App*>(&app));
  // Blocks until exit is called; the number given there becomes the code.
  probe.code = app.run([](shell::App&, shell::RunEvent&) {});
  return probe;
}

// Shares one home folder across the whole suite, so that page storage can outlive a single
// run_probe call.
class ShellWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The process id keeps test processes running at the same time out of each other's folder.
    home_ = fs::temp_directory_path() / ("opalwright-functional-" + std::to_string(::getpid()));
    fs::create_directories(home_);
    ::setenv("HOME", home_.c_str(), 1);
    // A value inherited from the caller's environment would take precedence over HOME and lead the
    // run to folders outside the temporary one.
    for (const char* v : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) ::unsetenv(v);
    ::setenv("NO_AT_BRIDGE", "1", 1);
  }
  static void TearDownTestSuite() { fs::remove_all(home_); }
  static fs::path home_;
};
fs::path ShellWindow::home_;

TEST_F(ShellWindow, ServesThePageAndBridgesBothWays) {
  Probe first = run_probe("index.html?first=1");
  // Stops here on 3 (timed out) or -1 (not built), as the facts would then be empty.
  ASSERT_EQ(first.code, 0) << first.facts.dump();
  const Json& f = first.facts;
  // A throw in the probe skips the facts after it, so the comparisons below make sense only
  // without one.
  ASSERT_FALSE(f.contains("error")) << f.dump();
  EXPECT_EQ(f["title"], "Opalwright — Classic & Organic v0.3.0");
  EXPECT_EQ(f["hasWin"], true);
  EXPECT_EQ(f["search"], "?first=1");
  EXPECT_EQ(f["bundle"], true) << "an asset with a query string is served";
  // Holds for an error status and also for the text "error", which the probe stores when fetch
  // itself rejects.
  EXPECT_NE(f["missing"], 200);
  EXPECT_EQ(f["echo"], kHostile) << "replies arrive as data";
  // The probe turns an undefined marker into null, so null means that no script from the reply
  // ran.
  EXPECT_TRUE(f["pwnedAfterReply"].is_null());
  EXPECT_EQ(f["forbidden"], "Command forbidden not allowed by ACL");
  EXPECT_EQ(f["unhandled"], "Command unhandled not found");
  EXPECT_EQ(f["event"], kHostileEvent) << "event payloads arrive as data";
  EXPECT_TRUE(f["pwnedAfterEvent"].is_null());
  // The home folder is new, so nothing has been stored yet; the second run relies on the value
  // written just after this read.
  EXPECT_TRUE(f["stored"].is_null());
  EXPECT_EQ(first.nav["href"], "opalwright://app/index.html?first=1") << "navigation off the app's origin is refused";

  // Page storage written before the quit is there after a restart.
  Probe second = run_probe("index.html?second=1");
  ASSERT_EQ(second.code, 0);
  // The probe reads the key before overwriting it, so this is the first run's text: "kept " plus
  // its query "?first=1". The differing query does not matter, as localStorage belongs to the
  // origin.
  EXPECT_EQ(second.facts["stored"], "kept ?first=1");
}

}  // namespace
