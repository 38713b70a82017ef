/*
 * Holds the library's settings, works out which folder they lead to, and reports on that folder to
 * the page. Library::open loads the preferences; effective_kind then decides on each call which
 * location is in force, and resolve_directory turns that into a path. access_info examines the
 * folder and loads its maps, and status and boot_script pass its findings on. The *_json functions
 * fix the member names the page receives.
 */
#include "library/library.hpp"

#include <fstream>
#include <sstream>

#include "library/atomic_write.hpp"

namespace library {
namespace {

constexpr const char* kPrefsName = "prefs.json";

std::optional<std::string> read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return s.str();
}

}  // namespace

std::string kind_text(LocationKind kind) {
  switch (kind) {
    case LocationKind::ICloud: return "icloud";
    case LocationKind::Local: return "local";
    case LocationKind::Custom: return "custom";
  }
  return "local";
}

// The inverse of kind_text; the match is exact, so "Local" is refused.
std::optional<LocationKind> parse_kind(std::string_view text) {
  if (text == "icloud") return LocationKind::ICloud;
  if (text == "local") return LocationKind::Local;
  if (text == "custom") return LocationKind::Custom;
  return std::nullopt;
}

// One wrong member refuses the whole text, and Library::open then falls back to a default location
// as if no preferences existed.
std::optional<Prefs> parse_prefs(std::string_view text) {
  if (!valid_utf8(text)) return std::nullopt;
  auto v = parse_json_unique(text);
  if (!v || !v->is_object()) return std::nullopt;
  Prefs prefs;
  auto location = v->find("location");
  if (location == v->end() || !location->is_string()) return std::nullopt;
  auto kind = parse_kind(location->get_ref<const std::string&>());
  if (!kind) return std::nullopt;
  prefs.location = *kind;
  if (auto it = v->find("customPath"); it != v->end()) {
    if (!it->is_string()) return std::nullopt;
    prefs.custom_path = it->get<std::string>();
  }
  if (auto it = v->find("migrated"); it != v->end()) {
    if (!it->is_boolean()) return std::nullopt;
    prefs.migrated = it->get<bool>();
  }
  return prefs;
}

std::string prefs_text(const Prefs& prefs) {
  OrderedJson v = OrderedJson::object();
  v["location"] = kind_text(prefs.location);
  // Left out when unset rather than written as null, because parse_prefs accepts nothing but a
  // string here.
  if (prefs.custom_path) v["customPath"] = *prefs.custom_path;
  v["migrated"] = prefs.migrated;
  return v.dump(2, ' ', false, OrderedJson::error_handler_t::replace);
}

fs::path cloud_docs(const fs::path& home) { return home / "Library" / "Mobile Documents" / "com~apple~CloudDocs"; }

// The stored preference is not changed by a fallback, so iCloud comes back into force as soon as
// its folder exists again.
LocationKind effective_kind(const fs::path& home, const Prefs& prefs) {
  switch (prefs.location) {
    case LocationKind::ICloud: return folder_at(cloud_docs(home)) ? LocationKind::ICloud : LocationKind::Local;
    case LocationKind::Local: return LocationKind::Local;
    case LocationKind::Custom:
      return prefs.custom_path && !prefs.custom_path->empty() ? LocationKind::Custom : LocationKind::Local;
  }
  return LocationKind::Local;
}

fs::path resolve_directory(const Places& places, const Prefs& prefs) {
  switch (effective_kind(places.home, prefs)) {
    case LocationKind::ICloud: return cloud_docs(places.home) / "Opalwright";
    // effective_kind answers Custom only for a path that is present and not empty, so the
    // dereference is valid.
    case LocationKind::Custom: return fs::path(*prefs.custom_path);
    case LocationKind::Local: break;
  }
  return places.documents / "Opalwright";
}

std::string path_text(const fs::path& path) { return lossy_utf8(path.string()); }

