/*
 * Sends page commands through shell::route_invoke and checks what comes back, from the permission
 * check through argument decoding to the implementation. Several tests use call() on a FakeApp
 * whose echo_app() router returns the arguments as decoded, so the answer shows what an
 * implementation would receive. Tests of missing or failing implementations manage a router of
 * their own instead. The last two tests cover shell::Locked and shell::StateRegistry alone.
 */
#include "app_core/command_bridge.hpp"

#include <gtest/gtest.h>

#include "fake_app.hpp"

namespace {

using bridge::Json;
using testing_support::FakeApp;

struct Outcome {
  bool known = false;
  // Stays false when the reply callback never ran, which ok alone could not tell from a refusal.
  bool answered = false;
  bool ok = false;
  Json value;
  std::string error;
};

/// Sends one request through the permission check and the dispatcher.
Outcome call(FakeApp& app, const std::string& command, Json args, bool bytes = false,
             const std::string& window = "main") {
  shell::InvokeRequest request{command, std::move(args), bytes, window};
  Outcome out;
  // The callback writes to a local by reference, so the reply has to come before route_invoke
  // returns; nothing here waits for a later one.
  shell::route_invoke(request, app, bridge::permission_table(), bridge::handle_invoke,
                      [&](shell::Result<Json> r) {
                        out.answered = true;
                        out.ok = r.ok();
                        if (r) out.value = *r; else out.error = r.error();
                      });
  return out;
}

/// An app whose router echoes the decoded arguments of every command.
std::unique_ptr<FakeApp> echo_app() {
  auto app = std::make_unique<FakeApp>();
  auto router = std::make_shared<bridge::CommandRouter>();
  for (const auto& def : bridge::command_table()) {
    // Copied into the handler, which then needs nothing from the loop variable when it runs later.
    std::vector<bridge::ArgDef> args = def.args;
    router->add(def.name, [args](const bridge::Args& a, bridge::CommandContext&) -> bridge::Result<Json> {
      Json out = Json::object();
      for (const auto& s : args) {
        // Keys that has() denies are left out, so an optional argument sent as null is missing
        // from the echo instead of showing up as null.
        if (a.has(s.key)) out[s.key] = a.value(s.key);
      }
      return out;
    });
  }
  app->state().manage(router);
  return app;
}

TEST(CommandBridge, EveryCommandHasItsPermissionSet) {
  const std::map<std::string, std::string> expected = {
      {"library_save", "allow-library"},          {"library_scan", "allow-library"},
      {"library_status", "allow-library"},        {"library_set_location", "allow-library"},
      {"library_pick_folder", "allow-library"},   {"library_reveal", "allow-library"},
      {"library_migrate", "allow-library"},       {"read_open_file", "allow-library"},
      {"open_files_queue_list", "allow-library"}, {"open_files_queue_ack", "allow-library"},
      {"opalwright_append_log", "allow-library"}, {"sync_app_menu", "allow-app-menu"},
      {"finish_app_action", "allow-app-menu"},    {"menu_accelerators", "allow-window-chrome"},
      {"native_traffic_lights", "allow-window-chrome"}, {"sync_contrast", "allow-contrast-menu"},
      {"sync_map_scale", "allow-interface-scale"}, {"interface_scale", "allow-interface-scale"},
      {"set_interface_scale", "allow-interface-scale"}, {"selftest_status", "allow-selftest-status"},
  };
  // The map holds 20 names and check_for_updates is the one beyond it. A command added to the
  // table fails here until this number and the map are extended.
  ASSERT_EQ(bridge::command_table().size(), 21u);
  for (const auto& def : bridge::command_table()) {
    if (std::string(def.name) == "check_for_updates") {
      // a set of its own
      for (const auto& [name, set] : expected) EXPECT_NE(set, def.permission_set);
      continue;
    }
    ASSERT_TRUE(expected.count(def.name)) << def.name;
    EXPECT_EQ(expected.at(def.name), def.permission_set) << def.name;
  }
}

TEST(CommandBridge, UnknownAndMiscasedNamesAreRefusedByTheAcl) {
  auto app = echo_app();
  // Names are compared exactly: a change of case or one trailing space makes a different, unknown
  // name, and the refusal quotes it as sent.
  for (const char* name : {"no_such_command", "Library_Save", "LIBRARY_STATUS", "library_save "}) {
    auto out = call(*app, name, Json::object());
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.error, std::string("Command ") + name + " not allowed by ACL");
  }
  // Another window has no permission sets at all.
  auto out = call(*app, "library_status", Json::object(), false, "other");
  EXPECT_EQ(out.error, "Command library_status not allowed by ACL");
}

