/*
 * Splits an accelerator text at its plus signs, then maps each part before the last onto a
 * modifier flag.
 */
#include "shell/accelerator.hpp"

#include <vector>

namespace shell {

Result<Accelerator> parse_accelerator(std::string_view text) {
  std::vector<std::string> parts;
  std::string current;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A "+" right after a separator (or at the start) is the key itself, as
    // in "Ctrl++".
    if (text[i] == '+' && !current.empty()) {
      parts.push_back(current);
      current.clear();
    } else {
      current += text[i];
    }
  }
  // "Ctrl+" ends here because its plus emptied current; "Ctrl++" passes, its second plus having
  // become the key.
  if (current.empty()) return fail("Accelerator without a key: " + std::string(text));
  Accelerator out;
  out.key = current;
  // Names match with case, so "ctrl+N" is refused; a repeated modifier merely sets its flag again.
  for (const auto& m : parts) {
    if (m == "CmdOrCtrl" || m == "Ctrl" || m == "Control" || m == "CommandOrControl") {
      out.ctrl = true;
    } else if (m == "Shift") {
      out.shift = true;
    } else if (m == "Alt" || m == "Option") {
      out.alt = true;
    } else if (m == "Super") {
      out.super = true;
    } else {
      return fail("Unknown accelerator modifier: " + m);
    }
  }
  return out;
}

}  // namespace shell
