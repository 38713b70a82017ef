/*
 * Prepares the application: registers the page's commands, reads environment switches and builds
 * the main window. setup_app carries the data through: folders give the scale and the library,
 * these give the first script, and the script goes into the window's configuration before the
 * window is created. The self-test flag changes the scale, snapshot, page address, storage and
 * scripts along the way. A step that reports an error ends the set-up with that error, and earlier
 * steps are not undone.
 */
#include "lib/startup.hpp"

#include <glib.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "app_menu/app_menu.hpp"
#include "diagnostics/log.hpp"
#include "diagnostics/selftest_gate.hpp"
#include "lib/command_bridge.hpp"
#include "lib/interface_scale.hpp"
#include "lib/menu_commands.hpp"
#include "library/commands.hpp"
#include "library/library.hpp"
#include "lib/updater.hpp"
#include "open_files/launch_paths.hpp"
#include "open_files/queue.hpp"
#include "shell/assets.hpp"
#include "shell/folders.hpp"
#include "traffic_lights/traffic_lights.hpp"

namespace startup {
namespace {

constexpr const char* kPlatform = "linux";
constexpr const char* kWindowTitle = "Opalwright";
constexpr const char* kMainLabel = "main";

/// The text of an embedded asset that start-up cannot do without.
shell::Result<std::string> required_asset(const char* path) {
  const shell::Asset* asset = shell::find_asset(path);
  if (asset == nullptr) return shell::fail(std::string("The embedded asset ") + path + " is missing");
  // A missing asset and one whose text cannot be produced get separate messages, so the error
  // tells which happened.
  auto text = shell::asset_text(*asset);
  if (!text) return shell::fail(std::string("The embedded asset ") + path + " is damaged");
  return *text;
}


}  // namespace

// The self-test handler keeps a reference to gate, so the gate must outlive the router's handlers.
// Results of add are not looked at here, so each name has to match its row in the command table
// exactly.
void register_commands(bridge::CommandRouter& router, diagnostics::SelftestGate& gate) {
  router.add("selftest_status", [&gate](const bridge::Args& args, bridge::CommandContext& ctx) -> bridge::Result<shell::Json> {
    // The verdict ends the event loop, so the page's storage is written out
    // as in any orderly quit before the process ends with the verdict's code.
    auto status = diagnostics::selftest_status(gate, args.text("title"), args.opt_text("detail"), std::cerr,
                                               [&ctx](int code) { ctx.app.exit(code); });
    if (!status) return std::move(status).take_error();
    return shell::Json(nullptr);
  });
  router.add("opalwright_append_log", [](const bridge::Args& args, bridge::CommandContext&) -> bridge::Result<shell::Json> {
    auto status = diagnostics::append_log(args.text("kind"), args.text("line"));
    if (!status) return std::move(status).take_error();
    return shell::Json(nullptr);
  });
  open_files::register_commands(router);
  menu_commands::register_commands(router);
  library::register_commands(router);
}

void end_process(int code) {
  // _Exit skips static destructors and atexit handlers and need not flush stdio, so both streams
  // are flushed by hand.
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(code);
}

std::optional<std::string> process_env(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr) return std::nullopt;
  // Copied at once, since a later change to the environment may invalidate the pointer from
  // getenv.
  std::string value(v);
  // A value that is not valid UTF-8 counts as unset.
  if (!g_utf8_validate(value.data(), static_cast<gssize>(value.size()), nullptr)) return std::nullopt;
  return value;
}

// On for "1" and for "true" in any letter case, such as "TRUE"; unset, empty, "yes" and "10" are
// off.
bool switch_on(const std::optional<std::string>& value) {
  if (!value) return false;
  if (*value == "1") return true;
  return value->size() == 4 && g_ascii_strcasecmp(value->c_str(), "true") == 0;
}

// The development switch and port are read only in a self-test. Both self-test addresses carry the
// selftest query, without which the reporter script returns at once.
shell::Result<PageAddress> main_window_url(bool selftest, const EnvFn& env) {
  if (!selftest) return PageAddress{"index.html", false};
  if (!switch_on(env("ORBITNOTES_SELFTEST_DEV"))) return PageAddress{"index.html?selftest=1", false};
  const std::string port = env("ORBITNOTES_DEV_PORT").value_or("1420");
  const std::string url = "http://127.0.0.1:" + port + "/?selftest=1";
  GError* error = nullptr;
  // Parsed only as a check, so that a port such as "abc" fails here with a readable message; the
  // string itself is what gets returned.
  GUri* parsed = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, &error);
  if (parsed == nullptr) {
    std::string message = std::string("selftest dev url: ") + (error != nullptr ? error->message : "invalid");
    if (error != nullptr) g_error_free(error);
    return shell::fail(message);
  }
  g_uri_unref(parsed);
  return PageAddress{url, true};
}

