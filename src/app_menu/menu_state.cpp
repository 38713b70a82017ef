/*
 * Decodes the page's menu snapshot and applies it to the native menu. `decode_snapshot` reads the
 * record through small typed readers that stop at the first error, so a snapshot is either
 * complete or refused. `sync_app_menu` then sets the recorded items, rebuilds the two document
 * lists when their signature differs from the stored one, restores the marks and finally sets the
 * ready flag that quit handling reads. It needs the `AppMenu` that `build` registers, as does
 * `menu_accelerators`.
 */
#include "app_menu/menu_state.hpp"

#include <algorithm>

#include "app_core/command_bridge.hpp"

namespace app_menu {
namespace {

using shell::Json;

// Wraps the bridge's mismatch text in an error, so that the readers below word a wrong type in the
// same way.
shell::Error invalid_type(const Json& v, const std::string& expected) {
  return shell::fail(bridge::type_mismatch(v, expected));
}

// Nothing is converted: a number or null in place of a string is an error.
shell::Result<std::string> text(const Json& v) {
  if (!v.is_string()) return invalid_type(v, "a string");
  return v.get<std::string>();
}

// One wrong element fails the whole list; a partial list is never returned.
shell::Result<std::vector<std::string>> texts(const Json& v) {
  if (!v.is_array()) return invalid_type(v, "a sequence");
  std::vector<std::string> out;
  for (const auto& e : v) {
    auto t = text(e);
    if (!t) return std::move(t).take_error();
    out.push_back(std::move(*t));
  }
  return out;
}

/// The fields of a record in order, from its object or array form.
shell::Result<std::vector<const Json*>> fields(const Json& v, const char* record,
                                               const std::vector<const char*>& names) {
  // The pointers refer into `v`, so `v` must outlive the result.
  std::vector<const Json*> out;
  if (v.is_object()) {
    for (const char* name : names) {
      // Names are looked up in the given order, so the first missing one is reported. A field that
      // is present but null passes here and fails later in the reader for its type.
      auto it = v.find(name);
      if (it == v.end()) return shell::fail(std::string("missing field `") + name + "`");
      out.push_back(&*it);
    }
    return out;
  }
  if (v.is_array()) {
    const std::string expected =
        std::string("struct ") + record + " with " + std::to_string(names.size()) + " elements";
    // The entry ["m1"] gives "invalid length 1, expected struct DocumentEntry with 2 elements"; an
    // entry of three elements fails on the next check.
    if (v.size() < names.size()) return shell::fail("invalid length " + std::to_string(v.size()) + ", expected " + expected);
    if (v.size() > names.size()) return shell::fail("fewer elements in array");
    for (const auto& e : v) out.push_back(&e);
    return out;
  }
  return invalid_type(v, std::string("struct ") + record);
}

// Each entry is read on its own, so object and array forms may be mixed in one list.
shell::Result<std::vector<DocumentEntry>> entries(const Json& v) {
  if (!v.is_array()) return invalid_type(v, "a sequence");
  std::vector<DocumentEntry> out;
  for (const auto& e : v) {
    auto f = fields(e, "DocumentEntry", {"id", "name"});
    if (!f) return std::move(f).take_error();
    auto id = text(*(*f)[0]);
    if (!id) return std::move(id).take_error();
    auto name = text(*(*f)[1]);
    if (!name) return std::move(name).take_error();
    out.push_back({std::move(*id), std::move(*name)});
  }
  return out;
}

bool contains(const std::vector<std::string>& list, const std::string& id) {
  return std::find(list.begin(), list.end(), id) != list.end();
}

Json entries_json(const std::vector<DocumentEntry>& list) {
  // Keys "id" then "name": sorted order gives exactly that.
  Json out = Json::array();
  for (const auto& e : list) out.push_back(Json{{"id", e.id}, {"name", e.name}});
  return out;
}

// A click on the entry for m1 arrives as "menu-open-map:m1"; without the menu prefix it becomes
// the command "open-map:m1" for the page.
const std::string kOpenMapPrefix = std::string(kMenuPrefix) + "open-map:";

/// Empties one list submenu and fills it with `list`.
shell::Status rebuild(shell::App& app, shell::MenuRef submenu, const std::vector<DocumentEntry>& list,
                      bool open_map, const std::string& active) {
  // The old entries go first, so that none appears twice. `open_map` enables or disables all new
  // entries alike, and `active` decides the mark.
  auto& menus = app.menus();
  auto current = menus.items(submenu);
  if (!current) return std::move(current).take_error();
  for (auto ref : *current) {
    if (auto s = menus.remove(submenu, ref); !s) return s;
  }
  for (const auto& e : list) {
    auto ref = menus.create_check(kOpenMapPrefix + e.id, e.name, open_map, e.id == active, std::nullopt);
    if (!ref) return std::move(ref).take_error();
    if (auto s = menus.append(submenu, {*ref}); !s) return s;
  }
  return shell::ok_status();
}

/// Puts the marks of a list submenu back: only the active map's entry.
shell::Status mark_active(shell::App& app, shell::MenuRef submenu, const std::string& active) {
  auto& menus = app.menus();
  auto current = menus.items(submenu);
  if (!current) return std::move(current).take_error();
  // Entries are matched by native id and not by position, so this also works on a list that was
  // not rebuilt.
  const std::string wanted = kOpenMapPrefix + active;
  for (auto ref : *current) {
    auto id = menus.native_id(ref);
    if (!id) return std::move(id).take_error();
    if (auto s = menus.set_checked(ref, *id == wanted); !s) return s;
  }
  return shell::ok_status();
}

}  // namespace

// The indexes below follow the order of this name list, which is also the order of the array form.
// Moving a name means moving its index too.
shell::Result<MenuSnapshot> decode_snapshot(const Json& value) {
  auto f = fields(value, "MenuSnapshot", {"enabled", "checked", "recent", "tabs", "activeId"});
  if (!f) return std::move(f).take_error();
  MenuSnapshot out;
  auto enabled = texts(*(*f)[0]);
  if (!enabled) return std::move(enabled).take_error();
  auto checked = texts(*(*f)[1]);
  if (!checked) return std::move(checked).take_error();
  auto recent = entries(*(*f)[2]);
  if (!recent) return std::move(recent).take_error();
  auto tabs = entries(*(*f)[3]);
  if (!tabs) return std::move(tabs).take_error();
  auto active = text(*(*f)[4]);
  if (!active) return std::move(active).take_error();
  out.enabled = std::move(*enabled);
  out.checked = std::move(*checked);
  out.recent = std::move(*recent);
  out.tabs = std::move(*tabs);
  out.activeId = std::move(*active);
  return out;
}

// One map m1 named "Plan", recent but not open in a tab, active and with opening allowed, gives
// [[{"id":"m1","name":"Plan"}],[],"m1",true]. A change of name, order, active map or permission
// therefore changes the text.
std::string list_signature_of(const MenuSnapshot& snapshot, bool open_map) {
  Json sig = Json::array({entries_json(snapshot.recent), entries_json(snapshot.tabs), snapshot.activeId, open_map});
  // With the replace handler, invalid UTF-8 in a name becomes the replacement character; the
  // default handler would throw.
  return sig.dump(-1, ' ', false, Json::error_handler_t::replace);
}

shell::Status sync_app_menu(shell::App& app, const MenuSnapshot& snapshot) {
  AppMenu* menu = app.state().find<AppMenu>();
  if (menu == nullptr) return shell::fail("The application menu is not built");
  auto& menus = app.menus();

  // An item whose id is not in the enabled list is turned off, quit included. Listed ids that
  // match no item have no effect.
  for (const auto& [id, ref] : menu->plain_items) {
    if (auto s = menus.set_enabled(ref, contains(snapshot.enabled, id)); !s) return s;
  }
  for (const auto& [id, ref] : menu->check_items) {
    if (auto s = menus.set_enabled(ref, contains(snapshot.enabled, id)); !s) return s;
    if (auto s = menus.set_checked(ref, contains(snapshot.checked, id)); !s) return s;
  }

  // No item of the bar has this id; it is the switch for the entries of both lists.
  const bool open_map = contains(snapshot.enabled, "open-map");
  const std::string signature = list_signature_of(snapshot, open_map);
  // Comparing and storing happen under one lock. The stored text starts empty and a signature
  // begins with a bracket, so the first sync finds a difference and fills the lists.
  auto changed = menu->list_signature.with([&](std::string& stored) {
    const bool differs = stored != signature;
    stored = signature;
    return differs;
  });
  if (!changed) return std::move(changed).take_error();

  if (*changed) {
    if (auto s = rebuild(app, menu->recent_submenu, snapshot.recent, open_map, snapshot.activeId); !s) return s;
    if (auto s = rebuild(app, menu->tabs_submenu, snapshot.tabs, open_map, snapshot.activeId); !s) return s;
  }
  // A click on an entry toggles its mark natively; this puts the marks back.
  if (auto s = mark_active(app, menu->recent_submenu, snapshot.activeId); !s) return s;
  if (auto s = mark_active(app, menu->tabs_submenu, snapshot.activeId); !s) return s;

  // Reached only when every menu call above succeeded; from now on quit is sent to the page.
  menu->ready.store(true);
  return shell::ok_status();
}

// Works as soon as the menu is built, before any sync. Keys are bare ids, as in "save" with
// "CmdOrCtrl+S", and items without an accelerator are absent.
shell::Result<shell::Json> menu_accelerators(shell::App& app) {
  const AppMenu* menu = app.state().find<AppMenu>();
  if (menu == nullptr) return shell::fail("The application menu is not built");
  Json out = Json::object();
  for (const auto& [id, accel] : menu->accelerator_texts) out[id] = accel;
  return out;
}

}  // namespace app_menu
