// The native menu bar on a real window: the whole bar is built from the
// product's own menu set-up, a check mark set from code raises no menu
// event, a chosen item reports its native id, and keys reach the page
// before the menu's accelerators.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app_core/gtk/updates.hpp"
#include "app_core/interface_scale.hpp"
#include "app_core/view_menus.hpp"
#include "shell/gtk/gtk_app.hpp"

namespace {

namespace fs = std::filesystem;

// The page takes Ctrl+= itself while `window.__take` is true, and reports
// every Ctrl+= it sees; it never lets the page's own handlers see it.
const char* kKeyProbe = R"JS(
window.__take = true;
window.addEventListener("keydown", (e) => {
  if (!(e.ctrlKey && e.key === "=")) return;
  e.stopImmediatePropagation();
  if (window.__take) e.preventDefault();
  window.__opalWrightHost.invoke("seen", { taken: window.__take });
  window.__take = false;
}, true);
window.addEventListener("DOMContentLoaded", () => window.__opalWrightHost.invoke("loaded", {}));
)JS";

/// Every menu item below `shell`, depth first.
void collect_items(GtkWidget* shell, std::vector<GtkWidget*>& out) {
  GList* children = gtk_container_get_children(GTK_CONTAINER(shell));
  for (GList* c = children; c != nullptr; c = c->next) {
    auto* item = GTK_WIDGET(c->data);
    out.push_back(item);
    if (GTK_IS_MENU_ITEM(item)) {
      if (GtkWidget* sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(item))) collect_items(sub, out);
    }
  }
  g_list_free(children);
}

GtkWidget* find_bar(GtkWidget* widget) {
  if (GTK_IS_MENU_BAR(widget)) return widget;
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  GtkWidget* found = nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  for (GList* c = children; c != nullptr && found == nullptr; c = c->next) found = find_bar(GTK_WIDGET(c->data));
  g_list_free(children);
  return found;
}

GtkWidget* item_labelled(GtkWidget* bar, const std::string& label) {
  std::vector<GtkWidget*> items;
  collect_items(bar, items);
  for (GtkWidget* w : items) {
    if (GTK_IS_MENU_ITEM(w) && gtk_menu_item_get_label(GTK_MENU_ITEM(w)) != nullptr &&
        label == gtk_menu_item_get_label(GTK_MENU_ITEM(w))) {
      return w;
    }
  }
  return nullptr;
}

GtkWindow* main_toplevel() {
  GtkWindow* found = nullptr;
  GList* tops = gtk_window_list_toplevels();
  for (GList* t = tops; t != nullptr; t = t->next) {
    if (GTK_IS_APPLICATION_WINDOW(t->data)) found = GTK_WINDOW(t->data);
  }
  g_list_free(tops);
  return found;
}

/// Sends Ctrl+= to the window as the X server would.
void press_ctrl_equal(GtkWindow* window) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  GdkKeymapKey* keys = nullptr;
  gint n = 0;
  gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), GDK_KEY_equal, &keys, &n);
  GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
  event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(window))));
  event->key.send_event = TRUE;
  event->key.time = GDK_CURRENT_TIME;
  event->key.state = GDK_CONTROL_MASK;
  event->key.keyval = GDK_KEY_equal;
  event->key.hardware_keycode = n > 0 ? static_cast<guint16>(keys[0].keycode) : 0;
  event->key.group = n > 0 ? static_cast<guint8>(keys[0].group) : 0;
  g_free(keys);
  gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
  gtk_main_do_event(event);
  gdk_event_free(event);
}

struct MenuRun {
  std::vector<std::string> menu_events;
  int bar_children = -1;
  std::vector<std::string> page_seen;
  std::vector<std::string> dialogs;  // texts of the message dialogs shown
  std::string about;                 // the About box's name and version  // "taken"/"passed" for each Ctrl+= the page saw
  std::string failure;
  int code = -1;
};

