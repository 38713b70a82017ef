/*
 * Checks that the menu entries mirror what the page reports through the `sync_map_scale` and
 * `sync_contrast` commands. The cases take a MenuFixture, invoke a command, then compare the
 * entries and, in places, the state the app keeps behind them. Refused requests must leave both as
 * they were, whereas a menu operation that fails halfway keeps the changes made before it.
 */
#include "app_core/view_menus.hpp"

#include <gtest/gtest.h>

#include "menu_fixture.hpp"

namespace {

using testing_support::invoke;
using testing_support::MenuFixture;

TEST(MapScaleMirror, LabelAndItemsFollowThePage) {
  struct Case {
    int percent;
    bool enabled;
    bool larger, smaller, reset_fit;
  };
  // 25 and 200 are the ends of the range, so at 200 `larger` goes off and at 25 `smaller` does.
  // With `enabled` false the four items are off at 125 as well as at 200.
  const std::vector<Case> cases = {
      {200, true, false, true, true}, {25, true, true, false, true}, {125, true, true, true, true},
      {125, false, false, false, false}, {200, false, false, false, false},
  };
  for (const auto& c : cases) {
    MenuFixture f;
    auto a = invoke(*f.app, "sync_map_scale", {{"percent", c.percent}, {"enabled", c.enabled}});
    ASSERT_TRUE(a.ok) << a.error;
    EXPECT_TRUE(a.value.is_null());
    EXPECT_EQ(f.entry("map-scale-label").text, "Map Zoom: " + std::to_string(c.percent) + "%");
    // The label only shows the figure and stays disabled even when the items are on.
    EXPECT_FALSE(f.entry("map-scale-label").enabled);
    EXPECT_EQ(f.entry("map-scale-larger").enabled, c.larger) << c.percent << c.enabled;
    EXPECT_EQ(f.entry("map-scale-smaller").enabled, c.smaller) << c.percent << c.enabled;
    EXPECT_EQ(f.entry("map-scale-reset").enabled, c.reset_fit);
    EXPECT_EQ(f.entry("map-scale-fit").enabled, c.reset_fit);
    EXPECT_EQ(*f.app->state().find<view_menus::MapScaleMenu>()->enabled.with([](bool& b) { return b; }), c.enabled);
  }
}

TEST(MapScaleMirror, OutOfRangeIsRefusedAndChangesNothing) {
  // 24 and 201 lie just outside the range. The request also asks for `enabled` false, so the
  // checks below would notice a partly applied change.
  for (int percent : {24, 201, 0, 65535}) {
    MenuFixture f;
    auto a = invoke(*f.app, "sync_map_scale", {{"percent", percent}, {"enabled", false}});
    EXPECT_EQ(a.error, "Map scale must be 25–200%");
    EXPECT_EQ(f.entry("map-scale-label").text, "Map Zoom: 100%");
    EXPECT_TRUE(f.entry("map-scale-fit").enabled);
    EXPECT_TRUE(*f.app->state().find<view_menus::MapScaleMenu>()->enabled.with([](bool& b) { return b; }));
  }
  MenuFixture f;
  EXPECT_NE(invoke(*f.app, "sync_map_scale", {{"percent", 100.5}, {"enabled", true}}).error, "");
}

TEST(ContrastMirror, MarksFollowTheChoiceAndTheSystem) {
  struct Case {
    std::string choice;
    bool forced;
    bool crisp, soft, soft_enabled;
  };
  // When `forced` is set, crisp is marked whatever the choice: "soft" with `forced` marks crisp
  // and disables soft.
  const std::vector<Case> cases = {
      {"crisp", false, true, false, true},
      {"soft", false, false, true, true},
      {"soft", true, true, false, false},
      {"crisp", true, true, false, false},
  };
  for (const auto& c : cases) {
    MenuFixture f;
    auto a = invoke(*f.app, "sync_contrast", {{"choice", c.choice}, {"forced", c.forced}});
    ASSERT_TRUE(a.ok) << a.error;
    EXPECT_EQ(f.entry("contrast-crisp").checked, c.crisp) << c.choice << c.forced;
    EXPECT_EQ(f.entry("contrast-soft").checked, c.soft) << c.choice << c.forced;
    EXPECT_EQ(f.entry("contrast-soft").enabled, c.soft_enabled) << c.choice << c.forced;
    EXPECT_TRUE(f.entry("contrast-crisp").enabled);
  }
}

TEST(ContrastMirror, UnknownChoicesAndPoisonedLocksAreRefused) {
  MenuFixture f;
  for (const char* choice : {"Soft", "", "high"}) {
    EXPECT_EQ(invoke(*f.app, "sync_contrast", {{"choice", choice}, {"forced", true}}).error, "Unknown contrast choice");
  }
  EXPECT_FALSE(*f.app->state().find<view_menus::ContrastMenu>()->forced.with([](bool& b) { return b; }));
  // Throwing inside `with` poisons the lock, so the valid request after it is refused.
  try {
    (void)f.app->state().find<view_menus::ContrastMenu>()->forced.with([](bool&) -> int { throw std::runtime_error("x"); });
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(invoke(*f.app, "sync_contrast", {{"choice", "soft"}, {"forced", false}}).error, shell::kPoisonedLock);
  EXPECT_TRUE(f.entry("contrast-crisp").checked);
}

TEST(ContrastMirror, AFailingMenuOperationIsTheCommandsError) {
  MenuFixture f;
  f.menus().fail_on = "checked";
  // Lets one "checked" change through, the unmarking of crisp, before the next one fails.
  f.menus().fail_after = 1;
  EXPECT_EQ(invoke(*f.app, "sync_contrast", {{"choice", "soft"}, {"forced", false}}).error, "menu broke");
  EXPECT_FALSE(f.entry("contrast-crisp").checked) << "the change made before the failure stays";
}

}  // namespace
