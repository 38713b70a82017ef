// Switching the library to another folder: a copy that never touches the old
// folder and overwrites a map in the new one only with a copy at least as new.
#include "library/atomic_write.hpp"
#include "library/library.hpp"
#include "library/naming.hpp"

namespace library {
namespace {

struct Destination {
  fs::path file;
  double modified = 0;
};

double modified_of(const Json& map) {
  auto it = map.find("modified");
  return it != map.end() && it->is_number() ? it->get<double>() : 0;
}

std::string stem_or_untitled(const fs::path& path) {
  const std::string stem = path.stem().string();
  return valid_utf8(stem) ? stem : kUntitledMap;
}

/// Makes every `files` entry of `index` agree with what the folder holds:
/// a map's entry names the file it was found in, and an entry naming a file
/// that holds another map goes. Returns whether anything changed.
bool repair_entries(Index& index, const std::map<std::string, Destination>& held) {
  std::map<std::string, std::string> id_of_file;
  for (const auto& [id, d] : held) id_of_file[d.file.filename().string()] = id;
  bool changed = false;
  for (auto it = index.files.begin(); it != index.files.end();) {
    auto own = held.find(it->first);
    if (own != held.end()) {
      const std::string name = own->second.file.filename().string();
      if (it->second.file != name) {
        it->second = FileEntry{name, true};
        changed = true;
      }
      ++it;
    } else if (id_of_file.count(it->second.file)) {
      it = index.files.erase(it);
      changed = true;
    } else {
      ++it;
    }
  }
  return changed;
}

}  // namespace

shell::Result<LibraryStatus> Library::set_location(std::string_view kind_name,
                                                   const std::optional<std::string>& custom_path) {
  // 1. The kind.
  auto kind = parse_kind(kind_name);
  if (!kind) return shell::fail("Unknown library location");
  if (*kind == LocationKind::ICloud && !folder_at(cloud_docs(places_.home))) {
    return shell::fail("iCloud Drive is not available on this Mac.");
  }
  Prefs next = prefs_;
  next.location = *kind;
  if (*kind == LocationKind::Custom) {
    if (!custom_path || custom_path->empty()) return shell::fail("Choose a folder for the library.");
    if (regular_file_at(*custom_path)) return shell::fail("The library location needs to be a folder.");
    next.custom_path = *custom_path;
  }

  // 2-3. The two folders.
  const fs::path old_folder = directory();
  const fs::path new_folder = resolve_directory(places_, next);
  if (!same_path(old_folder, new_folder) && folder_at(old_folder)) {
    // 4.
    std::error_code ec;
    fs::create_directories(new_folder, ec);
    if (ec) return shell::fail(os_error(ec));

    // 5. What the new folder holds.
    std::map<std::string, Destination> held;
    auto dest_files = map_files(new_folder);
    if (!dest_files) return std::move(dest_files).take_error();
    for (const auto& path : *dest_files) {
      // An unreadable file is never written over: its name stays taken (the
      // copies below pick free names) and no map claims it.
      auto loaded = read_map_file(path);
      if (loaded) held.emplace(loaded->id, Destination{path, modified_of(*loaded->value)});
    }

    // 6. Copy the maps over.
    auto source_files = map_files(old_folder);
    if (!source_files) return std::move(source_files).take_error();
    for (const auto& source : *source_files) {
      // An unreadable file stays where it is: copying bytes nobody can read
      // would only give the new folder a second unreadable file.
      auto loaded = read_map_file(source);
      if (!loaded) continue;
      const double modified = modified_of(*loaded->value);
      auto there = held.find(loaded->id);
      if (there != held.end()) {
        if (modified >= there->second.modified) {
          if (auto c = copy_bytes_atomic(source, there->second.file); !c) return std::move(c).take_error();
          there->second.modified = modified;
        }
        continue;
      }
      const std::string own = source.filename().string();
      std::string name = safe_file_name(own) ? own : unique_file_name(new_folder, kUntitledMap, std::nullopt);
      if (exists_at(new_folder / name)) name = unique_file_name(new_folder, stem_or_untitled(source), std::nullopt);
      const fs::path target = new_folder / name;
      if (auto c = copy_bytes_atomic(source, target); !c) return std::move(c).take_error();
      held.emplace(loaded->id, Destination{target, modified});
    }

    // The index: copied when the new folder has none, and in every case
    // made to agree with the files, so that no entry names another map's file.
    const fs::path old_index = old_folder / kIndexName;
    const fs::path new_index = new_folder / kIndexName;
    const bool copy_index = regular_file_at(old_index) && !exists_at(new_index);
    if (copy_index || regular_file_at(new_index)) {
      Index index = read_index(copy_index ? old_folder : new_folder);
      const bool changed = repair_entries(index, held);
      if (copy_index && !changed) {
        if (auto c = copy_bytes_atomic(old_index, new_index); !c) return std::move(c).take_error();
      } else if (changed) {
        if (!copy_index) {
          if (auto b = backup_index(new_folder); !b) return std::move(b).take_error();
        }
        if (auto w = atomic_write(new_index, index_text(index)); !w) return std::move(w).take_error();
      }
    }
  }

  // 7-8.
  prefs_ = next;
  if (auto w = write_prefs(); !w) return std::move(w).take_error();
  return status();
}

}  // namespace library
