/*
 * Feeds run events to handle_run_event and action names to the finish_app_action command, then
 * compares what the fake app recorded: events for the page, window calls and exit codes. With the
 * ready flag set, a quit or a close of the main window is held and handed to the page, and
 * finish_app_action is the command that then carries out an exit or shows the window. With the
 * flag unset, a quit goes on and a close asks for exit code 0 at once.
 */
#include "lib/life_cycle.hpp"

#include <gtest/gtest.h>

#include "menu_fixture.hpp"

namespace {

using shell::RunEvent;
using testing_support::MenuFixture;

TEST(LifeCycle, QuitAndCloseRequestsAsATable) {
  struct Case {
    const char* name;
    RunEvent event;
    bool ready;
    bool prevented;
    std::vector<std::string> events;
    std::vector<std::string> window_calls;
    std::vector<int> exits = {};
  };
  const RunEvent quit{RunEvent::Kind::ExitRequested};
  // The exit code is what sets this event apart from the quit above: the same kind with a code of
  // 0 is let through even while ready.
  RunEvent own_exit{RunEvent::Kind::ExitRequested};
  own_exit.exit_code = 0;
  const RunEvent close_main{RunEvent::Kind::CloseRequested, "main"};
  const RunEvent close_other{RunEvent::Kind::CloseRequested, "about"};
  const std::vector<Case> cases = {
      {"quit while the page is not ready goes on", quit, false, false, {}, {}},
      {"quit while ready is held and handed to the page", quit, true, true, {"app-menu-command \"quit\""}, {}},
      {"an exit the program asked for goes on", own_exit, true, false, {}, {}},
      {"close while not ready ends the program", close_main, false, true, {}, {}, {0}},
      {"close while ready is handed to the page", close_main, true, true, {"app-menu-command \"close-window\""}, {}},
      {"other windows are left to the framework", close_other, true, false, {}, {}},
  };
  for (const auto& c : cases) {
    MenuFixture f;
    f.state().ready.store(c.ready);
    // The handler answers by writing prevented into the event, so it needs a copy that can be
    // changed.
    RunEvent event = c.event;
    life_cycle::handle_run_event(*f.app, event);
    EXPECT_EQ(event.prevented, c.prevented) << c.name;
    EXPECT_EQ(f.events(), c.events) << c.name;
    EXPECT_EQ(f.app->main()->calls, c.window_calls) << c.name;
    // The run loop ends an exit that is not held; a close is never left to it.
    EXPECT_EQ(f.app->exit_codes, c.exits) << c.name;
  }
}

TEST(LifeCycle, AReloadClearsReadySoACloseQuitsWithoutThePage) {
  MenuFixture f;
  ASSERT_TRUE(f.sync({{"enabled", shell::Json::array()}, {"checked", shell::Json::array()},
                      {"recent", shell::Json::array()}, {"tabs", shell::Json::array()}, {"activeId", ""}})
                  .ok);
  // After the page load, the close must behave like the not-ready row of the table: held, one exit
  // with code 0, and nothing sent to the page.
  app_menu::on_main_page_load(*f.app);
  RunEvent close{RunEvent::Kind::CloseRequested, "main"};
  life_cycle::handle_run_event(*f.app, close);
  EXPECT_TRUE(close.prevented);
  EXPECT_EQ(f.app->exit_codes, (std::vector<int>{0}));
  EXPECT_TRUE(f.app->main()->visible()) << "the window is not hidden and left running";
  EXPECT_TRUE(f.events().empty());
}

TEST(LifeCycle, QuitWithoutAWindowIsStillHeldWhileReady) {
  MenuFixture f(100, false);
  f.state().ready.store(true);
  RunEvent quit{RunEvent::Kind::ExitRequested};
  life_cycle::handle_run_event(*f.app, quit);
  // There is no window to send the command to, yet the quit is held, so the decision does not
  // depend on whether the page could be told.
  EXPECT_TRUE(quit.prevented);
  EXPECT_TRUE(f.events().empty());
}

TEST(LifeCycle, ReopenShowsAHiddenWindowOnly) {
  MenuFixture f;
  RunEvent reopen{RunEvent::Kind::Reopen};
  life_cycle::handle_run_event(*f.app, reopen);
  EXPECT_TRUE(f.app->main()->calls.empty()) << "a visible window is left as it is";
  // The first reopen recorded no calls, so the show and focus checked below come from the second
  // one.
  f.app->main()->shown = false;
  life_cycle::handle_run_event(*f.app, reopen);
  EXPECT_EQ(f.app->main()->calls, (std::vector<std::string>{"show", "focus"}));
}

TEST(LifeCycle, FinishAppActionAsATable) {
  struct Case {
    std::string action;
    bool shown_before;
    std::vector<std::string> window_calls;
    std::vector<int> exits;
    std::string error;
  };
  // Action names are matched exactly, so Quit with a capital is refused, and a refused action
  // touches neither the window nor the exit codes.
  const std::vector<Case> cases = {
      {"quit", true, {}, {0}, ""},
      {"close-window", true, {}, {0}, ""},
      {"show-window", false, {"show", "focus"}, {}, ""},
      {"hide", true, {}, {}, "Unknown lifecycle action"},
      {"Quit", true, {}, {}, "Unknown lifecycle action"},
      {"", true, {}, {}, "Unknown lifecycle action"},
  };
  for (const auto& c : cases) {
    MenuFixture f;
    f.app->main()->shown = c.shown_before;
    auto a = testing_support::invoke(*f.app, "finish_app_action", {{"action", c.action}});
    EXPECT_EQ(a.error, c.error) << c.action;
    if (c.error.empty()) {
      EXPECT_TRUE(a.value.is_null()) << c.action;
    }
    EXPECT_EQ(f.app->main()->calls, c.window_calls) << c.action;
    EXPECT_EQ(f.app->exit_codes, c.exits) << c.action;
  }
}

}  // namespace