// For home "/home/a", "/home/a/maps" becomes "~/maps", while "/home/ab" stays whole because the
// character after the prefix is "b", not a separator. The result is for display, since invalid
// bytes have been replaced.
std::string display_path(const fs::path& home, const fs::path& path) {
  std::string h = path_text(home);
  while (!h.empty() && (h.back() == '/' || h.back() == '\\')) h.pop_back();
  const std::string p = path_text(path);
  if (p == h) return "~";
  if (p.size() > h.size() && p.compare(0, h.size(), h) == 0 && (p[h.size()] == '/' || p[h.size()] == '\\')) {
    return "~" + p.substr(h.size());
  }
  return p;
}

// The text is pasted into the boot script as a JavaScript expression, so it must remain one
// complete JSON object.
std::string access_info_json(const LibraryAccessInfo& info) {
  OrderedJson v = OrderedJson::object();
  v["readable"] = info.readable;
  if (info.access_error) v["accessError"] = *info.access_error;
  v["onDiskMapFiles"] = info.on_disk_map_files;
  v["path"] = info.path;
  v["displayPath"] = info.display_path;
  return v.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

Json status_json(const LibraryStatus& s) {
  Json v = Json::object();
  v["kind"] = kind_text(s.kind);
  v["preference"] = kind_text(s.preference);
  v["path"] = s.path;
  v["displayPath"] = s.display_path;
  v["icloudAvailable"] = s.icloud_available;
  v["missing"] = s.missing;
  v["migrated"] = s.migrated;
  v["readable"] = s.readable;
  // The member is absent when there is no error, not null.
  if (s.access_error) v["accessError"] = *s.access_error;
  v["onDiskMapFiles"] = s.on_disk_map_files;
  v["unreadableFiles"] = s.unreadable_files;
  return v;
}

Json save_report_json(const SaveReport& r) {
  Json v = Json::object();
  v["recreated"] = r.recreated;
  v["written"] = r.written;
  v["skipped"] = r.skipped;
  return v;
}

Json scan_report_json(const ScanReport& r) {
  Json v = Json::object();
  v["missing"] = r.missing;
  // The page always gets a `store` member, with null when the scan brought none.
  v["store"] = r.store ? Json(*r.store) : Json(nullptr);
  if (r.generation) v["generation"] = *r.generation;
  if (r.unchanged) v["unchanged"] = true;
  if (r.delta) {
    v["delta"] = true;
    v["removed"] = r.removed;
  }
  // Unreadable files are listed only alongside a generation; the array is then present even when
  // empty.
  if (r.generation) {
    Json files = Json::array();
    for (const auto& u : r.unreadable) files.push_back(Json{{"file", u.file}, {"id", u.id}});
    v["unreadable"] = std::move(files);
  }
  return v;
}

// Takes the report by value so that a possibly large store can be moved out instead of copied.
Json migrate_report_json(MigrateReport r) {
  Json v = Json::object();
  v["already"] = r.already;
  v["written"] = r.written;
  v["adopted"] = r.adopted;
  v["store"] = r.store ? Json(std::move(*r.store)) : Json(nullptr);
  return v;
}

Library Library::open(const fs::path& home, const fs::path& data, const fs::path& documents) {
  Library lib;
  lib.places_.home = home;
  lib.places_.documents = documents.empty() ? home / "Documents" : documents;
  lib.data_ = data;
  std::optional<Prefs> prefs;
  if (auto text = read_text(data / kPrefsName)) prefs = parse_prefs(*text);
  if (prefs) {
    lib.prefs_ = *prefs;
  } else {
    // This choice is held in memory alone; nothing is written to the data folder while opening.
    lib.prefs_.location = folder_at(cloud_docs(home)) ? LocationKind::ICloud : LocationKind::Local;
  }
  return lib;
}

shell::Status Library::write_prefs() const {
  std::error_code ec;
  fs::create_directories(data_, ec);
  if (ec) return shell::fail(os_error(ec));
  // Goes through atomic_write so that a crash cannot leave half a preferences file, which
  // parse_prefs would refuse.
  return atomic_write(data_ / kPrefsName, prefs_text(prefs_));
}

LibraryAccessInfo Library::access_info() {
  const fs::path folder = directory();
  LibraryAccessInfo info;
  info.path = path_text(folder);
  info.display_path = display_path(places_.home, folder);
  if (!exists_at(folder)) return info;  // a missing folder is an empty library
  if (!folder_at(folder)) {
    info.readable = false;
    info.access_error = "The library location is not a folder.";
    return info;
  }
  auto files = map_files(folder);
  // Counted before the maps are loaded, so a later load failure can still report how many files
  // are there. If the listing fails the count is 0 and the probe below supplies the reason.
  info.on_disk_map_files = files ? files->size() : 0;
  std::error_code ec;
  fs::directory_iterator probe(folder, ec);
  if (ec) {
    info.readable = false;
    info.access_error = "Cannot read library folder: " + os_error(ec);
    return info;
  }
  auto maps = load_maps(folder, &cache_);
  // Passes the library's own cache, which is why this method is not const.
  if (!maps) {
    info.readable = false;
    info.access_error = "Cannot load maps from library: " + maps.error();
    return info;
  }
  // Takes the larger count: 3 files listed and 2 maps loaded gives 3, so a file that failed to
  // load still counts.
  info.on_disk_map_files = std::max<std::uint64_t>(info.on_disk_map_files, maps->maps.size());
  info.unreadable_files = std::move(maps->unreadable);
  return info;
}

// Not a cheap query: access_info loads the maps on the way.
LibraryStatus Library::status() {
  const LibraryAccessInfo info = access_info();
  const fs::path folder = directory();
  LibraryStatus s;
  s.kind = effective_kind(places_.home, prefs_);
  s.preference = prefs_.location;
  s.path = path_text(folder);
  s.display_path = display_path(places_.home, folder);
  s.icloud_available = folder_at(cloud_docs(places_.home));
  // Also true when a plain file stands at the location; `readable` is then false, which sets it
  // apart from a folder that does not exist.
  s.missing = !folder_at(folder);
  s.migrated = prefs_.migrated;
  s.readable = info.readable;
  s.access_error = info.access_error;
  s.on_disk_map_files = info.on_disk_map_files;
  s.unreadable_files = info.unreadable_files;
  return s;
}

// Builds one self-calling function that sets the page's start values. The snapshot goes in as a
// string literal, not as an object, so the page has to parse it; without a snapshot the value is
// null.
std::string boot_script(const std::optional<std::string>& snapshot, const LibraryAccessInfo& access,
                        std::uint64_t generation) {
  std::string out =
      "(function(){var selftest=location.search.indexOf(\"selftest\")>=0;window.__opalWrightUseLibrary=!selftest;"
      "window.__opalWrightLegacyRaw=null;window.__opalWrightLibrarySnapshot=";
  if (snapshot) {
    std::string literal = json_string_literal(*snapshot);
    // U+2028 and U+2029 end a line in older script engines; their escapes
    // read back as the same characters everywhere.
    std::string safe;
    safe.reserve(literal.size());
    for (std::size_t i = 0; i < literal.size(); ++i) {
      if (literal.compare(i, 3, "\xE2\x80\xA8") == 0) {
        safe += "\\u2028";
        // Each of these characters takes three bytes; two are skipped here and the third by the
        // loop's own step.
        i += 2;
      } else if (literal.compare(i, 3, "\xE2\x80\xA9") == 0) {
        safe += "\\u2029";
        i += 2;
      } else {
        safe += literal[i];
      }
    }
    out += safe;
  } else {
    out += "null";
  }
  out += ";window.__opalWrightLibraryGeneration=" + std::to_string(generation);
  out += ";window.__opalWrightLibraryAccess=";
  out += access_info_json(access);
  // A self-test run returns before the browser's storage is read, so the legacy value stays null.
  // The try is needed because localStorage can throw when storage is blocked.
  out += ";if(selftest)return;try{window.__opalWrightLegacyRaw=localStorage.getItem(\"orbitnotes.unified.v3\");}catch(e){}})();";
  return out;
}

}  // namespace library
