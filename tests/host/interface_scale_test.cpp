/*
 * Checks the interface scale along its whole path: from the stored file, through the commands and
 * the menu, to the script a page starts with. Most tests build a MenuFixture and go through
 * invoke, while some call change_interface_scale directly, which accepts percentages that the
 * command refuses. A change touches the file, the held value, the menu entries and the events, so
 * the failure tests look at several of these to see that none moved alone. The start-up tests run
 * setup_app on a fake app and need the environment and the stored file in place first.
 */
#include "app_core/interface_scale.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "app_core/startup.hpp"
#include "menu_fixture.hpp"

namespace {

using testing_support::invoke;
using testing_support::MenuFixture;
using testing_support::TempDir;

std::string read_all(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  // The extra parentheses keep this from being parsed as a function declaration. A file that
  // cannot be opened gives an empty string.
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Replaces the content but creates no folders, so the parent must exist. The stream closes on
// return, so a reader called next sees the full text.
void write_all(const std::filesystem::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
}

TEST(InterfaceScaleFile, StoredValuesAndTheirFallback) {
  // Whitespace around the digits is accepted; signs, leading zeros, fractions, quotes and trailing
  // text are not. 115 lies between two steps, 160 is above the range and 70000 does not fit in 16
  // bits. No accepted row uses 100, so that result always marks the fallback.
  const std::vector<std::pair<std::string, std::uint16_t>> cases = {
      {"110", 110}, {"80", 80},   {"150", 150},     {" 120\n", 120},   {"\t130\r\n", 130},
      {"115", 100}, {"75", 100},  {"160", 100},     {"110.0", 100},    {"\"110\"", 100},
      {"", 100},    {"1.2e2", 100}, {"+110", 100},  {"-110", 100},     {"0110", 100},
      {"70000", 100}, {"110 120", 100}, {"110x", 100}, {"\xff\xfe", 100}, {"0", 100},
  };
  TempDir dir;
  for (const auto& [text, expected] : cases) {
    write_all(dir / "s.json", text);
    EXPECT_EQ(interface_scale::read_interface_scale(dir / "s.json"), expected) << "[" << text << "]";
  }
  EXPECT_EQ(interface_scale::read_interface_scale(dir / "missing.json"), 100);
  // A folder at the path exists but holds no text to read, and it falls back just as a missing
  // file does.
  std::filesystem::create_directories(dir / "folder.json");
  EXPECT_EQ(interface_scale::read_interface_scale(dir / "folder.json"), 100);
}

TEST(InterfaceScaleCommands, SetAndReadBack) {
  MenuFixture f(120);
  EXPECT_EQ(invoke(*f.app, "interface_scale").value, 120);
  auto a = invoke(*f.app, "set_interface_scale", {{"percent", 90}});
  ASSERT_TRUE(a.ok) << a.error;
  EXPECT_EQ(a.value, 90);
  EXPECT_EQ(read_all(f.scale_path), "90") << "the folder is created and the file holds bare digits";
  EXPECT_EQ(invoke(*f.app, "interface_scale").value, 90);
  EXPECT_EQ(f.entry("ui-scale-label").text, "Interface Scale: 90%");
  EXPECT_TRUE(f.entry("ui-scale-smaller").enabled);
  EXPECT_TRUE(f.entry("ui-scale-larger").enabled);
  // One change gives one event; the two reads around it add none.
  EXPECT_EQ(f.events(), std::vector<std::string>{"ui-scale 90"});

  // 80 is the lowest step, so there is nothing smaller to choose.
  ASSERT_TRUE(invoke(*f.app, "set_interface_scale", {{"percent", 80}}).ok);
  EXPECT_FALSE(f.entry("ui-scale-smaller").enabled);
  ASSERT_TRUE(invoke(*f.app, "set_interface_scale", {{"percent", 150}}).ok);
  // Setting the value already held succeeds too, and the entry for a larger scale stays disabled.
  ASSERT_TRUE(invoke(*f.app, "set_interface_scale", {{"percent", 150}}).ok);
  EXPECT_FALSE(f.entry("ui-scale-larger").enabled);
  EXPECT_TRUE(f.entry("ui-scale-smaller").enabled);
  EXPECT_EQ(interface_scale::read_interface_scale(f.scale_path), 150);
}

TEST(InterfaceScaleCommands, ValuesOffTheStepsAreRefused) {
  MenuFixture f;
  // 85 and 155 lie between steps, 70 and 160 are just outside the range, and 0 and 65535 are the
  // limits of the 16-bit type.
  for (int p : {85, 160, 70, 0, 155, 65535}) {
    auto a = invoke(*f.app, "set_interface_scale", {{"percent", p}});
    EXPECT_EQ(a.error, "Interface scale must be 80–150% in steps of 10%") << p;
  }
  // The fixture starts without a scale file, so its absence shows that the refusal came before the
  // write.
  EXPECT_FALSE(std::filesystem::exists(f.scale_path));
  EXPECT_TRUE(f.events().empty());
}

TEST(InterfaceScaleChange, ClampsAndLeavesEverythingOnAFailedWrite) {
  MenuFixture f(100);
  // A reference into the app's own state, so the path set further down is the one the next change
  // writes to.
  auto& state = *f.app->state().find<interface_scale::InterfaceScale>();
  // 200 comes down to 150 and 10 goes up to 80, while 95 is in range and stays; it is the value
  // the failures below must preserve.
  EXPECT_EQ(*interface_scale::change_interface_scale(*f.app, state, 200), 150);
  EXPECT_EQ(*interface_scale::change_interface_scale(*f.app, state, 10), 80);
  EXPECT_EQ(*interface_scale::change_interface_scale(*f.app, state, 95), 95) << "no rounding to steps here";

  // Targets that cannot be written, even by root: each failure gives the system's description and
  // leaves the scale, the menu and the events as they were.
  write_all(f.dir / "blocker", "x");
  // Puts a folder where the file itself should go, whereas "blocker" is a plain file where a
  // parent folder should be.
  std::filesystem::create_directories(f.dir / "folder" / "interface-scale.json");
  std::vector<std::pair<std::filesystem::path, std::string>> refusals = {
      {f.dir / "blocker" / "interface-scale.json", "Not a directory"},
      {f.dir / "folder" / "interface-scale.json", "Is a directory"},
  };
  // A folder without write permission refuses only users other than root.
  if (::geteuid() != 0) {
    std::filesystem::create_directories(f.dir / "ro");
    ::chmod((f.dir / "ro").c_str(), 0555);
    refusals.emplace_back(f.dir / "ro" / "interface-scale.json", "Permission denied");
  }
  for (const auto& [target, text] : refusals) {
    state.path = target;
    // The three successful changes above, or the previous target, must not count towards the check
    // for no events.
    f.app->events.clear();
    // 120 is valid and differs from 95, so the write is what fails, and any part updated too early
    // would show.
    auto failed = interface_scale::change_interface_scale(*f.app, state, 120);
    EXPECT_EQ(failed.ok() ? "" : failed.error(), text) << target;
    EXPECT_EQ(*state.percent.with([](std::uint16_t& p) { return p; }), 95) << target;
    EXPECT_EQ(f.entry("ui-scale-label").text, "Interface Scale: 95%") << target;
    EXPECT_TRUE(f.events().empty()) << target;
  }
  ::chmod((f.dir / "ro").c_str(), 0755);
}

TEST(InterfaceScaleChange, APoisonedLockIsTheError) {
  MenuFixture f;
  auto& state = *f.app->state().find<interface_scale::InterfaceScale>();
  // The exception leaves through with() and poisons the lock, so both later commands report that
  // error instead of a value.
  try {
    (void)state.percent.with([](std::uint16_t&) -> int { throw std::runtime_error("x"); });
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(invoke(*f.app, "set_interface_scale", {{"percent", 110}}).error, shell::kPoisonedLock);
  EXPECT_EQ(invoke(*f.app, "interface_scale").error, shell::kPoisonedLock);
  EXPECT_FALSE(std::filesystem::exists(f.scale_path));
}

// Runs start-up against a config folder of its own that holds 130, a value distinct from the
// default of 100.
class SetupScale : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("HOME", dir_.path().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
    std::filesystem::create_directories(dir_ / "config" / "opalwright");
    write_all(dir_ / "config" / "opalwright" / "interface-scale.json", "130");
  }
  void TearDown() override { ::unsetenv("XDG_CONFIG_HOME"); }
  // Returns the first script the main window injects, after checking the menu handler and the
  // page-load hook along the way.
  std::string start_script(bool selftest) {
    auto app = testing_support::app_with_commands();
    // The lookup finds no value for any name and the last step just succeeds, so neither
    // influences the result.
    auto s = startup::setup_app(*app, selftest, [](const char*) { return std::optional<std::string>(); },
                                [] { return shell::ok_status(); });
    EXPECT_TRUE(s.ok()) << (s.ok() ? "" : s.error());
    // ASSERT_TRUE cannot be used in a function that returns a value. The empty string contains no
    // scale assignment, so the calling test fails as well.
    if (!s) return "";
    EXPECT_EQ(app->fake_menus.handlers_installed, 1);
    // The page-load hook clears the ready flag.
    auto* menu = app->state().find<app_menu::AppMenu>();
    // Set first, so that finding it false afterwards proves the hook cleared it.
    menu->ready.store(true);
    app->main()->config.on_page_load_started();
    EXPECT_FALSE(menu->ready.load());
    EXPECT_EQ(invoke(*app, "native_traffic_lights").value, shell::Json(nullptr)) << "no buttons over the content";
    return app->main()->config.init_scripts.at(0);
  }
  TempDir dir_;
};

TEST_F(SetupScale, TheStoredScaleReachesThePageExceptInASelftest) {
  // Both runs see the same stored 130; the selftest run gets 100, so its result does not depend on
  // the user's setting.
  EXPECT_NE(start_script(false).find("window.__opalWrightInterfaceScale = 130;"), std::string::npos);
  EXPECT_NE(start_script(true).find("window.__opalWrightInterfaceScale = 100;"), std::string::npos);
}

}  // namespace
