// Reading the library for the page: the boot snapshot, the two-phase scan
// and the one-time migration.
#include "library/library.hpp"

namespace library {

shell::Result<LibraryRead> Library::read_library() {
  const fs::path folder = directory();
  LibraryRead read;
  if (!folder_at(folder)) {
    read.missing = true;
    return read;
  }
  auto maps = load_maps(folder, &cache_);
  if (!maps) return std::move(maps).take_error();
  std::map<std::string, ComposedMap> composed;
  for (const auto& [id, loaded] : *maps) {
    read.fingerprints[id] = loaded.fingerprint;
    composed.emplace(id, ComposedMap{loaded.value.get(), loaded.fingerprint});
  }
  // An empty folder ignores whatever lists an old index still holds.
  read.store = composed.empty() ? empty_library_store() : compose_store(composed, read_index(folder).lists());
  return read;
}

std::optional<std::string> Library::boot_snapshot() {
  if (!prefs_.migrated) return std::nullopt;
  const LibraryAccessInfo info = access_info();
  if (!info.readable && info.on_disk_map_files > 0) return std::nullopt;
  auto read = read_library();
  if (!read || read->missing) return std::nullopt;
  baseline_ = std::move(read->fingerprints);
  pending_.reset();
  return std::move(read->store);
}

shell::Result<ScanReport> Library::scan(bool commit) {
  if (commit) {
    if (pending_) {
      baseline_ = std::move(*pending_);
      pending_.reset();
    }
    return ScanReport{false, std::nullopt};
  }
  auto read = read_library();
  if (!read) return std::move(read).take_error();
  if (read->missing) return ScanReport{true, std::nullopt};
  pending_ = std::move(read->fingerprints);
  return ScanReport{false, std::move(read->store)};
}

shell::Result<MigrateReport> Library::adopt_empty_library() {
  std::error_code ec;
  fs::create_directories(directory(), ec);
  if (ec) return shell::fail(os_error(ec));
  prefs_.migrated = true;
  if (auto w = write_prefs(); !w) return std::move(w).take_error();
  return MigrateReport{false, 0, true, empty_library_store()};
}

shell::Result<MigrateReport> Library::migrate(const std::optional<std::string>& raw) {
  if (prefs_.migrated) return MigrateReport{true, 0, false, std::nullopt};
  const fs::path folder = directory();
  if (folder_at(folder)) {
    const LibraryAccessInfo info = access_info();
    if (!info.readable && info.on_disk_map_files > 0) {
      prefs_.migrated = true;
      if (auto w = write_prefs(); !w) return std::move(w).take_error();
      return MigrateReport{false, 0, false, std::nullopt};
    }
    auto maps = load_maps(folder, &cache_);
    if (!maps) return std::move(maps).take_error();
    if (!maps->empty()) {
      std::map<std::string, ComposedMap> composed;
      FingerprintTable fingerprints;
      for (const auto& [id, loaded] : *maps) {
        fingerprints[id] = loaded.fingerprint;
        composed.emplace(id, ComposedMap{loaded.value.get(), loaded.fingerprint});
      }
      std::string store = compose_store(composed, read_index(folder).lists());
      baseline_ = std::move(fingerprints);
      pending_.reset();
      prefs_.migrated = true;
      if (auto w = write_prefs(); !w) return std::move(w).take_error();
      return MigrateReport{false, 0, true, std::move(store)};
    }
  }
  if (legacy_payload_has_maps(raw)) {
    auto parsed = parse_json(*raw);
    if (!parsed) return shell::fail(kInvalidLibraryData);  // cannot happen: checked just above
    for (const auto& [id, map] : (*parsed)["maps"].items()) {
      if (auto ok = validate_map(map, id); !ok) return std::move(ok).take_error();
    }
    auto saved = persist_store(*parsed, false, std::nullopt, {});
    if (!saved) return std::move(saved).take_error();
    prefs_.migrated = true;
    if (auto w = write_prefs(); !w) return std::move(w).take_error();
    return MigrateReport{false, saved->written, false, std::nullopt};
  }
  return adopt_empty_library();
}

}  // namespace library
