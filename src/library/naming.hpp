// Map file names: titles cleaned into stems every file system accepts, free
// names in a folder, whether a name still follows its title, plain-name
// checks and the search for a map's file by id.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "library/map_files.hpp"

namespace library {

/// A process-wide unique number: the clock in nanoseconds XOR a counter.
std::uint64_t next_nonce();

/// The file-name stem of a title: unsafe characters become spaces, white
/// space collapses, full stops and spaces are stripped from both ends, at
/// most 80 characters; "Untitled map" when nothing is left.
std::string sanitize_title(std::string_view title);

/// The first free name "stem.opalwright", "stem 2.opalwright" ... up to
/// 10,000; a name whose path is `keep` counts as free. Never fails.
std::string unique_file_name(const fs::path& folder, std::string_view title, const std::optional<fs::path>& keep);

/// Whether `stem` is the cleaned title, or it followed by a space and a
/// number from 2 to 4,294,967,295 written plainly.
bool filename_tracks_title(std::string_view stem, std::string_view title);

/// `text` without Unicode white space at either end.
std::string trim_white_space(std::string_view text);

/// A map's title: its `name` when that is a string that is not blank,
/// trimmed; otherwise "Untitled map".
std::string map_title(const Json& map);

/// Whether `name` is one plain file-name component.
bool safe_file_name(std::string_view name);

/// The last component of a path when it is a safe UTF-8 name, else the
/// error "Invalid file name".
shell::Result<std::string> file_name(const fs::path& path);

/// The first readable map file (listing order) holding `id`; unreadable
/// files are passed over. The error is the listing's.
shell::Result<std::optional<fs::path>> find_file_for_id(const fs::path& folder, std::string_view id,
                                                        MapFileCache* cache = nullptr);

inline constexpr const char* kInvalidFileName = "Invalid file name";
inline constexpr const char* kUntitledMap = "Untitled map";

}  // namespace library
