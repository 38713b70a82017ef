/*
 * Turns maps and index lists into one canonical store text, and judges texts that come the other
 * way. Composing settles Trash first, because tabs, favourites and the active map may name only
 * maps outside it, and then splices each map's ready-made compact text in unchanged. On the way
 * in, a text is parsed, tested for being a pointer and only then checked map by map, so a pointer
 * is refused with its own message. No state is kept between calls.
 */
#include "library/store.hpp"

#include <algorithm>
#include <set>

namespace library {
namespace {

bool contains(const std::vector<std::string>& list, const std::string& id) {
  return std::find(list.begin(), list.end(), id) != list.end();
}

void append_id_list(std::string& out, const std::vector<std::string>& ids) {
  out += '[';
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i > 0) out += ',';
    out += json_string_literal(ids[i]);
  }
  out += ']';
}

bool is_blank(std::string_view text) {
  // JSON white space is all a store text may carry around its value.
  return text.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos;
}

}  // namespace

std::string compose_store(const std::map<std::string, ComposedMap>& maps, const IndexLists& index) {
  // 1. Trash: index order first (repeats kept), then maps marked trashedAt.
  std::vector<std::string> trash;
  // Index ids with no map in `maps` are dropped here, so a stale index cannot bring back a deleted
  // map.
  for (const auto& id : index.trash) {
    if (maps.count(id)) trash.push_back(id);
  }
  for (const auto& [id, map] : maps) {
    // Only the presence of the key counts, whatever its value.
    if (map.value != nullptr && map.value->is_object() && map.value->contains("trashedAt") && !contains(trash, id)) {
      trash.push_back(id);
    }
  }
  // One map always stays out of Trash. Repeated ids count as one map each
  // time they appear, so the list is cut until some map is free of it.
  std::set<std::string> trashed(trash.begin(), trash.end());
  // For maps a and b with trash [a, a, b], the first pass removes one a, but the other keeps it in
  // `trashed`; the second pass frees a, leaving [b] and one live map.
  while (!maps.empty() && !trash.empty() && trashed.size() >= maps.size()) {
    const std::string first = trash.front();
    trash.erase(trash.begin());
    if (!contains(trash, first)) trashed.erase(first);
  }
  // Defined after the cut above, so a map just freed from Trash counts as live for the lists
  // below.
  auto live = [&](const std::string& id) { return maps.count(id) && !trashed.count(id); };

  // 2. Tabs and favourites: live maps only, index order.
  std::vector<std::string> tabs, favorites;
  for (const auto& id : index.open_tabs) {
    if (live(id)) tabs.push_back(id);
  }
  for (const auto& id : index.favorites) {
    if (live(id)) favorites.push_back(id);
  }

  // 3. Active map.
  std::string active;
  if (live(index.active_map_id)) {
    active = index.active_map_id;
  } else if (!tabs.empty()) {
    active = tabs.front();
  } else {
    // Takes the lowest live id. The cut guarantees one whenever there are maps, so `active` stays
    // empty only for an empty library.
    for (const auto& [id, map] : maps) {
      if (!trashed.count(id)) {
        active = id;
        break;
      }
    }
  }
  // 4. A lone active map becomes the only tab.
  if (tabs.empty() && !active.empty()) tabs.push_back(active);

  // 5. Keys in ascending order: activeMapId, favorites, maps, openTabs, trash, version.
  std::size_t size = 128;
  // Only an estimate to avoid regrowth: the 8 spare bytes per map cover quotes, colon and comma,
  // and escaped ids may need more.
  for (const auto& [id, map] : maps) {
    if (map.included) size += id.size() + map.compact->size() + 8;
  }
  std::string out;
  out.reserve(size);
  out += "{\"activeMapId\":" + json_string_literal(active) + ",\"favorites\":";
  append_id_list(out, favorites);
  out += ",\"maps\":{";
  bool first = true;
  for (const auto& [id, map] : maps) {
    if (!map.included) continue;
    // The comma depends on what was written, not on position, since maps left out may come before
    // the first one included.
    if (!first) out += ',';
    first = false;
    out += json_string_literal(id);
    out += ':';
    out += *map.compact;
  }
  out += "},\"openTabs\":";
  append_id_list(out, tabs);
  out += ",\"trash\":";
  append_id_list(out, trash);
  out += ",\"version\":1}";
  return out;
}

