// The user's folders, from the environment (XDG base directories and the
// user-dirs file). Read anew on every call, so tests may change HOME.
#pragma once

#include <filesystem>
#include <optional>

#include "shell/result.hpp"

namespace shell::folders {

/// The user's home folder (HOME), or nothing when unset or empty.
std::optional<std::filesystem::path> home();
/// $XDG_CONFIG_HOME/opalwright (default ~/.config/opalwright).
Result<std::filesystem::path> app_config();
/// $XDG_DATA_HOME/opalwright (default ~/.local/share/opalwright).
Result<std::filesystem::path> app_data();
/// $XDG_CACHE_HOME/opalwright (default ~/.cache/opalwright).
Result<std::filesystem::path> app_cache();
/// $XDG_STATE_HOME/opalwright/logs (default ~/.local/state/opalwright/logs).
Result<std::filesystem::path> app_logs();
/// The XDG Documents folder (XDG_DOCUMENTS_DIR of user-dirs.dirs, default ~/Documents).
Result<std::filesystem::path> documents();
/// The XDG Download folder (XDG_DOWNLOAD_DIR of user-dirs.dirs, default ~/Downloads).
Result<std::filesystem::path> downloads();

}  // namespace shell::folders
