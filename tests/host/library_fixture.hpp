// Shared set-up of the library tests: a temporary HOME with its XDG folders,
// helpers that write map files by hand, and calls through the bridge.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "fake_app.hpp"
#include "app_core/command_bridge.hpp"
#include "library/commands.hpp"
#include "library/desktop.hpp"
#include "library/library.hpp"

namespace library_testing {

namespace fs = std::filesystem;
using library::Json;

inline std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void write_file(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

/// A small valid map: a root node and optional children, named `name`.
inline Json make_map(const std::string& id, const std::string& name, double modified = 1000, int children = 0) {
  Json nodes = Json::object();
  nodes["r"] = {{"id", "r"}, {"text", name}, {"parent", nullptr}};
  for (int i = 0; i < children; ++i) {
    const std::string nid = "c" + std::to_string(i);
    nodes[nid] = {{"id", nid}, {"text", "child " + std::to_string(i)}, {"parent", "r"}, {"order", i}};
  }
  return {{"id", id}, {"name", name}, {"rootId", "r"}, {"nodes", nodes}, {"created", 1}, {"modified", modified}};
}

/// A map file as the saver writes it.
inline void write_map(const fs::path& folder, const std::string& file, const Json& map) {
  write_file(folder / file, library::map_file_text(map));
}

/// A store holding `maps`, with `active` and tabs.
inline Json make_store(const std::vector<Json>& maps, const std::string& active = "") {
  Json store = {{"version", 1}, {"activeMapId", active}, {"openTabs", Json::array()},
                {"favorites", Json::array()}, {"trash", Json::array()}, {"maps", Json::object()}};
  for (const auto& m : maps) store["maps"][m["id"].get<std::string>()] = m;
  return store;
}

struct Reply {
  bool ok = false;
  Json value;
  std::string error;
};

/// A temporary HOME, its data folder and an app with the library registered.
class LibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/opalwright-library-XXXXXX";
    root_ = fs::path(::mkdtemp(pattern));
    home_ = root_ / "home";
    fs::create_directories(home_);
    ::setenv("HOME", home_.c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("XDG_DATA_HOME");
    fresh_app();
  }

  /// A new app with the library commands and a desktop without services.
  void fresh_app() {
    app_ = std::make_unique<testing_support::FakeApp>();
    auto router = std::make_shared<bridge::CommandRouter>();
    library::register_commands(*router);
    app_->state().manage(router);
    desktop_ = std::make_shared<library::Desktop>();
    app_->state().manage(desktop_);
    state_.reset();
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  fs::path data() const { return home_ / ".local/share/opalwright"; }
  fs::path local() const { return home_ / "Documents" / "Opalwright"; }

  /// Opens the library and registers it (once per app).
  void open_library() {
    auto state = std::make_shared<library::LibraryState>(library::Library::open(home_, data()));
    state_ = state;
    app_->state().manage(state);
  }

  Reply call(const std::string& command, Json args = Json::object()) {
    shell::InvokeRequest request{command, std::move(args), false, "main"};
    Reply out;
    shell::route_invoke(request, *app_, bridge::permission_table(), bridge::handle_invoke,
                        [&](shell::Result<Json> r) {
                          out.ok = r.ok();
                          if (r) out.value = *r; else out.error = r.error();
                        });
    return out;
  }

  /// library_save of `store` with the given lists (nullptr leaves a key out).
  Reply save(const Json& store, Json dirty = nullptr, Json deleted = nullptr) {
    Json args = {{"store", store.dump()}};
    if (!dirty.is_null()) args["dirtyIds"] = dirty;
    if (!deleted.is_null()) args["deletedIds"] = deleted;
    return call("library_save", args);
  }

  /// Every visible and hidden entry name of a folder, sorted.
  static std::vector<std::string> names(const fs::path& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  library::Library& lib() {
    library::Library* p = nullptr;
    (void)state_->library.with([&](library::Library& l) { p = &l; });
    return *p;
  }

  fs::path root_, home_;
  std::unique_ptr<testing_support::FakeApp> app_;
  std::shared_ptr<library::Desktop> desktop_;
  std::shared_ptr<library::LibraryState> state_;
};

}  // namespace library_testing
