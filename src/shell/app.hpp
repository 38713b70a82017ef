// The narrow interface through which the product's host code reaches the
// desktop web-view layer: registered state, commands, host events, windows,
// run events. The GTK/WebKit implementation lives in shell/gtk; unit tests
// use a fake implementation.
#pragma once

#include <functional>
#include <map>
#include <cstdint>
#include <memory>
#include <optional>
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

/// A key given twice in one object of a command's arguments: the argument
/// it stands under (the key itself when the argument is repeated) and the key.
struct DuplicateKey {
  std::string argument;
  std::string key;
};

/// One page-to-host command as the page sent it.
struct InvokeRequest {
  std::string command;
  /// The argument object; an empty object when the page passed none.
  Json args = Json::object();
  /// True when the page sent raw bytes instead of a JSON object.
  bool bytes_payload = false;
  /// Label of the calling window ("main").
  std::string window;
  /// The first repeated key inside the arguments, which the JSON reader
  /// would otherwise have settled silently by keeping the last value.
  std::optional<DuplicateKey> duplicate_key = std::nullopt;
};

/// A bridge message read as JSON, with its first repeated argument key.
struct ParsedMessage {
  Json value;  // discarded (is_discarded) when the text is no JSON
  std::optional<DuplicateKey> duplicate_key;
};
/// Reads the text of one bridge message {"command", "args", ...}.
ParsedMessage parse_message(std::string_view text);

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
  /// Gives the window the keyboard focus and raises it.
  virtual void focus() = 0;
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
  /// ExitRequested: the code when the program itself asked to exit; none
  /// when a signal or the session asks.
  std::optional<int> exit_code;
  /// Set by the handler to hold an exit or a close back.
  bool prevented = false;
  void prevent() { prevented = true; }
};

using RunEventHandler = std::function<void(App&, RunEvent&)>;

/// One entry of the native menu bar (an item, a submenu or the bar itself)
/// as the menu system hands it out; 0 is no entry.
using MenuRef = std::uint64_t;

/// The menu system's predefined items that exist on this platform.
enum class StandardItem {
  About,       // the About box of the program
  Hide,        // minimises the program's windows
  Cut, Copy, Paste, SelectAll,  // editing commands of the focused page
  Fullscreen,  // toggles full screen of the main window
  Minimize,    // minimises the main window
  Maximize,    // toggles maximised state of the main window
  BringAllToFront,
  Separator,
};

/// Receives the native id of every application-defined item the user
/// chooses (by click or accelerator).
using MenuEventHandler = std::function<void(App&, const std::string& native_id)>;

/// The native menu bar. Items are created detached, then appended to a
/// submenu or the bar. Changing an item from code (enabled state, check
/// mark, text) never reports a menu event. Every call fails with the menu
/// system's error text for a reference it does not know.
class Menus {
 public:
  virtual ~Menus() = default;
  /// An empty menu bar.
  virtual Result<MenuRef> create_bar() = 0;
  /// A submenu titled `title`; `id` names it, it raises no events.
  virtual Result<MenuRef> create_submenu(const std::string& id, const std::string& title) = 0;
  /// A plain item. `accelerator` is a text such as "CmdOrCtrl+Shift+Z".
  virtual Result<MenuRef> create_item(const std::string& id, const std::string& text, bool enabled,
                                      const std::optional<std::string>& accelerator) = 0;
  /// A check item.
  virtual Result<MenuRef> create_check(const std::string& id, const std::string& text, bool enabled, bool checked,
                                       const std::optional<std::string>& accelerator) = 0;
  /// A predefined item; an empty `title` keeps the system's own.
  virtual Result<MenuRef> create_standard(StandardItem kind, const std::string& title = "") = 0;
  /// Appends `items`, in order, to a submenu or the bar.
  virtual Status append(MenuRef parent, const std::vector<MenuRef>& items) = 0;
  /// The entries of a submenu, in order.
  virtual Result<std::vector<MenuRef>> items(MenuRef submenu) = 0;
  /// Takes `item` out of `submenu`; the item is gone afterwards.
  virtual Status remove(MenuRef submenu, MenuRef item) = 0;
  virtual Status set_enabled(MenuRef item, bool enabled) = 0;
  virtual Status set_checked(MenuRef item, bool checked) = 0;
  virtual Status set_text(MenuRef item, const std::string& text) = 0;
  /// The native id an item or submenu was created with ("" for standard items).
  virtual Result<std::string> native_id(MenuRef item) = 0;
  /// Shows `bar` as the program's menu bar, at the top of the main window.
  virtual Status set_app_menu(MenuRef bar) = 0;
  /// Installs the one handler of menu events, replacing any earlier one.
  virtual void set_handler(MenuEventHandler handler) = 0;
};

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
  /// The native menu bar.
  virtual Menus& menus() = 0;

 private:
  StateRegistry state_;
};

}  // namespace shell
