/*
 * Answers the program's update calls with a dialog that points to the package manager; nothing is
 * downloaded or looked up. Both C functions pass a captureless callback to on_main, which runs it
 * on the default main context, so GTK is used from the thread that runs that loop. There the
 * callbacks reach the one shared manager.
 */
#include "app_core/gtk/updates.hpp"

#include <gtk/gtk.h>

namespace {

constexpr const char* kPrimary = "Opalwright is updated by your system's package manager";
constexpr const char* kSecondary =
    "New versions arrive with your distribution's software updates, for example through the Software "
    "application or \"sudo apt upgrade\".";

/// The one update manager of the process, created on first use.
class UpdateManager {
 public:
  static UpdateManager& shared() {
    static UpdateManager* instance = new UpdateManager();  // kept for the life of the process
    return *instance;
  }

  /// Tells the user where updates come from, over the program's window when
  /// one is shown.
  void check_for_updates() {
    GtkWindow* parent = nullptr;
    if (GApplication* app = g_application_get_default(); app != nullptr && GTK_IS_APPLICATION(app)) {
      parent = gtk_application_get_active_window(GTK_APPLICATION(app));
      // A hidden window is no use as a parent, so the dialog then stands alone, without the
      // destroy-with-parent flag.
      if (parent != nullptr && !gtk_widget_get_visible(GTK_WIDGET(parent))) parent = nullptr;
    }
    GtkWidget* dialog = gtk_message_dialog_new(parent, parent != nullptr ? GTK_DIALOG_DESTROY_WITH_PARENT
                                                                         : static_cast<GtkDialogFlags>(0),
                                               GTK_MESSAGE_INFO, GTK_BUTTONS_OK, "%s", kPrimary);
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", kSecondary);
    gtk_window_set_title(GTK_WINDOW(dialog), "Check for Updates");
    // Any response, closing the dialog included, destroys it. No nested loop waits for the answer,
    // so the main loop goes on.
    g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
    gtk_widget_show_all(dialog);
  }

 private:
  UpdateManager() = default;
};

// GLib calls fn directly when the caller already owns the default context and queues it otherwise.
// Returning G_SOURCE_REMOVE makes it run once either way.
void on_main(GSourceFunc fn) { g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, fn, nullptr, nullptr); }

}  // namespace

extern "C" void lqupd_start(void) {
  on_main([](gpointer) -> gboolean {
    UpdateManager::shared();
    return G_SOURCE_REMOVE;
  });
}

extern "C" void lqupd_check(void) {
  on_main([](gpointer) -> gboolean {
    UpdateManager::shared().check_for_updates();
    return G_SOURCE_REMOVE;
  });
}
