// The hidden library index: which file holds each map, and the library-wide
// lists (tabs, favourites, Trash, the active map).
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "library/store.hpp"

namespace library {

inline constexpr const char* kIndexName = ".opalwright-library.json";

/// One member of the index's `files`.
struct FileEntry {
  std::string file;
  bool tracks_title = true;
  bool operator==(const FileEntry&) const = default;
};

/// The content of the library index.
struct Index {
  std::uint32_t version = 1;
  std::string active_map_id;
  std::vector<std::string> open_tabs;
  std::vector<std::string> favorites;
  std::vector<std::string> trash;
  std::map<std::string, FileEntry> files;

  IndexLists lists() const { return {active_map_id, open_tabs, favorites, trash}; }
};

/// Reads an index text; nothing when it is not exactly an `Index` (a member
/// given twice, a missing `version`, a wrong type anywhere).
std::optional<Index> parse_index(std::string_view text);

/// The index of a folder, or the default index when the file is missing,
/// unreadable or malformed. Never fails.
Index read_index(const std::filesystem::path& folder);

/// The raw bytes of a folder's index file, or nothing when it cannot be read.
std::optional<std::string> read_index_bytes(const std::filesystem::path& folder);
/// The index those bytes hold, or the default index.
Index index_from_bytes(const std::optional<std::string>& bytes);

/// The index as written: two-space indentation, members in their fixed
/// order, `files` by id, no final line feed.
std::string index_text(const Index& index);

}  // namespace library
