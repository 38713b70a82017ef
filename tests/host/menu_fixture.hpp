// A fake app with the start-up commands and the whole native menu bar built
// at a chosen interface scale, plus helpers to read the fake bar.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app_menu/app_menu.hpp"
#include "invoke.hpp"
#include "app_core/interface_scale.hpp"
#include "temp_home.hpp"

namespace testing_support {

struct MenuFixture {
  explicit MenuFixture(std::uint16_t percent = 100, bool with_window = true) : app(app_with_commands()) {
    scale_path = dir / "config" / "interface-scale.json";
    auto s = interface_scale::setup_interface_scale(*app, percent, scale_path);
    EXPECT_TRUE(s.ok()) << (s.ok() ? "" : s.error());
    if (with_window) {
      shell::WindowConfig w;
      w.label = "main";
      (void)app->create_window(w);
    }
  }

  FakeMenus& menus() { return app->fake_menus; }
  FakeMenuEntry& entry(const std::string& native_id) {
    auto* e = menus().by_id(native_id);
    if (e == nullptr) throw std::runtime_error("no menu entry " + native_id);
    return *e;
  }
  app_menu::AppMenu& state() { return *app->state().find<app_menu::AppMenu>(); }
  /// The native ids of a submenu's entries in order ("" for separators and
  /// standard items, which are written as "std:N").
  std::vector<std::string> children(const std::string& submenu_id) {
    std::vector<std::string> out;
    for (auto r : entry(submenu_id).children) {
      const auto& e = menus().entries.at(r);
      out.push_back(e.kind == FakeMenuEntry::Kind::Standard ? "std:" + std::to_string(static_cast<int>(e.standard)) : e.id);
    }
    return out;
  }
  Answer sync(const shell::Json& snapshot) { return invoke(*app, "sync_app_menu", {{"snapshot", snapshot}}); }
  /// The host events sent so far, as "name payload".
  std::vector<std::string> events() const {
    std::vector<std::string> out;
    for (const auto& [name, payload] : app->events) out.push_back(name + " " + payload.dump());
    return out;
  }

  TempDir dir;
  std::filesystem::path scale_path;
  std::unique_ptr<FakeApp> app;
};

/// The standard-item marker `children` writes.
inline std::string std_item(shell::StandardItem kind) { return "std:" + std::to_string(static_cast<int>(kind)); }

}  // namespace testing_support
