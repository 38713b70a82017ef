// Reading the library for the page: the boot snapshot, the two-phase scan
// and the one-time migration. Each read of the folder that finds something
// new is a new generation; a scan given the generation the page holds
// answers with nothing, or with only what changed since.
#include <algorithm>

#include "library/library.hpp"

namespace library {

// Parses the index only when its bytes differ from the pair kept in index_, so repeated reads of
// an unchanged index cost a byte comparison. With no index bytes the result is an empty Index and
// the kept pair stays as it was.
Index Library::read_index_cached(const fs::path& folder) {
  auto bytes = read_index_bytes(folder);
  if (!bytes) return Index{};
  if (index_ && index_->first == *bytes) return index_->second;
  Index parsed = index_from_bytes(bytes);
  // The parsed value is copied into the pair, not moved, because the same object is returned on
  // the next line.
  index_.emplace(std::move(*bytes), parsed);
  return parsed;
}

namespace {

constexpr std::size_t kRememberedGenerations = 8;

// The pointer test comes first, so two tables sharing one text skip the full comparison; it also
// makes two nulls equal, while a null never equals a text.
bool same_fingerprint(const std::shared_ptr<const std::string>& a, const std::shared_ptr<const std::string>& b) {
  return a == b || (a && b && *a == *b);
}

// Both maps iterate in ascending id order, so walking them in step pairs equal ids. The size test
// must come first: std::equal gets no end for b and would run past it if b were shorter.
bool same_maps(const std::map<std::string, LoadedMap>& a, const std::map<std::string, LoadedMap>& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const auto& x, const auto& y) {
           return x.first == y.first && same_fingerprint(x.second.fingerprint, y.second.fingerprint);
         });
}

// The entries point at values owned by `maps`, so the result must not outlive it. With `only` null
// every map is included; otherwise maps outside the set are kept but marked as left out.
std::map<std::string, ComposedMap> composable(const std::map<std::string, LoadedMap>& maps,
                                              const std::set<std::string>* only = nullptr) {
  std::map<std::string, ComposedMap> out;
  for (const auto& [id, loaded] : maps) {
    out.emplace(id, ComposedMap{loaded.value.get(), loaded.fingerprint, only == nullptr || only->count(id) > 0});
  }
  return out;
}

}  // namespace

// Reads the folder afresh and compares the result with current_. An unchanged folder gives back
// the very same DiskState, so its generation and any text composed_store has put there carry over;
// a change gets a new state and the next number.
shell::Result<LibraryRead> Library::read_library() {
  const fs::path folder = directory();
  LibraryRead read;
  if (!folder_at(folder)) {
    read.missing = true;
    return read;
  }
  auto loaded = load_maps(folder, &cache_);
  if (!loaded) return std::move(loaded).take_error();
  auto state = std::make_shared<DiskState>();
  state->maps = std::move(loaded->maps);
  // An empty folder ignores whatever lists an old index still holds.
  const bool uses_index = !state->maps.empty() || !loaded->unreadable.empty();
  if (uses_index) state->index_bytes = read_index_bytes(folder);
  if (!loaded->unreadable.empty()) {
    std::map<std::string, std::string> id_of_file;
    // The index goes from id to file, and here the reverse is needed to name the map behind an
    // unreadable file. If two entries name one file, emplace keeps the first.
    for (const auto& [id, entry] : read_index_cached(folder).files) id_of_file.emplace(entry.file, id);
    for (const auto& name : loaded->unreadable) {
      auto it = id_of_file.find(name);
      state->unreadable.push_back(UnreadableFile{name, it != id_of_file.end() ? it->second : std::string()});
    }
  }
  for (const auto& [id, map] : state->maps) read.fingerprints[id] = map.fingerprint;
  // The index bytes and the unreadable files count as well as the maps, so a change of tabs alone
  // makes a new generation although every fingerprint is the same.
  if (current_ && current_->index_bytes == state->index_bytes && current_->unreadable == state->unreadable &&
      same_maps(current_->maps, state->maps)) {
    // Nothing changed: the same generation, and its composed text if built.
    read.state = current_;
    return read;
  }
  state->generation = next_generation_++;
  // The table is copied since the caller still needs read.fingerprints. Once a ninth generation is
  // recorded the oldest is dropped, and a scan that names it gets the full store.
  history_.emplace_back(state->generation, read.fingerprints);
  while (history_.size() > kRememberedGenerations) history_.pop_front();
  current_ = state;
  read.state = std::move(state);
  return read;
}

// Builds the full text at most once per state and keeps it there, so later calls for the same
// generation share one string.
std::shared_ptr<const std::string> Library::composed_store(DiskState& state) {
  if (state.store) return state.store;
  if (state.maps.empty()) {
    state.store = std::make_shared<const std::string>(empty_library_store());
  } else {
    state.store = std::make_shared<const std::string>(
        compose_store(composable(state.maps), index_from_bytes(state.index_bytes).lists()));
  }
  return state.store;
}

