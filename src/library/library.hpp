// The library's shared state: where the folder is (the stored preference,
// the three kinds of location and their fall-backs), what the host believes
// is on disk, and the commands' operations on the folder.
#pragma once

#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "library/index_file.hpp"
#include "library/map_files.hpp"
#include "shell/result.hpp"
#include "shell/state.hpp"

namespace library {

enum class LocationKind { ICloud, Local, Custom };

/// "icloud", "local" or "custom".
std::string kind_text(LocationKind kind);
/// The kind named exactly by `text`, or nothing.
std::optional<LocationKind> parse_kind(std::string_view text);

/// The user's stored choice of location.
struct Prefs {
  LocationKind location = LocationKind::Local;
  std::optional<std::string> custom_path;
  bool migrated = false;
  bool operator==(const Prefs&) const = default;
};

/// Reads `prefs.json` text: `location` required, a member given twice
/// refused, unknown members ignored.
std::optional<Prefs> parse_prefs(std::string_view text);
/// The text of `prefs.json`: members in the order location, customPath,
/// migrated; no final line feed.
std::string prefs_text(const Prefs& prefs);

/// The folders a library is found from.
struct Places {
  fs::path home;
  /// The user's Documents folder (the XDG one on Linux).
  fs::path documents;
};

/// The cloud-documents folder, at its usual place under the home folder.
fs::path cloud_docs(const fs::path& home);
/// The kind in force after fall-backs (no cloud folder, no custom path).
LocationKind effective_kind(const fs::path& home, const Prefs& prefs);
/// The library folder the prefs lead to.
fs::path resolve_directory(const Places& places, const Prefs& prefs);
/// `path` with the home folder shown as "~".
std::string display_path(const fs::path& home, const fs::path& path);
/// A path as text, invalid UTF-8 replaced.
std::string path_text(const fs::path& path);

/// Whether the library folder can be read.
struct LibraryAccessInfo {
  bool readable = true;
  std::optional<std::string> access_error;
  std::uint64_t on_disk_map_files = 0;
  std::string path;
  std::string display_path;
  /// Map files that could not be read; the other maps load all the same.
  std::vector<std::string> unreadable_files;
};
/// Compact JSON: readable, accessError (when present), onDiskMapFiles, path, displayPath.
std::string access_info_json(const LibraryAccessInfo& info);

/// The answer of `library_status` and `library_set_location`.
struct LibraryStatus {
  LocationKind kind;
  LocationKind preference;
  std::string path;
  std::string display_path;
  bool icloud_available;
  bool missing;
  bool migrated;
  bool readable;
  std::optional<std::string> access_error;
  std::uint64_t on_disk_map_files;
  std::vector<std::string> unreadable_files;
};
/// The bridge's value of a status (the bridge writes members by key).
Json status_json(const LibraryStatus& status);

/// Map id -> fingerprint. Fingerprints are shared, never copied.
using FingerprintTable = std::map<std::string, std::shared_ptr<const std::string>>;

/// The answer of a save.
struct SaveReport {
  bool recreated = false;
  std::uint64_t written = 0;
  std::vector<std::string> skipped;
};
Json save_report_json(const SaveReport& report);

/// A map file that could not be read, with the map the index says it holds
/// ("" when the index names no map for it).
struct UnreadableFile {
  std::string file;
  std::string id;
  bool operator==(const UnreadableFile&) const = default;
};

/// One read of the library folder. Reads that find the same maps (the very
/// fingerprints of last time), the same index bytes and the same unreadable
/// files share one generation, and the composed store text is built once per
/// generation, when first asked for.
struct DiskState {
  std::uint64_t generation = 0;
  std::map<std::string, LoadedMap> maps;
  std::optional<std::string> index_bytes;
  std::vector<UnreadableFile> unreadable;
  /// The whole store text; empty until `Library::composed_store` builds it.
  std::shared_ptr<const std::string> store;
};

/// What a read of the library folder gives.
struct LibraryRead {
  std::shared_ptr<DiskState> state;  ///< null when the folder is missing
  bool missing = false;
  FingerprintTable fingerprints;
};

/// The answer of a scan.
struct ScanReport {
  bool missing = false;
  /// The whole store, or (for a `delta`) a store holding only the maps that
  /// changed since the page's generation, with the lists of the whole
  /// library; null for a commit, a missing folder or an unchanged one.
  std::shared_ptr<const std::string> store;
  std::optional<std::uint64_t> generation;
  bool unchanged = false;
  bool delta = false;
  /// For a delta: the maps gone since the page's generation.
  std::vector<std::string> removed;
  std::vector<UnreadableFile> unreadable;
};
Json scan_report_json(const ScanReport& report);

struct MigrateReport {
  bool already = false;
  std::uint64_t written = 0;
  bool adopted = false;
  std::optional<std::string> store;
};
Json migrate_report_json(MigrateReport report);

/// The library, one per process; guarded by `LibraryState`'s lock.
class Library {
 public:
  /// Reads `<data>/prefs.json`, or takes the defaults (cloud folder when it
  /// exists, else local). Never fails and writes nothing. An empty
  /// `documents` means the home folder's "Documents".
  static Library open(const fs::path& home, const fs::path& data, const fs::path& documents = {});

