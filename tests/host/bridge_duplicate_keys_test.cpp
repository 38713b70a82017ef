/*
 * Checks how a repeated JSON key inside a message's arguments is found and then refused. The first
 * test runs shell::parse_message alone; the second hands its result on to shell::route_invoke,
 * carrying the duplicate-key finding over by hand, and checks that the menu state stays untouched.
 */
#include <gtest/gtest.h>

#include "menu_fixture.hpp"

namespace {

using shell::Json;

TEST(BridgeMessage, RepeatedKeysInsideTheArgumentsAreFound) {
  struct Case {
    std::string text;
    std::string argument;  // "" when none is reported
    std::string key;
  };
  // The argument is the top-level name under args, however deep the repeat lies, so an id repeated
  // in an object within an array is reported for snapshot. A repeat beside args, or the same key
  // in two sibling objects, is not reported.
  const std::vector<Case> cases = {
      {R"({"command":"x","args":{"a":1}})", "", ""},
      {R"({"command":"x","args":{"a":1,"a":2}})", "a", "a"},
      {R"({"command":"x","args":{"snapshot":{"enabled":[],"enabled":[]}}})", "snapshot", "enabled"},
      {R"({"command":"x","args":{"snapshot":[[],[],[{"id":"a","id":"b"}],[],""]}})", "snapshot", "id"},
      {R"({"command":"x","command":"y","args":{}})", "", ""},
      {R"({"command":"x","args":{"a":{"k":1},"b":{"k":2}}})", "", ""},
  };
  for (const auto& c : cases) {
    auto parsed = shell::parse_message(c.text);
    ASSERT_TRUE(parsed.value.is_object()) << c.text;
    if (c.argument.empty()) {
      EXPECT_FALSE(parsed.duplicate_key.has_value()) << c.text;
    } else {
      ASSERT_TRUE(parsed.duplicate_key.has_value()) << c.text;
      EXPECT_EQ(parsed.duplicate_key->argument, c.argument) << c.text;
      EXPECT_EQ(parsed.duplicate_key->key, c.key) << c.text;
    }
  }
  EXPECT_TRUE(shell::parse_message("{nope").value.is_discarded());
}

TEST(BridgeMessage, ASnapshotWithARepeatedFieldIsRefusedAndNothingApplied) {
  testing_support::MenuFixture f;
  auto parsed = shell::parse_message(
      R"({"command":"sync_app_menu","args":{"snapshot":{"enabled":["undo"],"enabled":["redo"],"checked":[],"recent":[],"tabs":[],"activeId":""}}})");
  shell::InvokeRequest request{"sync_app_menu", parsed.value["args"], false, "main", parsed.duplicate_key};
  std::string error;
  shell::route_invoke(request, *f.app, bridge::permission_table(), bridge::handle_invoke,
                      [&](shell::Result<Json> r) { error = r.ok() ? "" : r.error(); });
  EXPECT_EQ(error, "invalid args `snapshot` for command `sync_app_menu`: duplicate field `enabled`");
  // Neither of the two values wins: undo and redo both stay disabled.
  EXPECT_FALSE(f.entry("menu-undo").enabled);
  EXPECT_FALSE(f.entry("menu-redo").enabled);
  EXPECT_FALSE(f.state().ready.load());
}

}  // namespace
