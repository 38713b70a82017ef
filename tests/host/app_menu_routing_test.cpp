/*
 * Checks where a click on a native menu id ends up: as an event to the page, a call on the main
 * window, an exit code or an update check. The tests set the ready flag, the window's visibility
 * and the menu states first, then click through the app and read what the fakes recorded. Later
 * tests cover a missing window, poisoned locks and failing menu operations, where the click must
 * have no effect on the page.
 */
#include <gtest/gtest.h>

#include "app_menu/routing.hpp"
#include "app_core/updater.hpp"
#include "app_core/view_menus.hpp"
#include "menu_fixture.hpp"

namespace {

using shell::Json;
using testing_support::MenuFixture;

struct RoutingFixture : MenuFixture {
  explicit RoutingFixture(std::uint16_t percent = 100, bool with_window = true) : MenuFixture(percent, with_window) {
    // The second callback is the one that "check-updates" runs. It captures this, so the fixture
    // must stay where it was built and can't be copied or moved.
    app->state().manage(std::make_shared<updates::Updater>(updates::Updater{[] {}, [this] { ++checks; }}));
  }
  // Dereferences the main window, so it is meant for fixtures built with one.
  testing_support::FakeWindow& main() { return *app->main(); }
  int checks = 0;
};

TEST(MenuRouting, EachNativeIdReachesItsEventOrAction) {
  struct Case {
    std::string id;
    bool ready;
    bool hidden;
    std::vector<std::string> events;
    std::vector<std::string> window_calls;
    std::vector<int> exits;
    int checks;
  };
  // An id with the "menu-" prefix goes to the page with the prefix cut off, even if nothing
  // remains. A hidden window is shown and focused first, except for Quit and the update check.
  // Quit exits with code 0 while ready is false and becomes an event once it is true.
  const std::vector<Case> cases = {
      {"menu-new-map", true, false, {"app-menu-command \"new-map\""}, {}, {}, 0},
      {"menu-open-map:m7", true, false, {"app-menu-command \"open-map:m7\""}, {}, {}, 0},
      {"menu-close-tab", false, true, {"app-menu-command \"close-tab\""}, {"show", "focus"}, {}, 0},
      {"menu-quit", false, false, {}, {}, {0}, 0},
      {"menu-quit", false, true, {}, {}, {0}, 0},
      {"menu-quit", true, true, {"app-menu-command \"quit\""}, {}, {}, 0},
      {"menu-", true, false, {"app-menu-command \"\""}, {}, {}, 0},
      {"check-updates", false, true, {}, {}, {}, 1},
      {"map-scale-larger", false, false, {"map-scale-action \"larger\""}, {}, {}, 0},
      {"map-scale-smaller", false, false, {"map-scale-action \"smaller\""}, {}, {}, 0},
      {"map-scale-reset", false, false, {"map-scale-action \"reset\""}, {}, {}, 0},
      {"map-scale-fit", false, true, {"map-scale-action \"fit\""}, {"show", "focus"}, {}, 0},
      {"contrast-soft", false, false, {"contrast-choice \"soft\""}, {}, {}, 0},
      {"contrast-crisp", false, false, {"contrast-choice \"crisp\""}, {}, {}, 0},
      {"ui-scale-larger", false, false, {"ui-scale 110"}, {}, {}, 0},
      {"ui-scale-smaller", false, false, {"ui-scale 90"}, {}, {}, 0},
      {"ui-scale-reset", false, false, {"ui-scale 100"}, {}, {}, 0},
      {"ui-scale-label", false, true, {}, {"show", "focus"}, {}, 0},
      {"something-else", false, false, {}, {}, {}, 0},
  };
  for (const auto& c : cases) {
    // A new fixture for each case keeps the scale steps from adding up: each starts at 100, so
    // larger gives 110 and smaller gives 90.
    RoutingFixture f;
    f.state().ready.store(c.ready);
    f.main().shown = !c.hidden;
    f.app->click(c.id);
    EXPECT_EQ(f.events(), c.events) << c.id;
    EXPECT_EQ(f.main().calls, c.window_calls) << c.id;
    EXPECT_EQ(f.app->exit_codes, c.exits) << c.id;
    EXPECT_EQ(f.checks, c.checks) << c.id;
  }
}

TEST(MenuRouting, WithoutAMainWindowOnlyHostWorkAndAnEarlyQuitTakeEffect) {
  RoutingFixture f(100, false);
  // With ready set, Quit is a message for the page, and without a window it reaches nobody.
  // Clearing the flag further down makes the same click exit.
  f.state().ready.store(true);
  for (const char* id : {"menu-save", "map-scale-fit", "ui-scale-larger", "menu-quit"}) f.app->click(id);
  f.app->click("contrast-soft");
  f.app->click("check-updates");
  EXPECT_TRUE(f.events().empty());
  EXPECT_TRUE(f.app->exit_codes.empty());
  EXPECT_TRUE(f.entry("contrast-soft").checked) << "the check marks still follow the click";
  EXPECT_EQ(f.checks, 1);
  f.state().ready.store(false);
  f.app->click("menu-quit");
  EXPECT_EQ(f.app->exit_codes, std::vector<int>{0});
}

TEST(MenuRouting, MapZoomWhileThePageShowsNoMapSendsNothing) {
  RoutingFixture f;
  // The false argument says that the page shows no map; the percentage alone would not stop the
  // zoom.
  ASSERT_TRUE(view_menus::sync_map_scale(*f.app, 100, false).ok());
  f.main().shown = false;
  f.app->click("map-scale-larger");
  EXPECT_TRUE(f.events().empty());
  EXPECT_EQ(f.main().calls, (std::vector<std::string>{"show", "focus"})) << "the window still comes forward";
}

TEST(MenuRouting, SoftWhileTheSystemForcesContrastGivesCrisp) {
  RoutingFixture f;
  // The true argument marks contrast as forced. The fake still delivers a click on the disabled
  // item, so the routing itself has to turn soft into crisp.
  ASSERT_TRUE(view_menus::sync_contrast(*f.app, "crisp", true).ok());
  f.app->click("contrast-soft");
  EXPECT_EQ(f.events(), std::vector<std::string>{"contrast-choice \"crisp\""});
  EXPECT_TRUE(f.entry("contrast-crisp").checked);
  EXPECT_FALSE(f.entry("contrast-soft").checked);
  EXPECT_FALSE(f.entry("contrast-soft").enabled);
}

TEST(MenuRouting, InterfaceScaleStepsStopAtTheEnds) {
  RoutingFixture f(140);
  f.app->click("ui-scale-larger");
  EXPECT_EQ(f.entry("ui-scale-label").text, "Interface Scale: 150%");
  EXPECT_FALSE(f.entry("ui-scale-larger").enabled);
  // One step of 10 from 140 has already reached the top. This click is held at 150 and still sends
  // its event.
  f.app->click("ui-scale-larger");
  EXPECT_EQ(f.events(), (std::vector<std::string>{"ui-scale 150", "ui-scale 150"}));
}

TEST(MenuRouting, PoisonedLocksAreReportedAndDropTheEvent) {
  RoutingFixture f;
  // An exception that leaves the callback poisons the lock and passes on to the caller, so it is
  // caught here. Later uses of that lock report kPoisonedLock.
  auto poison = [](auto& locked) {
    try {
      (void)locked.with([](auto&) -> int { throw std::runtime_error("boom"); });
    } catch (const std::runtime_error&) {
    }
  };
  poison(f.app->state().find<view_menus::MapScaleMenu>()->enabled);
  poison(f.app->state().find<view_menus::ContrastMenu>()->forced);
  poison(f.app->state().find<interface_scale::InterfaceScale>()->percent);
  ::testing::internal::CaptureStderr();
  for (const char* id : {"map-scale-fit", "contrast-soft", "ui-scale-larger"}) f.app->click(id);
  const std::string err = ::testing::internal::GetCapturedStderr();
  // Three clicks give two lines: the map zoom drops its click without a message.
  EXPECT_EQ(err, std::string("Could not read contrast state: ") + shell::kPoisonedLock + "\nCould not read interface scale: " +
                     shell::kPoisonedLock + "\n");
  EXPECT_TRUE(f.events().empty());
}

TEST(MenuRouting, AFailedMenuUpdateIsReported) {
  RoutingFixture f;
  // The fake fails the named operation, so contrast breaks while setting its marks and the scale,
  // further down, while changing its label.
  f.menus().fail_on = "checked";
  ::testing::internal::CaptureStderr();
  f.app->click("contrast-soft");
  f.menus().fail_on = "text";
  f.app->click("ui-scale-larger");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Could not select contrast: menu broke\nCould not change interface scale: menu broke\n");
  // The menu is updated before the page is told, so a failed update sends no event.
  EXPECT_TRUE(f.events().empty());
}

}  // namespace
