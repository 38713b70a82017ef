// The life cycle on a real window: closing the main window (with no page
// that could save first) ends the program without destroying the window
// before the loop ends, and a second activation (a new launch) leaves the
// shown window as it is.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "lib/interface_scale.hpp"
#include "lib/life_cycle.hpp"
#include "shell/gtk/gtk_app.hpp"

namespace {

namespace fs = std::filesystem;

const char* kLoaded = R"JS(
window.addEventListener("DOMContentLoaded", () => window.__opalWrightHost.invoke("loaded", {}));
)JS";

GtkWindow* main_toplevel() {
  GtkWindow* found = nullptr;
  GList* tops = gtk_window_list_toplevels();
  for (GList* t = tops; t != nullptr; t = t->next) {
    if (GTK_IS_APPLICATION_WINDOW(t->data)) found = GTK_WINDOW(t->data);
  }
  g_list_free(tops);
  return found;
}

/// Delivers the window manager's close request to the window at once.
void send_delete(GtkWindow* window) {
  GdkEvent* event = gdk_event_new(GDK_DELETE);
  event->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(window))));
  event->any.send_event = TRUE;
  gtk_main_do_event(event);
  gdk_event_free(event);
}

TEST(LifeCycleWindow, CloseQuits) {
  const fs::path home = fs::temp_directory_path() / ("opalwright-life-functional-" + std::to_string(::getpid()));
  fs::create_directories(home);
  ::setenv("HOME", home.c_str(), 1);
  for (const char* v : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) ::unsetenv(v);
  ::setenv("NO_AT_BRIDGE", "1", 1);

  std::vector<std::string> steps;  // what the window looked like after each step
  shell::gtk::Options options;
  options.app_id = "org.opalwright.LifeCycleFunctionalTest";
  options.single_instance = false;
  options.permissions.sets["test"] = {"loaded"};
  options.permissions.windows["main"] = {"test"};
  options.invoke = [&steps](const shell::InvokeRequest& r, shell::App& app, const shell::InvokeReply& reply) {
    if (r.command != "loaded") return false;
    reply(shell::Json(nullptr));
    auto describe = [&app] {
      shell::Window* w = app.window("main");
      GtkWindow* gw = main_toplevel();
      return std::string(w == nullptr ? "gone" : w->visible() ? "shown" : "hidden") +
             (gw == nullptr ? " no-widget" : "");
    };
    steps.push_back(describe());
    g_application_activate(g_application_get_default());  // as a second launch does
    steps.push_back(describe());
    send_delete(main_toplevel());  // as the close button does: the run loop ends with 0
    steps.push_back(describe());
    return true;
  };
  options.setup = [&home](shell::App& app) -> shell::Status {
    if (auto s = interface_scale::setup_interface_scale(app, 100, home / "interface-scale.json"); !s) return s;
    shell::WindowConfig w;
    w.label = "main";
    w.url = "index.html";
    w.title = "Opalwright";
    w.init_scripts.push_back(kLoaded);
    auto created = app.create_window(w);
    if (!created) return std::move(created).take_error();
    return shell::ok_status();
  };
  shell::gtk::GtkApp app(std::move(options));
  auto built = app.build({});
  ASSERT_TRUE(built.ok()) << built.error();
  g_timeout_add_seconds(60, [](gpointer a) -> gboolean {
    static_cast<shell::App*>(a)->exit(3);
    return G_SOURCE_REMOVE;
  }, static_cast<shell::App*>(&app));
  const int code = app.run(life_cycle::handle_run_event);
  fs::remove_all(home);
  EXPECT_EQ(code, 0) << "the close ended the program (3: it kept running)";
  EXPECT_EQ(steps, (std::vector<std::string>{"shown", "shown", "shown"}));
}

}  // namespace
