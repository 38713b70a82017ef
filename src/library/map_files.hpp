// Map files in the library folder: which entries count as map files, how one
// is read and how a whole folder is loaded. Loading can keep what each file
// held, keyed by its size, modification time and inode, so a folder that did
// not change is not read again.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "library/json_text.hpp"
#include "shell/result.hpp"

namespace library {

namespace fs = std::filesystem;

inline constexpr const char* kMapExtension = ".opalwright";

/// One map read from a file: its id, its value and its fingerprint.
struct LoadedMap {
  std::string id;
  std::shared_ptr<const Json> value;
  std::shared_ptr<const std::string> fingerprint;
};

/// What identifies one version of a file without reading it.
struct FileStamp {
  std::uintmax_t size = 0;
  std::int64_t mtime_ns = 0;
  std::uint64_t inode = 0;
  std::uint64_t device = 0;
  std::int64_t ctime_ns = 0;
  bool operator==(const FileStamp&) const = default;
};

/// What each map file held when it was last read, by path. Files changed in
/// the last two seconds are not kept (their stamp may not show a change). Owned by the
/// library state; callers hold its lock.
class MapFileCache {
 public:
  /// The entry for `path` when its stamp is still `stamp`.
  const LoadedMap* find(const fs::path& path, const FileStamp& stamp) const;
  void put(const fs::path& path, const FileStamp& stamp, LoadedMap map);
  /// Keeps what this process has just written itself: the file is a new one
  /// (a rename gave it a new inode), so any later replacement shows.
  void put_written(const fs::path& path, const FileStamp& stamp, LoadedMap map);
  /// Drops entries for paths that are not in `keep` (files gone from disk).
  void retain(const std::vector<fs::path>& keep);
  void clear() { entries_.clear(); }

 private:
  static constexpr std::int64_t kSettledNs = 2'000'000'000;
  std::unordered_map<std::string, std::pair<FileStamp, LoadedMap>> entries_;
};

/// The stamp of the file at `path` (links followed), or nothing.
std::optional<FileStamp> file_stamp(const fs::path& path);

/// The map record as written in a file: {"map": ..., "version": 1}, sorted
/// keys, two-space indentation and a final line feed.
std::string map_file_text(const Json& map);

/// The compact sorted text of a map, by which two copies are compared.
std::string fingerprint(const Json& map);

/// Reads one map file: a wrapper with a member "map", or a bare record with
/// `rootId`; the map needs a non-empty string `id` and must pass
/// `validate_map`. Errors: "Could not read {name}: {os error}" when the file
/// cannot be read, "Could not read {name}" for any other fault.
shell::Result<LoadedMap> read_map_file(const fs::path& path, MapFileCache* cache = nullptr);

/// One listed map file and its stamp at listing time.
struct ListedFile {
  fs::path path;
  FileStamp stamp;
};

/// The map files of a folder with their stamps, as `map_files` lists them.
shell::Result<std::vector<ListedFile>> list_map_files(const fs::path& folder);

/// Reads a map file whose stamp was taken (by a listing) before the read:
/// the cache answers when the stamp still matches what it holds.
shell::Result<LoadedMap> read_map_file(const fs::path& path, const FileStamp& stamp, MapFileCache* cache);

/// Map-file paths of a folder: regular files (links followed), names valid
/// UTF-8, not hidden, extension "opalwright" in any letter case; sorted by
/// name bytes. The error is the system's description alone.
shell::Result<std::vector<fs::path>> map_files(const fs::path& folder);

/// The readable maps of a folder and the map files that could not be read.
struct FolderMaps {
  /// By id, ascending; of two files holding one id the first listed wins.
  std::map<std::string, LoadedMap> maps;
  /// The names of the listed map files that could not be read, in listing
  /// order. They are read again by every load, so one that has been mended
  /// (a sync tool finished writing it) comes in by itself.
  std::vector<std::string> unreadable;
};

/// Every readable map of a folder. Only a failure to list the folder fails
/// the load; an unreadable map file is named in `unreadable` and leaves the
/// other maps loaded.
shell::Result<FolderMaps> load_maps(const fs::path& folder, MapFileCache* cache = nullptr);

/// The system's description of an error code.
std::string os_error(const std::error_code& ec);
/// The system's description of errno.
std::string os_error(int err);

/// Whether `path` is a regular file, links followed.
bool regular_file_at(const fs::path& path);
/// Whether `path` is a folder, links followed.
bool folder_at(const fs::path& path);
/// Whether metadata of `path` can be read at all (links followed).
bool exists_at(const fs::path& path);
/// Path comparison component by component (a trailing separator or a doubled
/// one makes no difference).
bool same_path(const fs::path& a, const fs::path& b);

}  // namespace library
