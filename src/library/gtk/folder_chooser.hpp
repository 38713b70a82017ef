// The GTK forms of the library's desktop services.
#pragma once

#include <optional>
#include <string>

#include "library/desktop.hpp"

namespace library::gtk {

/// Runs a GtkFileChooserNative for a folder until the user answers.
shell::Result<std::optional<std::string>> pick_folder(const std::string& prompt);

/// The folder chooser and `gio open` for revealing.
Desktop desktop();

}  // namespace library::gtk
