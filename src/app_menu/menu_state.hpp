// Menu state from the page: the snapshot record, its application to the
// page-run items and the two document lists, and the accelerator table.
#pragma once

#include <string>
#include <vector>

#include "app_menu/app_menu.hpp"
#include "shell/app.hpp"

namespace app_menu {

/// One entry of Recent Maps or Open Tabs.
struct DocumentEntry {
  std::string id;
  std::string name;
};

/// What the menu must show, as the page describes it.
struct MenuSnapshot {
  std::vector<std::string> enabled;
  std::vector<std::string> checked;
  std::vector<DocumentEntry> recent;
  std::vector<DocumentEntry> tabs;
  std::string activeId;
};

/// Reads a snapshot from its object form or its array form (fields in
/// order, entries as [id, name]). Keys other than the fields are ignored.
/// Fails with the reader's message: "missing field `activeId`", "invalid
/// type: ..., expected struct MenuSnapshot", "invalid length 3, expected
/// struct MenuSnapshot with 5 elements", "fewer elements in array".
shell::Result<MenuSnapshot> decode_snapshot(const shell::Json& value);

/// The compact JSON text of [recent, tabs, activeId, open-map].
std::string list_signature_of(const MenuSnapshot& snapshot, bool open_map);

/// Applies a snapshot: enabled states and marks of the page-run items, the
/// two lists (rebuilt only when their signature changed), the active entry's
/// marks, then sets `ready`. The first failing menu operation is returned
/// and `ready` stays as it was.
shell::Status sync_app_menu(shell::App& app, const MenuSnapshot& snapshot);

/// Command id -> accelerator text of every item that has one.
shell::Result<shell::Json> menu_accelerators(shell::App& app);

}  // namespace app_menu
