/*
 * Checks that an accelerator text is split into modifier flags and one key, and that a text with
 * an unknown modifier or no key is refused with a message.
 */
#include "shell/accelerator.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Accelerator, ModifiersAndKeys) {
  struct Case {
    const char* text;
    const char* key;
    bool ctrl, shift, alt, super;
  };
  // CmdOrCtrl sets ctrl and leaves super off. The separator can itself be the key: "Ctrl++" gives
  // ctrl and the key "+".
  const std::vector<Case> cases = {
      {"CmdOrCtrl+Q", "Q", true, false, false, false},
      {"CmdOrCtrl+Shift+Z", "Z", true, true, false, false},
      {"CmdOrCtrl+Alt+=", "=", true, false, true, false},
      {"CmdOrCtrl+-", "-", true, false, false, false},
      {"Ctrl+Super+S", "S", true, false, false, true},
      {"Ctrl+Shift+Tab", "Tab", true, true, false, false},
      {"CmdOrCtrl+Backslash", "Backslash", true, false, false, false},
      {"Ctrl++", "+", true, false, false, false},
      {"F11", "F11", false, false, false, false},
  };
  for (const auto& c : cases) {
    auto a = shell::parse_accelerator(c.text);
    // Stops here on a refused text, because the lines below read the parsed value.
    ASSERT_TRUE(a.ok()) << c.text << ": " << a.error();
    EXPECT_EQ(a->key, c.key) << c.text;
    EXPECT_EQ(a->ctrl, c.ctrl) << c.text;
    EXPECT_EQ(a->shift, c.shift) << c.text;
    EXPECT_EQ(a->alt, c.alt) << c.text;
    EXPECT_EQ(a->super, c.super) << c.text;
  }
  EXPECT_EQ(shell::parse_accelerator("Hyper+K").error(), "Unknown accelerator modifier: Hyper");
  EXPECT_EQ(shell::parse_accelerator("").error(), "Accelerator without a key: ");
}

}  // namespace
