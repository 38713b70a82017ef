// Reading the library for the page: the boot snapshot, the two-phase scan
// and the one-time migration.
#include "library/library.hpp"

namespace library {

Index Library::read_index_cached(const fs::path& folder) {
  auto bytes = read_index_bytes(folder);
  if (!bytes) return Index{};
  if (index_ && index_->first == *bytes) return index_->second;
  Index parsed = index_from_bytes(bytes);
  index_.emplace(std::move(*bytes), parsed);
  return parsed;
}

shell::Result<LibraryRead> Library::read_library() {
  const fs::path folder = directory();
  LibraryRead read;
  if (!folder_at(folder)) {
    read.missing = true;
    return read;
  }
  auto maps = load_maps(folder, &cache_);
  if (!maps) return std::move(maps).take_error();
  Composed key;
  key.maps.reserve(maps->size());
  for (const auto& [id, loaded] : *maps) {
    read.fingerprints[id] = loaded.fingerprint;
    key.maps.emplace_back(id, loaded.fingerprint);
  }
  // An empty folder ignores whatever lists an old index still holds.
  if (!maps->empty()) key.index_bytes = read_index_bytes(folder);
  // The same maps (the very values read last time) and the same index bytes
  // compose the same text: hand that back instead of building it again.
  if (composed_ && composed_->index_bytes == key.index_bytes && composed_->maps.size() == key.maps.size() &&
      std::equal(key.maps.begin(), key.maps.end(), composed_->maps.begin(),
                 [](const auto& a, const auto& b) { return a.first == b.first && a.second == b.second; })) {
    read.store = composed_->store;
    return read;
  }
  if (maps->empty()) {
    key.store = std::make_shared<const std::string>(empty_library_store());
  } else {
    std::map<std::string, ComposedMap> composed;
    for (const auto& [id, loaded] : *maps) composed.emplace(id, ComposedMap{loaded.value.get(), loaded.fingerprint});
    key.store = std::make_shared<const std::string>(compose_store(composed, read_index_cached(folder).lists()));
  }
  read.store = key.store;
  composed_ = std::move(key);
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
  return *read->store;
}

shell::Result<ScanReport> Library::scan(bool commit) {
  if (commit) {
    if (pending_) {
      baseline_ = std::move(*pending_);
      pending_.reset();
    }
    return ScanReport{false, nullptr};
  }
  auto read = read_library();
  if (!read) return std::move(read).take_error();
  if (read->missing) return ScanReport{true, nullptr};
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
