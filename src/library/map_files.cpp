/*
 * Finds the map files of a folder, reads and checks each one, and hands back its parsed value with
 * a compact text for comparison. A load lists the folder first, which stamps each file, then reads
 * file by file; a stamp that still matches a cache entry answers without opening the file. One bad
 * file costs only itself, while a folder that cannot be listed fails the load. Stamps must be
 * taken before the bytes are read, and the cache has no lock of its own.
 */
#include "library/map_files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstring>

#include "library/store.hpp"

namespace library {
namespace {

/// The name used in messages: the last component when it is UTF-8, else "map".
std::string message_name(const fs::path& path) {
  std::string name = path.filename().string();
  if (name.empty() || !valid_utf8(name)) return "map";
  return name;
}

/// Reads a whole file; the errno of the failure otherwise.
shell::Result<std::string> read_all(const fs::path& path, int* err) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *err = errno;
    return shell::fail(os_error(errno));
  }
  std::string out;
  struct stat st {};
  // The size is only a hint for the buffer: the loop below reads until end of file, so a file that
  // grows or shrinks meanwhile is still taken as found.
  if (::fstat(fd, &st) == 0 && st.st_size > 0) out.reserve(static_cast<std::size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      *err = errno;
      ::close(fd);
      // Uses the saved code because close may have changed errno.
      return shell::fail(os_error(*err));
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

// Splits by text alone, without touching the disk: "/a//b/" gives "/", "a", "b". Links and ".."
// are not resolved, so two spellings of one folder through a link compare as different.
std::vector<std::string> components(const fs::path& p) {
  std::vector<std::string> out;
  for (const auto& part : p) {
    const std::string s = part.string();
    if (s.empty() || s == "/") {
      // The root stays as one component; empty ones (a trailing or a doubled
      // separator) carry no name.
      if (s == "/" && out.empty()) out.push_back(s);
      continue;
    }
    out.push_back(s);
  }
  return out;
}

}  // namespace

// For a missing file on Linux this reads "No such file or directory (os error 2)".
std::string os_error(const std::error_code& ec) {
  return ec.message() + " (os error " + std::to_string(ec.value()) + ")";
}

std::string os_error(int err) { return os_error(std::error_code(err, std::generic_category())); }

bool regular_file_at(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool folder_at(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// False also covers a dangling link or a parent folder that may not be searched, not just a free
// name.
bool exists_at(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

bool same_path(const fs::path& a, const fs::path& b) { return components(a) == components(b); }

// Fills the same fields in the same units as stamp_of; if the two drifted apart, a stamp from a
// listing would never equal one taken here for the same file.
std::optional<FileStamp> file_stamp(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  FileStamp s;
  s.size = static_cast<std::uintmax_t>(st.st_size);
  // The seconds are widened before multiplying, so the product is 64-bit: 2 s and 5 ns give
  // 2000000005.
  s.mtime_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  s.ctime_ns = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  s.inode = st.st_ino;
  s.device = st.st_dev;
  return s;
}

// The pointer leads into the table and holds only until that entry is replaced or dropped; copy
// the map to keep it longer.
const LoadedMap* MapFileCache::find(const fs::path& path, const FileStamp& stamp) const {
  auto it = entries_.find(path.string());
  if (it == entries_.end() || !(it->second.first == stamp)) return nullptr;
  return &it->second.second;
}

void MapFileCache::put(const fs::path& path, const FileStamp& stamp, LoadedMap map) {
  // A file changed within the file system's clock granularity could change
  // again without its stamp changing (same size, same time, same inode), so
  // only files whose last change is safely in the past are kept.
  const std::int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
  // With the two-second limit, a file modified 1.5 s ago is dropped and one modified 3 s ago is
  // kept. A time in the future counts as too recent as well. Erasing also removes what an earlier
  // version of the file left here.
  if (stamp.mtime_ns > now - kSettledNs) {
    entries_.erase(path.string());
    return;
  }
  entries_[path.string()] = {stamp, std::move(map)};
}

void MapFileCache::put_written(const fs::path& path, const FileStamp& stamp, LoadedMap map) {
  entries_[path.string()] = {stamp, std::move(map)};
}

// Paths are matched by their exact text, so they must be spelled as they were in put. Entries of
// other folders go too, since their paths are not in the list.
void MapFileCache::retain(const std::vector<fs::path>& keep) {
  std::unordered_map<std::string, std::pair<FileStamp, LoadedMap>> kept;
  for (const auto& p : keep) {
    auto it = entries_.find(p.string());
    if (it != entries_.end()) kept.emplace(it->first, std::move(it->second));
  }
  entries_ = std::move(kept);
}

std::string map_file_text(const Json& map) {
  Json wrapper = Json::object();
  wrapper["map"] = map;
  wrapper["version"] = 1;
  return pretty_json(wrapper) + "\n";
}

std::string fingerprint(const Json& map) { return compact_json(map); }

namespace {

FileStamp stamp_of(const struct stat& st) {
  FileStamp s;
  s.size = static_cast<std::uintmax_t>(st.st_size);
  s.mtime_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  s.ctime_ns = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  s.inode = st.st_ino;
  s.device = st.st_dev;
  return s;
}

/// Reads one map file; `stamp` (taken before reading) keys the cache.
shell::Result<LoadedMap> read_stamped(const fs::path& path, const std::optional<FileStamp>& stamp,
                                      MapFileCache* cache) {
  // The stamp is taken before reading: a file replaced meanwhile then has a
  // newer stamp than the one kept, and is read again next time.
  if (cache != nullptr && stamp) {
    // The copy shares the value and the fingerprint with the cache, so a hit costs no parsing.
    if (const LoadedMap* hit = cache->find(path, *stamp)) return *hit;
  }
  const std::string name = message_name(path);
  int err = 0;
  auto bytes = read_all(path, &err);
  if (!bytes) return shell::fail("Could not read " + name + ": " + bytes.error());
  const std::string bad = "Could not read " + name;
  if (bytes->empty() || !valid_utf8(*bytes)) return shell::fail(bad);
  auto parsed = parse_json(*bytes);
  if (!parsed || !parsed->is_object()) return shell::fail(bad);
  Json map;
  // The wrapper is tried first: an object with both "map" and "rootId" counts as a wrapper, and a
  // "map" that is not an object fails below instead of falling back to the bare form. The
  // "version" member is not looked at.
  if (auto wrapped = parsed->find("map"); wrapped != parsed->end()) {
    map = std::move(*wrapped);
  } else if (parsed->contains("rootId")) {
    map = std::move(*parsed);
  } else {
    return shell::fail(bad);
  }
  if (!map.is_object()) return shell::fail(bad);
  auto id = map.find("id");
  if (id == map.end() || !id->is_string() || id->get_ref<const std::string&>().empty()) return shell::fail(bad);
  std::string map_id = id->get<std::string>();
  if (!validate_map(map, map_id)) return shell::fail(bad);
  LoadedMap loaded;
  loaded.id = std::move(map_id);
  // Must come before the next line, which moves the map away.
  loaded.fingerprint = std::make_shared<const std::string>(fingerprint(map));
  loaded.value = std::make_shared<const Json>(std::move(map));
  // Reached only by a map that passed every check, so failures are never cached.
  if (cache != nullptr && stamp) cache->put(path, *stamp, loaded);
  return loaded;
}

}  // namespace

shell::Result<LoadedMap> read_map_file(const fs::path& path, MapFileCache* cache) {
  return read_stamped(path, cache != nullptr ? file_stamp(path) : std::nullopt, cache);
}

shell::Result<LoadedMap> read_map_file(const fs::path& path, const FileStamp& stamp, MapFileCache* cache) {
  return read_stamped(path, stamp, cache);
}

shell::Result<std::vector<ListedFile>> list_map_files(const fs::path& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return shell::fail(os_error(errno));
  // Belongs to the open folder stream and is closed with it, so it needs no close of its own.
  const int dfd = ::dirfd(dir);
  std::vector<std::pair<std::string, FileStamp>> kept;
  for (;;) {
    // readdir returns null both at the end and on an error; only an errno cleared beforehand tells
    // the two apart.
    errno = 0;
    const struct dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      if (errno != 0) {
        const int err = errno;
        ::closedir(dir);
        return shell::fail(os_error(err));
      }
      break;
    }
    const std::string_view name(entry->d_name);
    if (name.empty() || name[0] == '.') continue;
    const auto dot = name.rfind('.');
    // Counts the letters after the last dot: "plan.opalwright" has 15 bytes with the dot at 4, and
    // 15 - 4 - 1 = 10. "plan.opalwright.bak" leaves 3 and is passed over.
    if (dot == std::string_view::npos || name.size() - dot - 1 != 10) continue;
    bool extension = true;
    static constexpr std::string_view kExt = "opalwright";
    for (std::size_t k = 0; k < 10; ++k) {
      char c = name[dot + 1 + k];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
      if (c != kExt[k]) extension = false;
    }
    if (!extension || !valid_utf8(name)) continue;
    // Regular files only, symbolic links followed.
    struct stat st {};
    // Looked up relative to the open folder. An entry that vanished since it was listed, or a
    // dangling link, is skipped without failing the listing.
    if (::fstatat(dfd, entry->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
    kept.emplace_back(std::string(name), stamp_of(st));
  }
  ::closedir(dir);
  // readdir promises no order, and load_maps lets the first of two files with one id win, so
  // sorting makes that choice the same on every load. By bytes, "B" comes before "a".
  std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<ListedFile> out;
  out.reserve(kept.size());
  for (auto& [name, stamp] : kept) out.push_back(ListedFile{folder / name, stamp});
  return out;
}

shell::Result<std::vector<fs::path>> map_files(const fs::path& folder) {
  auto listed = list_map_files(folder);
  if (!listed) return std::move(listed).take_error();
  std::vector<fs::path> out;
  out.reserve(listed->size());
  for (auto& f : *listed) out.push_back(std::move(f.path));
  return out;
}

shell::Result<FolderMaps> load_maps(const fs::path& folder, MapFileCache* cache) {
  auto files = list_map_files(folder);
  if (!files) return std::move(files).take_error();
  FolderMaps out;
  std::vector<fs::path> paths;
  paths.reserve(files->size());
  for (const auto& file : *files) {
    paths.push_back(file.path);
    auto loaded = read_stamped(file.path, file.stamp, cache);
    if (!loaded) {
      out.unreadable.push_back(file.path.filename().string());
      continue;
    }
    // A later file with the same id is dropped silently; it is not named in the unreadable list.
    out.maps.emplace(loaded->id, std::move(*loaded));  // the first file listed keeps its id
  }
  // The list includes unreadable files, so only entries for files no longer listed go. A failed
  // listing returns earlier and leaves the cache as it was.
  if (cache != nullptr) cache->retain(paths);
  return out;
}

}  // namespace library
