// Where queued paths come from: the program's own command line, and the
// file addresses of an "opened" run event (files forwarded by a later
// launch of the program).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace open_files {

/// The arguments of this process after the first (the program's own path),
/// in order, as the kernel holds them.
std::vector<std::string> process_arguments();

/// The paths among `args` (the arguments after the program's own path):
/// arguments that begin with "-" (options), that are not valid UTF-8, or
/// that name neither an existing regular file nor an existing folder
/// (symbolic links followed) are dropped; the rest keep their order and
/// their exact text. A local file address ("file:///…", as a desktop
/// launcher passes files) stands for the path it names. The arguments that
/// were dropped because they name no file or folder (not options, nor text
/// that is not UTF-8) are added to `not_found` when it is given.
std::vector<std::string> launch_paths_from(const std::vector<std::string>& args,
                                           std::vector<std::string>* not_found = nullptr);

/// The line that tells the user an argument names no file:
/// "opalwright: <argument>: No such file or directory".
std::string not_found_line(const std::string& arg);

/// launch_paths_from(process_arguments()).
std::vector<std::string> launch_open_paths();

/// The local path a file address names, as text: the scheme is "file" (in
/// any case), the host is empty or "localhost", the path is percent-decoded
/// and its dot segments resolved, and its bytes become UTF-8 text with each
/// ill-formed sequence replaced by U+FFFD. Nothing for other addresses, and
/// for a path holding a NUL byte (no file can have that name).
std::optional<std::string> file_url_to_path(std::string_view url);

/// The paths of an "opened" event's addresses, in order; addresses that are
/// not local file addresses are dropped.
std::vector<std::string> paths_of_opened_urls(const std::vector<std::string>& urls);

}  // namespace open_files