// The entries point into `maps`, which outlives the inner call.
std::string compose_store(const std::map<std::string, Json>& maps, const IndexLists& index) {
  std::map<std::string, ComposedMap> composed;
  for (const auto& [id, value] : maps) {
    composed.emplace(id, ComposedMap{&value, std::make_shared<const std::string>(compact_json(value))});
  }
  return compose_store(composed, index);
}

std::string empty_library_store() { return compose_store(std::map<std::string, ComposedMap>{}, IndexLists{}); }

// The root is checked before the nodes, so a map lacking both is reported as missing its root. A
// rootId that names no node gets the same message.
shell::Status validate_map(const Json& map, std::string_view id) {
  const std::string root_message = "Map " + std::string(id) + " is missing its root";
  if (!map.is_object()) return shell::fail(root_message);
  auto root = map.find("rootId");
  if (root == map.end() || !root->is_string()) return shell::fail(root_message);
  auto nodes = map.find("nodes");
  if (nodes == map.end() || !nodes->is_object()) return shell::fail("Map " + std::string(id) + " is missing its nodes");
  if (!nodes->contains(root->get_ref<const std::string&>())) return shell::fail(root_message);
  return shell::ok_status();
}

shell::Result<Json> parse_store_for_save(std::string_view text) {
  auto parsed = parse_json(text);
  if (!parsed) return shell::fail(kInvalidLibraryData);
  // Must precede the checks on `maps`: a pointer may have none and would then be reported as
  // invalid data.
  if (value_is_store_pointer(*parsed)) return shell::fail(kRefusePointer);
  if (!parsed->is_object()) return shell::fail(kInvalidLibraryData);
  auto maps = parsed->find("maps");
  if (maps == parsed->end() || !maps->is_object()) return shell::fail(kInvalidLibraryData);
  for (const auto& [id, map] : maps->items()) {
    if (auto ok = validate_map(map, id); !ok) return std::move(ok).take_error();
  }
  return std::move(*parsed);
}

// The "local-pointer" role decides alone, even if maps are present. Otherwise libraryMode must be
// true with no maps to show: {"libraryMode":true,"maps":{}} is a pointer, and the same object with
// one map is a store.
bool value_is_store_pointer(const Json& value) {
  if (!value.is_object()) return false;
  auto role = value.find("storageRole");
  if (role != value.end() && role->is_string() && role->get_ref<const std::string&>() == "local-pointer") return true;
  auto mode = value.find("libraryMode");
  if (mode != value.end() && mode->is_boolean() && mode->get<bool>()) {
    auto maps = value.find("maps");
    return !(maps != value.end() && maps->is_object() && !maps->empty());
  }
  return false;
}

bool store_json_is_pointer(std::string_view text) {
  auto parsed = parse_json(text);
  return parsed && value_is_store_pointer(*parsed);
}

// Looks only for a member in `maps`, not at its shape; Library::migrate validates each map
// afterwards.
bool legacy_payload_has_maps(const std::optional<std::string>& text) {
  if (!text || is_blank(*text)) return false;
  auto parsed = parse_json(*text);
  if (!parsed || value_is_store_pointer(*parsed) || !parsed->is_object()) return false;
  auto maps = parsed->find("maps");
  return maps != parsed->end() && maps->is_object() && !maps->empty();
}

// Repeated strings are kept, so ["a",1,"a"] gives a twice.
std::vector<std::string> string_array(const Json& value, std::string_view key) {
  std::vector<std::string> out;
  if (!value.is_object()) return out;
  auto it = value.find(key);
  if (it == value.end() || !it->is_array()) return out;
  for (const auto& e : *it) {
    if (e.is_string()) out.push_back(e.get<std::string>());
  }
  return out;
}

}  // namespace library
