/*
 * Checks how start-up picks the page address, builds the first init script and opens the main
 * window. The early cases call single functions, with a made-up environment from `env_of` where
 * one is needed; the SetupTest cases run `setup_app` against a FakeApp and read the window
 * configuration it recorded. Setup also gets a callback for the watchdog, which a self-test run
 * must call once and an ordinary run not at all.
 */
#include "app_core/startup.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>

#include "fake_app.hpp"

namespace {

using testing_support::FakeApp;

// The map is captured by value, so the returned function may outlive the argument. A missing name
// gives nullopt, which differs from a variable set to "".
startup::EnvFn env_of(std::map<std::string, std::string> vars) {
  return [vars](const char* name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

TEST(Startup, SelftestSwitch) {
  // Only "1" and "true" in any letter case switch it on; nothing is trimmed, so " true" and "true
  // " stay off.
  const std::vector<std::pair<std::optional<std::string>, bool>> cases = {
      {"1", true},       {"true", true}, {"TRUE", true},  {"tRuE", true}, {std::nullopt, false},
      {"", false},       {"0", false},   {"yes", false},  {" true", false}, {"true ", false},
      {"11", false},     {"truee", false}, {"on", false},
  };
  for (const auto& [value, on] : cases) EXPECT_EQ(startup::switch_on(value), on) << value.value_or("<absent>");
}

TEST(Startup, PageAddress) {
  struct Case {
    bool selftest;
    std::map<std::string, std::string> env;
    std::string url;  // "" for a failure
    bool external;
  };
  // The development variables count only in a self-test run with the switch on: "yes" leaves the
  // built-in page. The port is 1420 when unset, 5173 replaces it, and "abc" is an error instead of
  // falling back to 1420.
  const std::vector<Case> cases = {
      {false, {}, "index.html", false},
      {false, {{"ORBITNOTES_SELFTEST_DEV", "1"}, {"ORBITNOTES_DEV_PORT", "9999"}}, "index.html", false},
      {true, {}, "index.html?selftest=1", false},
      {true, {{"ORBITNOTES_SELFTEST_DEV", "yes"}}, "index.html?selftest=1", false},
      {true, {{"ORBITNOTES_SELFTEST_DEV", "1"}}, "http://127.0.0.1:1420/?selftest=1", true},
      {true, {{"ORBITNOTES_SELFTEST_DEV", "True"}, {"ORBITNOTES_DEV_PORT", "5173"}},
       "http://127.0.0.1:5173/?selftest=1", true},
      {true, {{"ORBITNOTES_SELFTEST_DEV", "1"}, {"ORBITNOTES_DEV_PORT", "abc"}}, "", false},
  };
  for (const auto& c : cases) {
    auto address = startup::main_window_url(c.selftest, env_of(c.env));
    if (c.url.empty()) {
      ASSERT_FALSE(address.ok());
      // rfind from 0 tests the prefix alone, leaving the rest of the message free.
      EXPECT_EQ(address.error().rfind("selftest dev url: ", 0), 0u) << address.error();
    } else {
      ASSERT_TRUE(address.ok()) << address.error();
      EXPECT_EQ(address->url, c.url);
      EXPECT_EQ(address->external, c.external);
    }
  }
}

TEST(Startup, FirstInitScriptJoinsItsPartsInOrder) {
  // The style sheet is embedded as a JavaScript string literal, so its quotes and its line break
  // must arrive escaped; left raw, they would end the literal early.
  const std::string script =
      startup::first_init_script("window.__boot = 1;", 120, "linux", "a { content: \"x\" }\n", "chrome();");
  EXPECT_EQ(script,
            "window.__boot = 1;\nwindow.__opalWrightInterfaceScale = 120; window.__opalWrightPlatform = \"linux\"; "
            "window.__opalWrightChromeCSS = \"a { content: \\\"x\\\" }\\n\";\nchrome();");
}

class SetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running side by side out of each other's folder.
    home_ = std::filesystem::temp_directory_path() / ("opalwright-setup-" + std::to_string(::getpid()));
    std::filesystem::create_directories(home_);
    ::setenv("HOME", home_.c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
  }
  void TearDown() override { std::filesystem::remove_all(home_); }
  std::filesystem::path home_;
};

TEST_F(SetupTest, BuildsTheMainWindow) {
  FakeApp app;
  int watchdogs = 0;
  auto status = startup::setup_app(app, false, env_of({}), [&] {
    ++watchdogs;
    return shell::ok_status();
  });
  ASSERT_TRUE(status.ok()) << status.error();
  ASSERT_EQ(app.windows.size(), 1u);
  const auto& w = app.windows[0]->config;
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.title, "Opalwright");
  EXPECT_EQ(w.url, "index.html");
  EXPECT_FALSE(w.url_is_external);
  EXPECT_EQ(std::make_pair(w.width, w.height), std::make_pair(1440, 900));
  EXPECT_EQ(std::make_pair(w.min_width, w.min_height), std::make_pair(720, 480));
  EXPECT_TRUE(w.centered);
  ASSERT_EQ(w.init_scripts.size(), 1u);
  EXPECT_NE(w.init_scripts[0].find("window.__opalWrightInterfaceScale = 100;"), std::string::npos);
  EXPECT_NE(w.init_scripts[0].find("window.__opalWrightPlatform = \"linux\";"), std::string::npos);
  EXPECT_EQ(watchdogs, 0);
  EXPECT_FALSE(w.separate_storage);
}

TEST_F(SetupTest, SelftestAddsTheReporterAndTheWatchdog) {
  FakeApp app;
  int watchdogs = 0;
  auto status = startup::setup_app(app, true, env_of({}), [&] {
    ++watchdogs;
    return shell::ok_status();
  });
  ASSERT_TRUE(status.ok()) << status.error();
  const auto& w = app.windows.at(0)->config;
  EXPECT_EQ(w.url, "index.html?selftest=1");
  ASSERT_EQ(w.init_scripts.size(), 2u);
  // The reporter comes second, after the first init script.
  EXPECT_EQ(w.init_scripts[1], diagnostics::selftest_reporter_script());
  EXPECT_EQ(watchdogs, 1);
  EXPECT_TRUE(w.separate_storage);
}

TEST_F(SetupTest, FailuresStopTheSetup) {
  {
    FakeApp app;
    auto status = startup::setup_app(app, true, env_of({{"ORBITNOTES_SELFTEST_DEV", "1"}, {"ORBITNOTES_DEV_PORT", "x"}}),
                                     [] { return shell::ok_status(); });
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().rfind("selftest dev url", 0), 0u);
    // A bad address must stop setup before a window is opened.
    EXPECT_TRUE(app.windows.empty());
  }
  {
    FakeApp app;
    app.fail_windows = true;
    auto status = startup::setup_app(app, false, env_of({}), [] { return shell::ok_status(); });
    EXPECT_EQ(status.error(), "no display");
  }
  {
    ::unsetenv("HOME");
    // HOME stays unset until the next SetUp, so this block has to come last.
    FakeApp app;
    auto status = startup::setup_app(app, false, env_of({}), [] { return shell::ok_status(); });
    EXPECT_FALSE(status.ok());
  }
}

}  // namespace
