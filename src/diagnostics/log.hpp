// The diagnostics log: plain lines appended to a few fixed files in the
// application's log folder. Lines carry no time stamp; files never rotate.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "shell/result.hpp"

namespace diagnostics {

/// The file the open-file queue and the page's open-queue drain write to.
inline constexpr const char* kOpenQueueLog = "open-queue.log";
/// The file the page's map-view lines go to.
inline constexpr const char* kBootLog = "boot.log";

/// The log folder: $XDG_STATE_HOME/opalwright/logs (by default under
/// ~/.local/state); when that cannot be resolved, the application's data
/// folder joined with "logs"; when neither resolves, the error text of the
/// data-folder lookup.
shell::Result<std::filesystem::path> log_directory();

/// The file name of a log kind from the fixed table ("boot" -> boot.log,
/// "open-queue" -> open-queue.log), or nothing for any other text. The kind
/// is never used as part of a path.
std::optional<std::string> log_file_for_kind(std::string_view kind);

/// Appends `line` and a line feed to folder/file_name, creating the folder
/// (with its missing ancestors) and the file when missing. The line and its
/// line feed go out in one write on a descriptor opened for appending, so
/// lines of concurrent writers never interleave. Fails with the system's
/// error text, or "Could not open <path>: <error>" when the file cannot be
/// opened.
shell::Status append_line(const std::filesystem::path& folder, std::string_view file_name, std::string_view line);

/// The command `opalwright_append_log`: resolves the log folder, maps the
/// kind (any other kind fails with "Unknown log kind: " and the kind,
/// writing nothing) and appends the line.
shell::Status append_log(std::string_view kind, std::string_view line);

}  // namespace diagnostics
