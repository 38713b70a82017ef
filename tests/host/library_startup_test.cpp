/*
 * Starts the program against a fake app and files on disk, then reads the script placed in the
 * first window's configuration. The map and preference files are written before setup_app, because
 * the script is already complete when that call returns. The script is compared as text, so its
 * quoting and the order of its parts matter.
 */
#include <gtest/gtest.h>

#include "lib/startup.hpp"
#include "library_fixture.hpp"

namespace {

using namespace library_testing;

class LibraryStartup : public LibraryTest {};

std::optional<std::string> no_env(const char*) { return std::nullopt; }

TEST_F(LibraryStartup, SetupRegistersTheLibraryAndHandsThePageItsSnapshot) {
  write_file(data() / "prefs.json", R"({"location":"local","migrated":true})");
  write_map(local(), "Plan.opalwright", make_map("m1", "Say \"hi\""));
  // The files are written once and shared by both passes, while the app is new in each, so no app
  // state carries over from the normal start to the self-test.
  for (bool selftest : {false, true}) {
    SCOPED_TRACE(selftest ? "self-test" : "normal");
    testing_support::FakeApp app;
    ASSERT_TRUE(startup::setup_app(app, selftest, no_env, [] { return shell::ok_status(); }).ok());
    auto* state = app.state().find<library::LibraryState>();
    ASSERT_NE(state, nullptr);
    const std::string& script = app.windows.at(0)->config.init_scripts.at(0);
    const std::string start = "(function(){var selftest=location.search.indexOf(\"selftest\")>=0;";
    ASSERT_EQ(script.rfind(start, 0), 0u);
    const std::string snapshot_at = "window.__opalWrightLibrarySnapshot=";
    const auto at = script.find(snapshot_at) + snapshot_at.size();
    if (selftest) {
      EXPECT_EQ(script.compare(at, 5, "null;"), 0);
    } else {
      // A quote followed by a brace shows that the snapshot is JSON text inside a string literal,
      // not an object literal.
      EXPECT_EQ(script.compare(at, 2, "\"{"), 0);
      const bool baseline_set = *state->library.with([](library::Library& l) { return l.baseline().size() == 1; });
      EXPECT_TRUE(baseline_set);
    }
    EXPECT_NE(script.find("window.__opalWrightLibraryAccess={\"readable\":true,\"onDiskMapFiles\":1,"), std::string::npos);
    EXPECT_NE(script.find("})();\nwindow.__opalWrightInterfaceScale = "), std::string::npos);
  }
}

TEST_F(LibraryStartup, AnUnreadableMapFileDoesNotWithholdTheOthers) {
  write_file(data() / "prefs.json", R"({"location":"local","migrated":true})");
  write_file(local() / "Broken.opalwright", "{");
  write_map(local(), "Good.opalwright", make_map("m1", "Good"));
  testing_support::FakeApp app;
  ASSERT_TRUE(startup::setup_app(app, false, no_env, [] { return shell::ok_status(); }).ok());
  const std::string& script = app.windows.at(0)->config.init_scripts.at(0);
  EXPECT_EQ(script.find("window.__opalWrightLibrarySnapshot=null;"), std::string::npos);
  // Quotes inside the embedded JSON are escaped, so the id appears with a backslash before each of
  // its quotes.
  EXPECT_NE(script.find("\\\"m1\\\""), std::string::npos);
  EXPECT_NE(script.find("window.__opalWrightLibraryGeneration=1;"), std::string::npos);
  EXPECT_NE(script.find("window.__opalWrightLibraryAccess={\"readable\":true,"), std::string::npos);
}

}  // namespace