MenuRun run_menu_app() {
  MenuRun run;
  shell::gtk::Options options;
  options.app_id = "org.opalwright.MenuFunctionalTest";
  options.single_instance = false;
  options.permissions.sets["test"] = {"seen", "loaded"};
  options.permissions.windows["main"] = {"test"};
  options.invoke = [&run](const shell::InvokeRequest& r, shell::App& app, const shell::InvokeReply& reply) {
    if (r.command == "loaded") {
      reply(shell::Json(nullptr));
      // The page is there: look at the bar, then press the key twice.
      GtkWindow* window = main_toplevel();
      GtkWidget* bar = window != nullptr ? find_bar(GTK_WIDGET(window)) : nullptr;
      if (bar == nullptr) {
        run.failure = "no menu bar in the window";
        app.exit(4);
        return true;
      }
      GList* top = gtk_container_get_children(GTK_CONTAINER(bar));
      run.bar_children = static_cast<int>(g_list_length(top));
      g_list_free(top);

      // A mark set from code raises nothing; the user's choice does.
      auto* contrast = app.state().find<view_menus::ContrastMenu>();
      (void)app.menus().set_checked(contrast->soft, true);
      (void)app.menus().set_checked(contrast->crisp, false);
      (void)app.menus().set_checked(contrast->crisp, true);
      if (!run.menu_events.empty()) run.failure = "setting a mark fired the handler";
      GtkWidget* soft = item_labelled(bar, "Soft");
      if (soft == nullptr) {
        run.failure = "no Soft item";
      } else {
        gtk_menu_item_activate(GTK_MENU_ITEM(soft));
      }
      // The update check tells where updates come from, in a dialog of its own.
      lqupd_check();
      press_ctrl_equal(window);  // the page takes this one
      press_ctrl_equal(window);  // and leaves this one to the menu
      return true;
    }
    if (r.command == "seen") {
      run.page_seen.push_back(r.args.value("taken", false) ? "taken" : "passed");
      reply(shell::Json(nullptr));
      return true;
    }
    return false;
  };
  options.setup = [](shell::App& app) -> shell::Status {
    const fs::path scale = fs::path(std::getenv("HOME")) / "interface-scale.json";
    if (auto s = interface_scale::setup_interface_scale(app, 100, scale); !s) return s;
    shell::WindowConfig w;
    w.label = "main";
    w.url = "index.html";
    w.title = "Opalwright";
    w.width = 900;
    w.height = 600;
    w.init_scripts.push_back(kKeyProbe);
    auto created = app.create_window(w);
    if (!created) return std::move(created).take_error();
    return shell::ok_status();
  };
  shell::gtk::GtkApp app(std::move(options));
  auto built = app.build({});
  EXPECT_TRUE(built.ok()) << (built.ok() ? "" : built.error());
  if (!built) return run;
  // The real handler is replaced by one that records and ends the run once
  // the accelerator has come through.
  app.menus().set_handler([&run](shell::App& a, const std::string& id) {
    run.menu_events.push_back(id);
    if (id != "map-scale-larger") return;
    // The standard items do their own work and raise no menu event (they
    // take the focus from the page, so they come after the keys).
    GtkWidget* bar = find_bar(GTK_WIDGET(main_toplevel()));
    for (const char* label : {"Select All", "Copy", "Cut", "Paste", "Maximize", "Maximize", "Fullscreen",
                              "Fullscreen", "Bring All to Front", "About Opalwright"}) {
      GtkWidget* item = item_labelled(bar, label);
      if (item == nullptr) {
        run.failure = std::string("no standard item ") + label;
      } else {
        gtk_menu_item_activate(GTK_MENU_ITEM(item));
      }
    }
    GList* tops = gtk_window_list_toplevels();
    for (GList* t = tops; t != nullptr; t = t->next) {
      if (GTK_IS_ABOUT_DIALOG(t->data)) {
        run.about = gtk_about_dialog_get_program_name(GTK_ABOUT_DIALOG(t->data));
        run.about += std::string(" ") + gtk_about_dialog_get_version(GTK_ABOUT_DIALOG(t->data));
      }
      if (!GTK_IS_MESSAGE_DIALOG(t->data)) continue;
      gchar* text = nullptr;
      g_object_get(t->data, "text", &text, nullptr);
      run.dialogs.push_back(text != nullptr ? text : "");
      g_free(text);
    }
    g_list_free(tops);
    a.exit(0);
  });
  g_timeout_add_seconds(60, [](gpointer a) -> gboolean {
    static_cast<shell::App*>(a)->exit(3);  // nothing came through in time
    return G_SOURCE_REMOVE;
  }, static_cast<shell::App*>(&app));
  run.code = app.run([](shell::App&, shell::RunEvent&) {});
  return run;
}

TEST(MenuBar, RealBarMarksFromCodeAndPageFirstKeys) {
  const fs::path home = fs::temp_directory_path() / ("opalwright-menu-functional-" + std::to_string(::getpid()));
  fs::create_directories(home);
  ::setenv("HOME", home.c_str(), 1);
  for (const char* v : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) ::unsetenv(v);
  ::setenv("NO_AT_BRIDGE", "1", 1);

  const MenuRun run = run_menu_app();
  fs::remove_all(home);
  EXPECT_EQ(run.failure, "");
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.bar_children, 8);
  EXPECT_EQ(run.menu_events, (std::vector<std::string>{"contrast-soft", "map-scale-larger"}))
      << "only the user's choice and the key the page left reach the handler";
  EXPECT_EQ(run.dialogs, std::vector<std::string>{"Opalwright is updated by your system's package manager"});
  EXPECT_EQ(run.about, std::string("Opalwright ") + OPALWRIGHT_VERSION);
  EXPECT_EQ(run.page_seen, (std::vector<std::string>{"taken", "passed"})) << "the page sees every key first";
}

}  // namespace
