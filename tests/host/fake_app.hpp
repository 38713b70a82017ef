// A stand-in for the desktop layer: records windows, events and exits.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "shell/app.hpp"

namespace testing_support {

class FakeWindow : public shell::Window {
 public:
  explicit FakeWindow(shell::WindowConfig c) : config(std::move(c)) {}
  const std::string& label() const override { return config.label; }
  void show() override { shown = true; }
  void hide() override { shown = false; }
  bool visible() const override { return shown; }
  void eval(const std::string& script) override { scripts.push_back(script); }

  shell::WindowConfig config;
  bool shown = true;
  std::vector<std::string> scripts;
};

class FakeApp : public shell::App {
 public:
  void emit(std::string_view event, const shell::Json& payload) override {
    events.emplace_back(std::string(event), payload);
  }
  shell::Result<shell::Window*> create_window(const shell::WindowConfig& config) override {
    if (fail_windows) return shell::fail("no display");
    windows.push_back(std::make_unique<FakeWindow>(config));
    return static_cast<shell::Window*>(windows.back().get());
  }
  shell::Window* window(std::string_view label) override {
    for (auto& w : windows) {
      if (w->label() == label) return w.get();
    }
    return nullptr;
  }
  void exit(int code) override { exit_codes.push_back(code); }

  std::vector<std::pair<std::string, shell::Json>> events;
  std::vector<std::unique_ptr<FakeWindow>> windows;
  std::vector<int> exit_codes;
  bool fail_windows = false;
};

}  // namespace testing_support