  const Prefs& prefs() const { return prefs_; }
  const Places& places() const { return places_; }
  const fs::path& data_folder() const { return data_; }
  const FingerprintTable& baseline() const { return baseline_; }
  const std::optional<FingerprintTable>& pending() const { return pending_; }

  /// The library folder now.
  fs::path directory() const { return resolve_directory(places_, prefs_); }
  /// Writes `prefs.json` atomically from the current prefs.
  shell::Status write_prefs() const;
  LibraryAccessInfo access_info();
  LibraryStatus status();

  /// Writes the store's maps and the index (see save.cpp). With `held` (every
  /// map id the page holds) the store's `maps` need hold only the changed
  /// maps: the guards count `held`, and the other maps' files and index
  /// entries stay as they are.
  shell::Result<SaveReport> persist_store(const Json& store, bool report_recreation,
                                          const std::optional<std::set<std::string>>& dirty,
                                          const std::vector<std::string>& deleted,
                                          const std::optional<std::set<std::string>>& held = std::nullopt);
  /// Reads the folder: its readable maps, its index and its unreadable files.
  shell::Result<LibraryRead> read_library();
  /// The whole store text of a read, composed once per generation.
  std::shared_ptr<const std::string> composed_store(DiskState& state);
  /// The store handed to the page at start; sets the baseline.
  std::optional<std::string> boot_snapshot();
  /// `library_scan`: a commit accepts the pending table, a scan reads. With
  /// `since` (a generation the page has taken in) the answer is `unchanged`
  /// or, while that generation is remembered, only what changed since.
  shell::Result<ScanReport> scan(bool commit, std::optional<std::uint64_t> since = std::nullopt);
  /// The generation of the last read (0 before any).
  std::uint64_t generation() const { return current_ ? current_->generation : 0; }
  /// `library_migrate`.
  shell::Result<MigrateReport> migrate(const std::optional<std::string>& raw);
  shell::Result<MigrateReport> adopt_empty_library();
  /// `library_set_location`: switches and copies the maps over.
  shell::Result<LibraryStatus> set_location(std::string_view kind, const std::optional<std::string>& custom_path);

  /// What each map file held when last read (kept across scans).
  MapFileCache& cache() { return cache_; }
  /// `read_index` of a folder, parsed again only when its bytes changed.
  Index read_index_cached(const fs::path& folder);

 private:
  Places places_;
  fs::path data_;
  Prefs prefs_;
  FingerprintTable baseline_;
  std::optional<FingerprintTable> pending_;
  MapFileCache cache_;
  /// The last read, and the fingerprints of the last few generations, from
  /// which a scan tells a page only what changed since the one it holds.
  std::shared_ptr<DiskState> current_;
  std::deque<std::pair<std::uint64_t, FingerprintTable>> history_;
  std::uint64_t next_generation_ = 1;
  /// The index bytes last parsed and what they held.
  std::optional<std::pair<std::string, Index>> index_;
};

/// The registered library state: one lock guards the whole library.
struct LibraryState {
  explicit LibraryState(Library library) : library(std::move(library)) {}
  shell::Locked<Library> library;
};

/// The one-line boot script handing the page the snapshot, the generation it
/// was read at (0 for none) and the access info.
std::string boot_script(const std::optional<std::string>& snapshot, const LibraryAccessInfo& access,
                        std::uint64_t generation = 0);

}  // namespace library
