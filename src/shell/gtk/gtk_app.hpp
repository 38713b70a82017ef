// The desktop web-view application on GTK 3 and WebKitGTK 4.1: one
// single-instance GtkApplication, windows with a web view each, the embedded
// asset scheme, the script-message bridge, host events and run events.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "shell/app.hpp"

namespace shell::gtk {

/// The scheme the embedded assets are served under, and its origin.
inline constexpr const char* kAssetScheme = "opalwright";
inline constexpr const char* kAssetOrigin = "opalwright://app";

struct Options {
  /// D-Bus name of the application; a second launch with the same name
  /// forwards its files (or a reopen) to the running one and returns.
  std::string app_id = "org.opalwright.Opalwright";
  bool single_instance = true;
  PermissionTable permissions;
  InvokeHandler invoke;
  /// The set-up step: runs once, in the first instance only, after GTK is
  /// initialised and before the event loop.
  std::function<Status(App&)> setup;
  /// The embedded asset (an SVG or PNG image) that becomes every window's
  /// icon and the About dialog's logo; none when empty.
  std::string icon_asset;
};

class GtkApp final : public App {
 public:
  explicit GtkApp(Options options);
  ~GtkApp() override;
  GtkApp(const GtkApp&) = delete;
  GtkApp& operator=(const GtkApp&) = delete;

  /// Registers the application and runs the set-up step. In a second
  /// instance, forwards `files` (or a reopen) to the first one instead.
  Status build(const std::vector<std::string>& files);
  /// Runs the event loop until `exit` and returns its code; 0 at once in a
  /// second instance.
  int run(RunEventHandler on_run_event);

  void emit(std::string_view event, const Json& payload) override;
  Result<Window*> create_window(const WindowConfig& config) override;
  Window* window(std::string_view label) override;
  void exit(int code) override;
  Menus& menus() override;

  struct Impl;

 private:
  /// How long an orderly exit waits for page storage to reach the disk.
  static constexpr int kStorageLingerMs = 1000;
  void linger_for_page_storage();

  std::unique_ptr<Impl> impl_;
};

/// The origin ("scheme://host[:port]") of an absolute URL, or "" when it has none.
std::string origin_of(const std::string& url);

}  // namespace shell::gtk
