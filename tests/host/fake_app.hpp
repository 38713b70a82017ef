// A stand-in for the desktop layer: records windows, events, exits and the
// menu bar.
#pragma once

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/app.hpp"

namespace testing_support {

// Keeps the configuration it was made with and records calls instead of drawing anything. show and
// hide change both the shown flag and the list of calls, focus only the list, and scripts given to
// eval are stored, not run.
class FakeWindow : public shell::Window {
 public:
  explicit FakeWindow(shell::WindowConfig c) : config(std::move(c)) {}
  const std::string& label() const override { return config.label; }
  void show() override {
    shown = true;
    calls.push_back("show");
  }
  void hide() override {
    shown = false;
    calls.push_back("hide");
  }
  bool visible() const override { return shown; }
  void focus() override { calls.push_back("focus"); }
  void eval(const std::string& script) override { scripts.push_back(script); }

  shell::WindowConfig config;
  bool shown = true;
  std::vector<std::string> calls;  // show, hide, focus in order
  std::vector<std::string> scripts;
};

/// One entry of the fake menu bar.
struct FakeMenuEntry {
  enum class Kind { Bar, Submenu, Plain, Check, Standard } kind;
  std::string id;
  std::string text;
  bool enabled = true;
  bool checked = false;
  std::optional<std::string> accelerator;
  shell::StandardItem standard = shell::StandardItem::Separator;
  std::vector<shell::MenuRef> children;
  // 0 means not attached; references start at 1, so 0 is never a real entry.
  shell::MenuRef parent = 0;
};

/// Records the menu bar as entries; `fail_on` makes the named operation
/// ("create", "append", "items", "remove", "enabled", "checked", "text",
/// "app_menu") fail with "menu broke", optionally only after `fail_after`
/// successful calls of it.
class FakeMenus : public shell::Menus {
 public:
  shell::Result<shell::MenuRef> create_bar() override { return make({FakeMenuEntry::Kind::Bar}); }
  shell::Result<shell::MenuRef> create_submenu(const std::string& id, const std::string& title) override {
    FakeMenuEntry e{FakeMenuEntry::Kind::Submenu};
    e.id = id;
    e.text = title;
    return make(std::move(e));
  }
  shell::Result<shell::MenuRef> create_item(const std::string& id, const std::string& text, bool enabled,
                                            const std::optional<std::string>& accelerator) override {
    FakeMenuEntry e{FakeMenuEntry::Kind::Plain};
    e.id = id;
    e.text = text;
    e.enabled = enabled;
    e.accelerator = accelerator;
    return make(std::move(e));
  }
  shell::Result<shell::MenuRef> create_check(const std::string& id, const std::string& text, bool enabled,
                                             bool checked, const std::optional<std::string>& accelerator) override {
    FakeMenuEntry e{FakeMenuEntry::Kind::Check};
    e.id = id;
    e.text = text;
    e.enabled = enabled;
    e.checked = checked;
    e.accelerator = accelerator;
    return make(std::move(e));
  }
  shell::Result<shell::MenuRef> create_standard(shell::StandardItem kind, const std::string& title) override {
    FakeMenuEntry e{FakeMenuEntry::Kind::Standard};
    e.standard = kind;
    e.text = title;
    return make(std::move(e));
  }
  shell::Status append(shell::MenuRef parent, const std::vector<shell::MenuRef>& items) override {
    // The staged failure comes first, so a call made to fail changes nothing in the menu.
    if (auto s = broken("append"); !s) return s;
    auto* p = entry(parent);
    if (p == nullptr) return shell::fail("no entry");
    // All items are checked before the first is attached, so a refused call leaves the tree as it
    // was. An item that already has a parent is refused, since an entry records just one.
    for (auto r : items) {
      if (entry(r) == nullptr || entry(r)->parent != 0) return shell::fail("bad child");
    }
    for (auto r : items) {
      p->children.push_back(r);
      entries[r].parent = parent;
    }
    return shell::ok_status();
  }
  shell::Result<std::vector<shell::MenuRef>> items(shell::MenuRef submenu) override {
    if (auto s = broken("items"); !s) return std::move(s).take_error();
    auto* p = entry(submenu);
    if (p == nullptr) return shell::fail("no entry");
    // Hands out a copy, so a caller can remove items while going through the list.
    return p->children;
  }
  shell::Status remove(shell::MenuRef submenu, shell::MenuRef item) override {
    if (auto s = broken("remove"); !s) return s;
    auto* p = entry(submenu);
    if (p == nullptr) return shell::fail("no entry");
    auto it = std::find(p->children.begin(), p->children.end(), item);
    if (it == p->children.end()) return shell::fail("not a child");
    p->children.erase(it);
    // The entry goes as well as its place in the parent, so later calls with this reference answer
    // "no entry".
    entries.erase(item);
    ++removed;
    return shell::ok_status();
  }
  shell::Status set_enabled(shell::MenuRef item, bool enabled) override {
    if (auto s = broken("enabled"); !s) return s;
    if (entry(item) == nullptr) return shell::fail("no entry");
    entries[item].enabled = enabled;
    return shell::ok_status();
  }
  shell::Status set_checked(shell::MenuRef item, bool checked) override {
    if (auto s = broken("checked"); !s) return s;
    if (entry(item) == nullptr) return shell::fail("no entry");
    entries[item].checked = checked;
    return shell::ok_status();
  }
  shell::Status set_text(shell::MenuRef item, const std::string& text) override {
    if (auto s = broken("text"); !s) return s;
    if (entry(item) == nullptr) return shell::fail("no entry");
    entries[item].text = text;
    return shell::ok_status();
  }
  shell::Result<std::string> native_id(shell::MenuRef item) override {
    if (entry(item) == nullptr) return shell::fail("no entry");
    return entries[item].id;
  }
  shell::Status set_app_menu(shell::MenuRef bar) override {
    if (auto s = broken("app_menu"); !s) return s;
    app_bar = bar;
    return shell::ok_status();
  }
  void set_handler(shell::MenuEventHandler h) override {
    handler = std::move(h);
    ++handlers_installed;
  }

