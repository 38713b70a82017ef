// The host's side of the store format: composing a store from the maps on
// disk and the index, the checks a store passes before it is saved, and the
// recognition of page-storage pointers and older page stores. Pure: no file
// access, no locks.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "library/json_text.hpp"
#include "shell/result.hpp"

namespace library {

/// The lists of the library index that shape a composed store.
struct IndexLists {
  std::string active_map_id;
  std::vector<std::string> open_tabs;
  std::vector<std::string> favorites;
  std::vector<std::string> trash;
};

/// One map as composing needs it: its value (for `trashedAt`) and its
/// compact sorted text (its fingerprint), spliced into the store as it is.
struct ComposedMap {
  const Json* value;
  std::shared_ptr<const std::string> compact;
  /// Whether the map's text goes into the store; one left out still counts
  /// for the lists (a scan's delta carries only the maps that changed).
  bool included = true;
};

/// The compact store text, keys ascending at every level, from every map
/// read from the folder (ascending id order, trashed ones included) and the
/// index's lists. One map always stays out of Trash.
std::string compose_store(const std::map<std::string, ComposedMap>& maps, const IndexLists& index);
/// Convenience form over plain values.
std::string compose_store(const std::map<std::string, Json>& maps, const IndexLists& index);

/// The composed form of a library with no maps.
std::string empty_library_store();

/// Ok when `rootId` is a string naming a member of the object `nodes`; else
/// "Map {id} is missing its root" or "Map {id} is missing its nodes".
shell::Status validate_map(const Json& map, std::string_view id);

/// The parsed store when it may be saved: JSON, not a pointer, an object
/// `maps` whose every map passes `validate_map` (ascending id order).
shell::Result<Json> parse_store_for_save(std::string_view text);

/// Whether a value is a page-storage pointer rather than a store.
bool value_is_store_pointer(const Json& value);
/// The same for a JSON text; text that does not parse is not a pointer.
bool store_json_is_pointer(std::string_view text);

/// Whether an older page store holds at least one map: false for nothing,
/// blank text, text that is not JSON and pointers.
bool legacy_payload_has_maps(const std::optional<std::string>& text);

/// The string elements of the array under `key`, in order; non-strings are
/// skipped; empty when the key is missing or not an array.
std::vector<std::string> string_array(const Json& value, std::string_view key);

inline constexpr const char* kInvalidLibraryData = "Invalid library data";
inline constexpr const char* kRefusePointer = "Refusing to save local storage pointer as library data";

}  // namespace library
