// The GTK folder chooser behind `library_pick_folder`.
#include <gtk/gtk.h>

#include "library/desktop.hpp"
#include "library/gtk/folder_chooser.hpp"

namespace library::gtk {

shell::Result<std::optional<std::string>> pick_folder(const std::string& prompt) {
  // GTK cannot show a dialog without a display, so this case is reported as an error before a
  // chooser is created.
  if (gdk_display_get_default() == nullptr) return shell::fail("No display for the folder chooser");
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(prompt.c_str(), nullptr,
                                                              GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Choose", "_Cancel");
  gtk_file_chooser_set_create_folders(GTK_FILE_CHOOSER(chooser), TRUE);
  // Runs a nested main loop, so other GTK events are still handled while this call waits.
  const gint response = gtk_native_dialog_run(GTK_NATIVE_DIALOG(chooser));
  std::optional<std::string> chosen;
  if (response == GTK_RESPONSE_ACCEPT) {
    // An accepted choice without a local path gives null, and the caller then sees the same empty
    // result as for a cancel.
    if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser))) {
      chosen = std::string(name);
      g_free(name);
    }
  }
  g_object_unref(chooser);
  return chosen;
}

Desktop desktop() {
  Desktop d;
  d.pick_folder = pick_folder;
  d.open_uri = open_uri_with_gio;
  return d;
}

}  // namespace library::gtk