TEST(CommandBridge, CommandsWithoutAnImplementationAnswerNotFound) {
  FakeApp app;
  // The router is there but empty, so the permission check passes and the lookup is what fails.
  app.state().manage(std::make_shared<bridge::CommandRouter>());
  auto out = call(app, "library_status", Json::object());
  EXPECT_TRUE(out.answered);
  EXPECT_EQ(out.error, "Command library_status not found");
  // Arguments are still checked first.
  out = call(app, "read_open_file", Json::object());
  EXPECT_EQ(out.error,
            "invalid args `path` for command `read_open_file`: command read_open_file missing required key path");
}

// Walks the whole command table, so a new required argument is covered without an entry here. With
// just one required key left out, the error must name that key whatever order the arguments are
// decoded in.
TEST(CommandBridge, MissingRequiredKeysNameTheKeyAndCommand) {
  auto app = echo_app();
  for (const auto& def : bridge::command_table()) {
    for (const auto& arg : def.args) {
      if (arg.optional) continue;
      // Every other required argument present with a valid value, this one missing.
      Json args = Json::object();
      for (const auto& other : def.args) {
        if (other.optional || std::string(other.key) == arg.key) continue;
        // Each value has to pass decoding for its type, or the error could name this key instead
        // of the missing one. A new ArgType needs a case here, because without one its key would
        // stay absent.
        switch (other.type) {
          case bridge::ArgType::Text: args[other.key] = "x"; break;
          case bridge::ArgType::Flag: args[other.key] = true; break;
          case bridge::ArgType::Percent: args[other.key] = 100; break;
          case bridge::ArgType::IdList: args[other.key] = Json::array({1}); break;
          case bridge::ArgType::TextList: args[other.key] = Json::array({"a"}); break;
          case bridge::ArgType::Value: args[other.key] = Json::object(); break;
        }
      }
      auto out = call(*app, def.name, args);
      const std::string want = std::string("invalid args `") + arg.key + "` for command `" + def.name +
                               "`: command " + def.name + " missing required key " + arg.key;
      EXPECT_EQ(out.error, want);
    }
  }
}

TEST(CommandBridge, DecodesArgumentsByType) {
  auto app = echo_app();
  struct Case {
    const char* command;
    Json args;
    const char* bad_key;  // nullptr: accepted
    Json echoed;
  };
  // Null counts as absent for dirtyIds, commit, customPath and detail but is refused for forced.
  // Unknown keys such as extra are dropped without an error. Percent takes whole numbers from 0 to
  // 65535, so 65536, -1, 1.5 and the text "100" are refused. One wrong element refuses a whole
  // list: dirtyIds with "a" and 1 fails, as does an ids list holding -1.
  const std::vector<Case> cases = {
      {"library_save", {{"store", "{}"}}, nullptr, {{"store", "{}"}}},
      {"library_save", {{"store", "{}"}, {"dirtyIds", nullptr}, {"deletedIds", {"a"}}}, nullptr,
       {{"store", "{}"}, {"deletedIds", {"a"}}}},
      {"library_save", {{"store", 5}}, "store", {}},
      {"library_save", {{"store", "{}"}, {"dirtyIds", {"a", 1}}}, "dirtyIds", {}},
      {"library_scan", Json::object(), nullptr, Json::object()},
      {"library_scan", {{"commit", nullptr}}, nullptr, Json::object()},
      {"library_scan", {{"commit", true}}, nullptr, {{"commit", true}}},
      {"library_scan", {{"commit", "yes"}}, "commit", {}},
      {"library_set_location", {{"kind", "local"}, {"customPath", nullptr}}, nullptr, {{"kind", "local"}}},
      {"library_set_location", {{"kind", "custom"}, {"customPath", "/tmp/x"}, {"extra", 1}}, nullptr,
       {{"kind", "custom"}, {"customPath", "/tmp/x"}}},
      {"set_interface_scale", {{"percent", 120}}, nullptr, {{"percent", 120}}},
      {"set_interface_scale", {{"percent", 0}}, nullptr, {{"percent", 0}}},
      {"set_interface_scale", {{"percent", 65535}}, nullptr, {{"percent", 65535}}},
      {"set_interface_scale", {{"percent", 65536}}, "percent", {}},
      {"set_interface_scale", {{"percent", -1}}, "percent", {}},
      {"set_interface_scale", {{"percent", 1.5}}, "percent", {}},
      {"set_interface_scale", {{"percent", "100"}}, "percent", {}},
      {"sync_map_scale", {{"percent", 100}, {"enabled", true}, {"pending", 3}}, nullptr,
       {{"percent", 100}, {"enabled", true}}},
      {"open_files_queue_ack", {{"ids", Json::array()}}, nullptr, {{"ids", Json::array()}}},
      {"open_files_queue_ack", {{"ids", {1, 2}}}, nullptr, {{"ids", {1, 2}}}},
      {"open_files_queue_ack", {{"ids", {-1}}}, "ids", {}},
      {"open_files_queue_ack", {{"ids", {1.5}}}, "ids", {}},
      {"open_files_queue_ack", {{"ids", 3}}, "ids", {}},
      {"sync_contrast", {{"choice", "soft"}, {"forced", false}}, nullptr, {{"choice", "soft"}, {"forced", false}}},
      {"sync_contrast", {{"choice", "soft"}, {"forced", nullptr}}, "forced", {}},
      {"sync_app_menu", {{"snapshot", Json::array({1, 2})}}, nullptr, {{"snapshot", {1, 2}}}},
      {"selftest_status", {{"title", "t"}, {"detail", nullptr}}, nullptr, {{"title", "t"}}},
      {"library_migrate", Json::object(), nullptr, Json::object()},
  };
  for (const auto& c : cases) {
    auto out = call(*app, c.command, c.args);
    ASSERT_TRUE(out.answered) << c.command;
    if (c.bad_key == nullptr) {
      EXPECT_TRUE(out.ok) << c.command << " " << c.args.dump() << ": " << out.error;
      EXPECT_EQ(out.value, c.echoed) << c.command << " " << c.args.dump();
    } else {
      const std::string prefix =
          std::string("invalid args `") + c.bad_key + "` for command `" + c.command + "`: ";
      // rfind with position 0 matches only at the start, so this tests for a prefix. The wording
      // of the reason after it is left open, but the size check demands that there is one.
      EXPECT_EQ(out.error.rfind(prefix, 0), 0u) << c.command << " " << c.args.dump() << ": " << out.error;
      EXPECT_GT(out.error.size(), prefix.size());
    }
  }
}

