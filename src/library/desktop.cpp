/*
 * Shows a folder through the `gio` program and prepares the texts that go with it: folder_uri
 * builds the argument for open_uri_with_gio, and clean_picked_path tidies a chooser's answer.
 */
#include "library/desktop.hpp"

#include <glib.h>

#include "library/json_text.hpp"
#include "library/naming.hpp"

namespace library {

shell::Result<bool> open_uri_with_gio(const std::string& uri) {
  gchar* argv[] = {const_cast<gchar*>("gio"), const_cast<gchar*>("open"), const_cast<gchar*>(uri.c_str()), nullptr};
  gint status = 0;
  GError* error = nullptr;
  const gboolean started =
      g_spawn_sync(nullptr, argv, nullptr,
                   static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
                   nullptr, nullptr, nullptr, nullptr, &status, &error);
  if (!started) {
    std::string message = error != nullptr ? error->message : "Could not start gio";
    if (error != nullptr) g_error_free(error);
    return shell::fail(message);
  }
  // Reached once gio has run and ended; a non-zero exit or a death by signal gives false, not an
  // error.
  return g_spawn_check_wait_status(status, nullptr) != FALSE;
}

std::string no_file_manager_text(const std::string& folder) {
  return "No program could show the library folder " + folder + ".";
}

std::string folder_uri(const std::filesystem::path& folder) {
  std::filesystem::path absolute = folder.is_absolute() ? folder : std::filesystem::absolute(folder);
  // GLib accepts absolute paths only, hence the step above. It percent-escapes special characters,
  // so a space becomes %20.
  gchar* uri = g_filename_to_uri(absolute.c_str(), nullptr, nullptr);
  if (uri == nullptr) return "file://" + absolute.string();
  std::string out(uri);
  g_free(uri);
  return out;
}

// " /home/a/ " becomes "/home/a", while "/" alone is stripped to nothing and reads as no choice.
std::optional<std::string> clean_picked_path(const std::string& raw) {
  std::string path = trim_white_space(lossy_utf8(raw));
  while (!path.empty() && path.back() == '/') path.pop_back();
  if (path.empty()) return std::nullopt;
  return path;
}

}  // namespace library
