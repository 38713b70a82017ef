// Accelerator texts of the menu bar ("CmdOrCtrl+Shift+Z") read into their
// modifiers and key, apart from any toolkit.
#pragma once

#include <string>
#include <string_view>

#include "shell/result.hpp"

namespace shell {

/// One key with its modifiers. `key` is the text after the last "+": one
/// character ("N", "1", "=", "-") or a key name ("Tab", "Backslash").
struct Accelerator {
  std::string key;
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
  bool super = false;
};

/// Reads modifier names and one key joined with "+". "CmdOrCtrl" and "Ctrl"
/// both mean the Control key here; "Alt" (or "Option"), "Shift" and "Super"
/// their keys. Fails with "Unknown accelerator modifier: NAME" or
/// "Accelerator without a key: TEXT".
Result<Accelerator> parse_accelerator(std::string_view text);

}  // namespace shell