TEST(CommandBridge, BytesPayloadIsRefusedWithItsOwnText) {
  auto app = echo_app();
  auto out = call(*app, "read_open_file", Json::object(), true);
  EXPECT_EQ(out.error,
            "invalid args `path` for command `read_open_file`: command read_open_file expected a value for key path "
            "but the IPC call used a bytes payload");
  // A command without arguments does not look at the payload.
  out = call(*app, "library_status", Json::object(), true);
  EXPECT_TRUE(out.ok);
}

// A failure returned by an implementation and an exception thrown by it both end as an error reply
// with their text unchanged. The throw must not escape route_invoke, or the page would get no
// answer.
TEST(CommandBridge, ImplementationErrorsAndExceptionsReachThePage) {
  FakeApp app;
  auto router = std::make_shared<bridge::CommandRouter>();
  router->add("library_status", [](const bridge::Args&, bridge::CommandContext&) -> bridge::Result<Json> {
    return shell::fail("No such file or directory (os error 2)");
  });
  router->add("library_reveal", [](const bridge::Args&, bridge::CommandContext&) -> bridge::Result<Json> {
    throw std::runtime_error("boom");
  });
  // add reports a refusal by returning false, and the two handlers added before it still work
  // afterwards.
  EXPECT_FALSE(router->add("not_a_command", nullptr));
  app.state().manage(router);
  EXPECT_EQ(call(app, "library_status", Json::object()).error, "No such file or directory (os error 2)");
  auto out = call(app, "library_reveal", Json::object());
  EXPECT_TRUE(out.answered);
  EXPECT_EQ(out.error, "boom");
}

// The exception passes through with() to its caller and leaves the lock marked as poisoned. The
// next with() returns an error instead of running on the value, so the half-finished 99 is not
// handed out.
TEST(LockedState, APanicWhileHoldingPoisonsTheLock) {
  shell::Locked<int> value(1);
  EXPECT_EQ(*value.with([](int& v) { return ++v; }), 2);
  EXPECT_THROW(value.with([](int& v) {
    v = 99;
    throw std::runtime_error("half done");
  }), std::runtime_error);
  auto after = value.with([](int& v) { return v; });
  ASSERT_FALSE(after.ok());
  EXPECT_EQ(after.error(), "poisoned lock: another task failed inside");
  EXPECT_TRUE(value.poisoned());
}

TEST(StateRegistry, LooksUpByTypeAndKeepsTheFirst) {
  shell::StateRegistry registry;
  EXPECT_EQ(registry.find<int>(), nullptr);
  EXPECT_TRUE(registry.manage(std::make_shared<int>(7)));
  // A second object of the same type is turned down and the first stays, so 7 is found and not 8.
  // Lookup goes by type: with only an int managed, double finds nothing.
  EXPECT_FALSE(registry.manage(std::make_shared<int>(8)));
  ASSERT_NE(registry.find<int>(), nullptr);
  EXPECT_EQ(*registry.find<int>(), 7);
  EXPECT_EQ(registry.find<double>(), nullptr);
}

}  // namespace