std::optional<std::string> Library::boot_snapshot() {
  if (!prefs_.migrated) return std::nullopt;
  const LibraryAccessInfo info = access_info();
  if (!info.readable && info.on_disk_map_files > 0) return std::nullopt;
  auto read = read_library();
  if (!read || read->missing) return std::nullopt;
  // The text goes straight to the caller with no commit to follow, so its table becomes the
  // baseline at once. Clearing pending_ keeps a later commit from putting an earlier scan's table
  // over it.
  baseline_ = std::move(read->fingerprints);
  pending_.reset();
  return *composed_store(*read->state);
}

// A plain scan leaves its fingerprints in pending_, and a following call with `commit` moves them
// to baseline_. The commit call ignores `since`, does not read the folder, and changes nothing
// when no scan is pending.
shell::Result<ScanReport> Library::scan(bool commit, std::optional<std::uint64_t> since) {
  ScanReport report;
  if (commit) {
    if (pending_) {
      baseline_ = std::move(*pending_);
      pending_.reset();
    }
    return report;
  }
  auto read = read_library();
  if (!read) return std::move(read).take_error();
  if (read->missing) {
    report.missing = true;
    return report;
  }
  DiskState& state = *read->state;
  report.generation = state.generation;
  report.unreadable = state.unreadable;
  // Points into history_, which is not changed again during this call. It stays null when `since`
  // is absent or no longer remembered, and that leads to the full store below.
  const FingerprintTable* before = nullptr;
  if (since) {
    for (const auto& [generation, table] : history_) {
      if (generation == *since) before = &table;
    }
  }
  // Tested before the delta branch because the current generation can be in history_ too, and
  // would otherwise produce a delta with no changes.
  if (since && *since == state.generation) {
    report.unchanged = true;
  } else if (before != nullptr) {
    // With a, b and c before, and a, an edited b and a new d now, `changed` holds b and d, and
    // `removed` holds c.
    std::set<std::string> changed;
    for (const auto& [id, fp] : read->fingerprints) {
      auto old = before->find(id);
      if (old == before->end() || !same_fingerprint(old->second, fp)) changed.insert(id);
    }
    for (const auto& [id, fp] : *before) {
      if (!read->fingerprints.count(id)) report.removed.push_back(id);
    }
    report.delta = true;
    // All maps are passed on so that the lists come out as in the full store, but only the changed
    // ones carry text. This partial text is not kept in state.store, which holds the full form.
    report.store = std::make_shared<const std::string>(
        state.maps.empty() ? empty_library_store()
                           : compose_store(composable(state.maps, &changed), index_from_bytes(state.index_bytes).lists()));
  } else {
    report.store = composed_store(state);
  }
  pending_ = std::move(read->fingerprints);
  return report;
}

// The folder is created before the flag is set, so a failure there leaves the library unmigrated.
// A folder that already exists is no error.
shell::Result<MigrateReport> Library::adopt_empty_library() {
  std::error_code ec;
  fs::create_directories(directory(), ec);
  if (ec) return shell::fail(os_error(ec));
  prefs_.migrated = true;
  if (auto w = write_prefs(); !w) return std::move(w).take_error();
  return MigrateReport{false, 0, true, empty_library_store()};
}

// Sources are tried in a fixed order: maps already in the folder win over `raw`, and an empty
// library is adopted only when neither holds a map.
shell::Result<MigrateReport> Library::migrate(const std::optional<std::string>& raw) {
  if (prefs_.migrated) return MigrateReport{true, 0, false, std::nullopt};
  const fs::path folder = directory();
  if (folder_at(folder)) {
    const LibraryAccessInfo info = access_info();
    // Map files exist but cannot be read, so the folder is taken as the library without composing
    // a store; going on could import `raw` beside them.
    if (!info.readable && info.on_disk_map_files > 0) {
      prefs_.migrated = true;
      if (auto w = write_prefs(); !w) return std::move(w).take_error();
      return MigrateReport{false, 0, false, std::nullopt};
    }
    auto read = read_library();
    if (!read) return std::move(read).take_error();
    if (!read->state->maps.empty()) {
      std::string store = *composed_store(*read->state);
      baseline_ = std::move(read->fingerprints);
      pending_.reset();
      prefs_.migrated = true;
      if (auto w = write_prefs(); !w) return std::move(w).take_error();
      return MigrateReport{false, 0, true, std::move(store)};
    }
  }
  if (legacy_payload_has_maps(raw)) {
    auto parsed = parse_json(*raw);
    if (!parsed) return shell::fail(kInvalidLibraryData);  // cannot happen: checked just above
    // Every map is checked before persist_store runs, so one bad map ends the migration with
    // nothing written.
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