std::string first_init_script(const std::string& boot_script, std::uint16_t scale, const std::string& platform,
                              const std::string& chrome_css, const std::string& chrome_js) {
  // The newline added after the boot script keeps a line comment at its end from swallowing the
  // first assignment.
  std::string out = boot_script;
  out += "\nwindow.__opalWrightInterfaceScale = " + std::to_string(scale);
  out += "; window.__opalWrightPlatform = " + shell::Json(platform).dump();
  out += "; window.__opalWrightChromeCSS = " + shell::Json(chrome_css).dump(-1, ' ', true);
  out += ";\n" + chrome_js;
  return out;
}

shell::Status setup_app(shell::App& app, bool selftest, const EnvFn& env,
                        const std::function<shell::Status()>& start_watchdog) {
  // 1. Interface scale: the configuration folder must resolve.
  auto config = shell::folders::app_config();
  // Unlike the other folders, this one has no substitute: the scale file's path depends on it, and
  // it stands in for the data folder below.
  if (!config) return std::move(config).take_error();
  const auto scale_path = *config / interface_scale::kFileName;
  // A self-test runs at 100 % whatever the user chose.
  const std::uint16_t scale = selftest ? interface_scale::kDefault : interface_scale::read_interface_scale(scale_path);

  // 2. The menu bar.
  if (auto s = interface_scale::setup_interface_scale(app, scale, scale_path); !s) return s;

  // 3. Library: open it, check its folder, hand the page its snapshot.
  const std::filesystem::path home = shell::folders::home().value_or(std::filesystem::path("."));
  std::filesystem::path data;
  if (auto d = shell::folders::app_data()) {
    data = *d;
  } else {
    data = *config;
  }
  auto documents = shell::folders::documents();
  // An unresolved documents folder is passed on as an empty path and does not stop start-up.
  library::Library lib = library::Library::open(home, data, documents ? *documents : std::filesystem::path());
  const library::LibraryAccessInfo access = lib.access_info();
  std::optional<std::string> snapshot;
  // A self-test or an unreadable folder leaves the snapshot empty, and the generation handed to
  // the page is then 0. The access details are passed in either case.
  if (!selftest && access.readable) snapshot = lib.boot_snapshot();
  const std::string boot_script = library::boot_script(snapshot, access, snapshot ? lib.generation() : 0);
  // The library is moved away here, so its snapshot and generation must be read before this line.
  // The state is in place before the window exists, ready for the page's first library command.
  app.state().manage(std::make_shared<library::LibraryState>(std::move(lib)));

  // 4. Main window.
  auto address = main_window_url(selftest, env);
  if (!address) return std::move(address).take_error();
  auto chrome_css = required_asset("chrome.css");
  if (!chrome_css) return std::move(chrome_css).take_error();
  auto chrome_js = required_asset("chrome.js");
  if (!chrome_js) return std::move(chrome_js).take_error();

  shell::WindowConfig window;
  window.label = kMainLabel;
  window.url = address->url;
  window.url_is_external = address->external;
  window.title = kWindowTitle;
  window.width = 1440;
  window.height = 900;
  window.min_width = 720;
  window.min_height = 480;
  window.centered = true;
  window.separate_storage = selftest;
  // Holds app by reference, so app must outlive the window's callbacks.
  window.on_page_load_started = [&app] { app_menu::on_main_page_load(app); };
  window.init_scripts.push_back(first_init_script(boot_script, scale, kPlatform, *chrome_css, *chrome_js));

  // 5. Self-test additions.
  if (selftest) {
    window.init_scripts.push_back(diagnostics::selftest_reporter_script());
    // Started before the window is created, so a hang while creating it also falls under the time
    // limit.
    if (auto s = start_watchdog(); !s) return s;
  }

  // 6. The window and its web view.
  auto created = app.create_window(window);
  if (!created) return std::move(created).take_error();

  // 7. The software updater; 8. the window buttons' geometry.
  updates::start(app);
  // Needs the created window, so it can run only after the check above.
  traffic_lights::install(app, **created);

  // 9. The paths named on the command line.
  open_files::queue_open_files(app, open_files::launch_open_paths());
  return shell::ok_status();
}

}  // namespace startup
