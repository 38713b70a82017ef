// Saving a store: one file per map, renamed when its title changes, never
// written over a copy someone else changed on disk, then the index.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "library/atomic_write.hpp"
#include "library/library.hpp"
#include "library/naming.hpp"

namespace library {
namespace {

std::string stem_of(const std::string& name) {
  const auto dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

bool fingerprints_equal(const std::shared_ptr<const std::string>& a, const std::shared_ptr<const std::string>& b) {
  return a && b && (a == b || *a == *b);
}

/// The map files seen by the save guard, by name, with their stamps; kept up
/// to date as the save writes and renames, so that each map's file is not
/// looked up again.
using Listed = std::map<std::string, FileStamp>;

/// The save guard: refuses a store that would drop maps found on disk.
shell::Status validate_store_save(const fs::path& folder, std::size_t store_maps,
                                  const std::vector<std::string>& deleted, MapFileCache& cache, Listed& listed) {
  std::set<std::string> on_disk;
  // A file that cannot be read is a map on disk the page cannot hold. It
  // counts against an empty save, but a save never writes, moves or removes
  // it, so it stays on disk whatever the page sends: for the drop check it
  // is on both sides. Counting it only on the disk's side would refuse every
  // save while two or more files are unreadable.
  std::size_t unreadable = 0;
  if (folder_at(folder)) {
    auto files = list_map_files(folder);
    if (!files) return std::move(files).take_error();
    for (const auto& file : *files) {
      listed[file.path.filename().string()] = file.stamp;
      if (auto loaded = read_map_file(file.path, file.stamp, &cache)) {
        on_disk.insert(loaded->id);
      } else {
        ++unreadable;
      }
    }
  }
  const std::size_t d = on_disk.size() + unreadable;
  // Each deleted id counts once, so a repeated id cannot hide a missing map.
  std::set<std::string> deleted_on_disk;
  for (const auto& id : deleted) {
    if (on_disk.count(id)) deleted_on_disk.insert(id);
  }
  const std::size_t e = deleted_on_disk.size();
  const std::size_t r = e >= d ? 0 : d - e;
  const std::size_t m = store_maps;
  if (m == 0 && r > 0) {
    return shell::fail("Refusing empty library save while " + std::to_string(r) + " map file(s) remain on disk");
  }
  const std::size_t kept = m + unreadable;
  if (r > kept && r - kept >= 2) {
    return shell::fail("Refusing save that would drop " + std::to_string(r - kept) + " maps (disk has " +
                       std::to_string(d) + ", save has " + std::to_string(m) + ")");
  }
  return shell::ok_status();
}

}  // namespace

shell::Result<SaveReport> Library::persist_store(const Json& store, bool report_recreation,
                                                 const std::optional<std::set<std::string>>& dirty,
                                                 const std::vector<std::string>& deleted,
                                                 const std::optional<std::set<std::string>>& held) {
  // A. Guards, before anything is created or changed.
  if (value_is_store_pointer(store)) return shell::fail(kRefusePointer);
  const Json* maps = nullptr;
  if (store.is_object()) {
    auto it = store.find("maps");
    if (it != store.end() && it->is_object()) maps = &*it;
  }
  // The maps the page holds: those sent, and with `held` every one it named.
  std::set<std::string> holds = held.value_or(std::set<std::string>{});
  if (maps != nullptr) {
    for (const auto& [key, value] : maps->items()) holds.insert(key);
  }
  const std::size_t m = holds.size();
  if (maps != nullptr || held) {
    for (const auto& id : deleted) {
      if (holds.count(id)) return shell::fail("Refusing to delete map " + id + " still present in save payload");
    }
  }
  const fs::path folder = directory();
  Listed listed;
  if (auto guard = validate_store_save(folder, m, deleted, cache_, listed); !guard) return std::move(guard).take_error();
  // Whether folder/name is a regular file: a listed map file is; any other
  // name is asked of the file system.
  auto regular = [&](const std::string& name) { return listed.count(name) > 0 || regular_file_at(folder / name); };

  // B. Preparation.
  SaveReport report;
  report.recreated = report_recreation && !exists_at(folder);
  {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return shell::fail(os_error(ec));
  }
  Index index = read_index_cached(folder);
  if (maps == nullptr) return shell::fail(kInvalidLibraryData);

  // C. Explicit deletes.
  for (const auto& id : deleted) {
    auto entry = index.files.find(id);
    if (entry == index.files.end()) continue;  // a file holding that map stays where it is
    const std::string name = entry->second.file;
    index.files.erase(entry);
    const fs::path path = folder / name;
    if (safe_file_name(name) && regular(name)) {
      // Only a file that really holds the deleted map goes: the entry may be
      // stale and name a file another map has taken since.
      auto held = read_map_file(path, &cache_);
      if (held && held->id == id) {
        if (::unlink(path.c_str()) != 0) return shell::fail(os_error(errno));
        listed.erase(name);
      }
    }
    baseline_.erase(id);
  }

  // D. Each map, in ascending key order.
  std::set<std::string> saved;
  for (const auto& [key, original] : maps->items()) {
    // 15. The map is saved under its key: a differing `id` would make the
    // file read back as another map and be duplicated on every save.
    const Json* map = &original;
    Json with_id;
    auto id_it = original.find("id");
    if (id_it == original.end() || !id_it->is_string() || id_it->get_ref<const std::string&>() != key) {
      with_id = original;
      with_id["id"] = key;
      map = &with_id;
    }
    const std::string title = map_title(*map);

    // 16. Choose the file.
    std::string file;
    bool tracks = true;
    bool chosen = false;
    auto entry = index.files.find(key);
    const bool had_entry = entry != index.files.end();
    if (had_entry && safe_file_name(entry->second.file) && regular(entry->second.file)) {
      file = entry->second.file;
      tracks = entry->second.tracks_title;
      chosen = true;
    }
    if (!chosen) {
      auto found = find_file_for_id(folder, key, &cache_);
      if (!found) return std::move(found).take_error();
      if (*found) {
        auto name = file_name(**found);
        if (name) {
          file = *name;
          tracks = filename_tracks_title(stem_of(file), title);
          chosen = true;
        } else if (!had_entry) {
          return shell::fail(kInvalidFileName);
        }
      }
      if (!chosen) {
        file = unique_file_name(folder, title, std::nullopt);
        tracks = true;
      }
    }
    // 17-18.
    if (!safe_file_name(file)) {
      file = unique_file_name(folder, title, std::nullopt);
      tracks = true;
    }
    // A safe name is one component, so the target's parent is the folder.
    if (!safe_file_name(file)) return shell::fail(kInvalidFileName);
    fs::path target = folder / file;

    // 19. The disk copy. A map the page changed is read with a fresh stamp,
    // so a change made by others since the listing is seen before writing.
    const bool is_dirty = !dirty || dirty->count(key) > 0;
    std::shared_ptr<const std::string> disk;
    auto seen = listed.find(file);
    if (seen != listed.end() || regular_file_at(target)) {
      auto held = is_dirty || seen == listed.end() ? read_map_file(target, &cache_)
                                                   : read_map_file(target, seen->second, &cache_);
      if (!held) {
        index.files[key] = FileEntry{file, tracks};
        report.skipped.push_back(key);
        continue;
      }
      if (held->id == key) {
        disk = held->fingerprint;
      } else {
        // Another map's file: leave it alone and take a name of our own.
        file = unique_file_name(folder, title, std::nullopt);
        target = folder / file;
        tracks = true;
      }
    }

    // 20. Renaming follows the title, before and regardless of the write.
    if (tracks && !filename_tracks_title(stem_of(file), title)) {
      const std::string renamed = unique_file_name(folder, title, target);
      if (renamed != file && safe_file_name(renamed)) {
        if (regular(file)) {
          if (::rename(target.c_str(), (folder / renamed).c_str()) != 0) return shell::fail(os_error(errno));
          listed.erase(file);
          if (auto stamp = file_stamp(folder / renamed)) listed[renamed] = *stamp;
        }
        file = renamed;
        target = folder / renamed;
      }
    }

    // 21. The decision.
    auto base = baseline_.find(key);
    const std::shared_ptr<const std::string> b = base != baseline_.end() ? base->second : nullptr;
    bool write = false;
    std::shared_ptr<const std::string> n;
    if (is_dirty) {
      n = std::make_shared<const std::string>(fingerprint(*map));
      if (!disk) {
        write = true;
      } else if (fingerprints_equal(disk, n)) {
        baseline_[key] = disk;
      } else if (fingerprints_equal(b, disk)) {
        write = true;
      } else {
        report.skipped.push_back(key);
      }
    } else if (disk && !fingerprints_equal(b, disk)) {
      // When the baseline already equals the disk copy, comparing the page's
      // copy could only set it to the same text again, so it is skipped.
      n = std::make_shared<const std::string>(fingerprint(*map));
      if (fingerprints_equal(disk, n)) baseline_[key] = disk;
    }
    if (write) {
      if (auto w = atomic_write(target, map_file_text(*map)); !w) return std::move(w).take_error();
      baseline_[key] = n;
      ++report.written;
      if (auto stamp = file_stamp(target)) {
        listed[file] = *stamp;
        cache_.put_written(target, *stamp, LoadedMap{key, std::make_shared<const Json>(*map), n});
      }
    }

    // 22.
    index.files[key] = FileEntry{file, tracks};
    saved.insert(key);
  }

  // E. The index.
  index.version = 1;
  std::string active;
  if (auto it = store.find("activeMapId"); it != store.end() && it->is_string()) active = it->get<std::string>();
  // Maps held but not sent keep the files their index entries name.
  if (held) {
    for (const auto& id : *held) {
      if (index.files.count(id)) saved.insert(id);
    }
  }
  if (!saved.count(active)) active = saved.empty() ? std::string() : *saved.begin();
  index.active_map_id = active;
  index.open_tabs = string_array(store, "openTabs");
  index.favorites = string_array(store, "favorites");
  index.trash = string_array(store, "trash");
  std::string text;
  try {
    text = index_text(index);
  } catch (const std::exception& e) {
    return shell::fail(e.what());
  }
  const fs::path index_path = folder / kIndexName;
  bool same = false;
  if (regular_file_at(index_path)) {
    std::error_code ec;
    const auto size = fs::file_size(index_path, ec);
    if (!ec && size == text.size()) {
      std::string old(text.size(), '\0');
      if (FILE* f = std::fopen(index_path.c_str(), "rb")) {
        same = std::fread(old.data(), 1, old.size(), f) == old.size() && old == text;
        std::fclose(f);
      }
    }
  }
  if (!same) {
    if (auto b = backup_index(folder); !b) return std::move(b).take_error();
    if (auto w = atomic_write(index_path, text); !w) return std::move(w).take_error();
  }
  return report;
}

}  // namespace library
