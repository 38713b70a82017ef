// The two desktop services the library commands use: the folder chooser and
// showing a folder in the file manager. Both are replaceable, so tests never
// open a dialog or start a program.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "shell/result.hpp"

namespace library {

/// The desktop services, registered as state. A missing hook counts as a
/// service the desktop does not offer.
struct Desktop {
  /// Shows a folder chooser and waits: the chosen path as the chooser gave
  /// it, nothing when the user cancelled, or an error when no chooser could
  /// be shown.
  std::function<shell::Result<std::optional<std::string>>(const std::string& prompt)> pick_folder;
  /// Opens a file:// URI in the desktop's file manager and waits for the
  /// launcher: true when it succeeded, false when it ended unsuccessfully,
  /// an error when it could not be started.
  std::function<shell::Result<bool>(const std::string& uri)> open_uri;
};

inline constexpr const char* kPickPrompt = "Choose an Opalwright library folder";

/// Opens `uri` with `gio open`, started with an argument list (no shell).
shell::Result<bool> open_uri_with_gio(const std::string& uri);

/// What the user is told when no program could show `folder` (as the user
/// reads its path, "~" for the home folder).
std::string no_file_manager_text(const std::string& folder);

/// The file:// URI of a folder.
std::string folder_uri(const std::filesystem::path& folder);

/// A chooser's answer as the page gets it: white space trimmed at both
/// ends, trailing "/" removed; nothing when that leaves no text.
std::optional<std::string> clean_picked_path(const std::string& raw);

}  // namespace library
