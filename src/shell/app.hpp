// The narrow interface through which the product's host code reaches the
// desktop web-view layer: registered state, commands, host events, windows,
// run events. The GTK/WebKit implementation lives in shell/gtk; unit tests
// use a fake implementation.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/result.hpp"
#include "shell/state.hpp"

namespace shell {

using Json = nlohmann::json;

class App;

/// One page-to-host command as the page sent it.
struct InvokeRequest {
  std::string command;
  /// The argument object; an empty object when the page passed none.
  Json args = Json::object();
  /// True when the page sent raw bytes instead of a JSON object.
  bool bytes_payload = false;
  /// Label of the calling window ("main").
  std::string window;
};

/// Answers one command, exactly once: a JSON value or an error text.
using InvokeReply = std::function<void(Result<Json>)>;

/// The command dispatcher: returns false for a command name it does not
/// know; for a known one it answers through the reply before returning.
using InvokeHandler = std::function<bool(const InvokeRequest&, App&, const InvokeReply&)>;

/// Which commands each permission set allows, and which sets each window has.
struct PermissionTable {
  std::map<std::string, std::set<std::string>> sets;       // set name -> commands
  std::map<std::string, std::set<std::string>> windows;    // window label -> set names

  /// Whether a set granted to `window` names exactly `command`.
  bool allows(std::string_view window, std::string_view command) const;
};

/// The text an ungranted command is refused with.
std::string not_allowed_text(std::string_view command);
/// The text a granted command that no dispatcher handles is refused with.
std::string not_found_text(std::string_view command);

/// Runs one request through the permission check and the dispatcher, so that
/// every request gets exactly one reply. Shared by the GTK bridge and tests.
void route_invoke(const InvokeRequest& request, App& app, const PermissionTable& permissions,
                  const InvokeHandler& handler, const InvokeReply& reply);

/// Settings of a window and its web view.
struct WindowConfig {
  std::string label;
  /// A path inside the embedded assets ("index.html?selftest=1") or an
  /// absolute URL (a development server).
  std::string url;
  bool url_is_external = false;
  std::string title;
  int width = 800, height = 600;
  int min_width = 0, min_height = 0;
  bool centered = true;
  /// Scripts run at document start in the top frame, on every load, in order.
  std::vector<std::string> init_scripts;
  /// Called when a load of the window's page starts.
  std::function<void()> on_page_load_started;
  /// Keep the web view's page storage apart from the user's (self-test).
  bool separate_storage = false;
};

class Window {
 public:
  virtual ~Window() = default;
  virtual const std::string& label() const = 0;
  virtual void show() = 0;
  virtual void hide() = 0;
  virtual bool visible() const = 0;
  /// Runs a script in the window's page; its result is discarded.
  virtual void eval(const std::string& script) = 0;
};

/// What the run loop reports to the run-event handler.
struct RunEvent {
  enum class Kind {
    ExitRequested,   // a signal or the session's end asks the program to quit
    CloseRequested,  // the user asked to close a window
    Opened,          // files or URLs were handed to the program
    Reopen,          // the program was launched again without files
  };
  Kind kind;
  std::string window;              // CloseRequested: the window's label
  std::vector<std::string> urls;   // Opened
  /// Set by the handler to hold an exit or a close back.
  bool prevented = false;
  void prevent() { prevented = true; }
};

using RunEventHandler = std::function<void(App&, RunEvent&)>;

/// The running application.
class App {
 public:
  virtual ~App() = default;

  StateRegistry& state() { return state_; }

  /// Sends a host event with a JSON payload to every listener of every page.
  virtual void emit(std::string_view event, const Json& payload) = 0;
  /// Creates a window and its web view.
  virtual Result<Window*> create_window(const WindowConfig& config) = 0;
  /// The window with that label, or nullptr.
  virtual Window* window(std::string_view label) = 0;
  /// Ends the event loop; `run` then returns `code`.
  virtual void exit(int code) = 0;

 private:
  StateRegistry state_;
};

}  // namespace shell