  FakeMenuEntry* entry(shell::MenuRef r) {
    auto it = entries.find(r);
    return it == entries.end() ? nullptr : &it->second;
  }
  /// The entry with that native id (the first one made), or nullptr.
  FakeMenuEntry* by_id(const std::string& id) {
    for (auto& [r, e] : entries) {
      if (e.id == id) return &e;
    }
    return nullptr;
  }
  // Walks the references in rising order like by_id, so both find the same entry when an id occurs
  // twice. Returns 0 when there is none.
  shell::MenuRef ref_of(const std::string& id) const {
    for (const auto& [r, e] : entries) {
      if (e.id == id) return r;
    }
    return 0;
  }

  // Holds entries that were made and not removed, attached or not; children and parent are keys
  // into this map. Being a std::map, it keeps a pointer from entry() valid while other entries are
  // added or removed.
  std::map<shell::MenuRef, FakeMenuEntry> entries;
  shell::MenuRef app_bar = 0;
  shell::MenuEventHandler handler;
  int handlers_installed = 0;
  int created = 0;
  int removed = 0;
  std::string fail_on;
  int fail_after = 0;

 private:
  // Counts down only on calls of the named operation. With fail_on "create" and fail_after 2, two
  // creations succeed, the counter reaches 0, and later creations fail until a test changes the
  // fields.
  shell::Status broken(const std::string& op) {
    if (op != fail_on) return shell::ok_status();
    if (fail_after > 0) {
      --fail_after;
      return shell::ok_status();
    }
    return shell::fail("menu broke");
  }
  shell::Result<shell::MenuRef> make(FakeMenuEntry e) {
    // Checked before a reference is taken, so a failed creation uses up no number and is not
    // counted in created.
    if (auto s = broken("create"); !s) return std::move(s).take_error();
    const shell::MenuRef r = next_++;
    entries.emplace(r, std::move(e));
    ++created;
    return r;
  }
  // Only rises, so the reference of a removed entry is not given out again.
  shell::MenuRef next_ = 1;
};

// Keeps what the code under test asks of the desktop in public fields for tests to read. Nothing
// runs in the background: events are stored, not delivered, and the menu handler runs only when a
// test calls it, as click() does.
class FakeApp : public shell::App {
 public:
  void emit(std::string_view event, const shell::Json& payload) override {
    events.emplace_back(std::string(event), payload);
  }
  shell::Result<shell::Window*> create_window(const shell::WindowConfig& config) override {
    if (fail_windows) return shell::fail("no display");
    // Each window is held by pointer, so addresses given out stay valid when the vector grows.
    windows.push_back(std::make_unique<FakeWindow>(config));
    return static_cast<shell::Window*>(windows.back().get());
  }
  shell::Window* window(std::string_view label) override {
    for (auto& w : windows) {
      if (w->label() == label) return w.get();
    }
    return nullptr;
  }
  // The cast holds because create_window puts nothing but FakeWindow in the list. Null when no
  // main window was made.
  FakeWindow* main() { return static_cast<FakeWindow*>(window("main")); }
  // Returns to the caller, so code after the call still runs, and repeated calls are recorded in
  // order.
  void exit(int code) override { exit_codes.push_back(code); }
  shell::Menus& menus() override { return fake_menus; }

  /// Chooses the item with that native id, as a click would.
  void click(const std::string& native_id) {
    // Runs the handler within this call and does nothing when none is installed. The id is passed
    // on without looking at the entry, so a disabled or unknown id reaches the handler too.
    if (fake_menus.handler) fake_menus.handler(*this, native_id);
  }

  std::vector<std::pair<std::string, shell::Json>> events;
  std::vector<std::unique_ptr<FakeWindow>> windows;
  std::vector<int> exit_codes;
  bool fail_windows = false;
  FakeMenus fake_menus;
};

}  // namespace testing_support
