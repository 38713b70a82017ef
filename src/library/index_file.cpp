/*
 * Converts the library index between its file text and an Index value. read_index chains
 * read_index_bytes and index_from_bytes, which turns every failure into the default index, while
 * parse_index by itself reports a malformed text as nothing. index_text writes the member names
 * that parse_index looks up, so a change to the layout has to be made in both.
 */
#include "library/index_file.hpp"

#include <fstream>
#include <sstream>

namespace library {
namespace {

// On false, `out` may already hold the items before the bad one; parse_index then drops the whole
// Index.
bool read_list(const Json& v, std::vector<std::string>& out) {
  if (!v.is_array()) return false;
  for (const auto& e : v) {
    if (!e.is_string()) return false;
    out.push_back(e.get<std::string>());
  }
  return true;
}

}  // namespace

std::optional<Index> parse_index(std::string_view text) {
  auto parsed = parse_json_unique(text);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const Json& v = *parsed;
  Index index;
  auto version = v.find("version");
  // A version is required and must be written as an integer: 1 passes, while 1.0 is stored as
  // floating point and refused.
  if (version == v.end() || !version->is_number_integer() || version->is_number_float()) return std::nullopt;
  if (version->is_number_unsigned()) {
    const auto n = version->get<std::uint64_t>();
    // The range is checked before narrowing; 4294967296 would otherwise be cut to 0.
    if (n > 0xFFFFFFFFull) return std::nullopt;
    index.version = static_cast<std::uint32_t>(n);
  } else {
    const auto n = version->get<std::int64_t>();
    if (n < 0 || n > 0xFFFFFFFFll) return std::nullopt;
    index.version = static_cast<std::uint32_t>(n);
  }
  if (auto it = v.find("activeMapId"); it != v.end()) {
    if (!it->is_string()) return std::nullopt;
    index.active_map_id = it->get<std::string>();
  }
  const std::pair<const char*, std::vector<std::string>*> lists[] = {
      {"openTabs", &index.open_tabs}, {"favorites", &index.favorites}, {"trash", &index.trash}};
  for (const auto& [key, out] : lists) {
    // An absent list stays empty, but one that is present with a wrong type refuses the whole
    // index.
    if (auto it = v.find(key); it != v.end() && !read_list(*it, *out)) return std::nullopt;
  }
  if (auto it = v.find("files"); it != v.end()) {
    if (!it->is_object()) return std::nullopt;
    for (const auto& [id, entry] : it->items()) {
      if (!entry.is_object()) return std::nullopt;
      auto file = entry.find("file");
      auto tracks = entry.find("tracksTitle");
      if (file == entry.end() || !file->is_string() || tracks == entry.end() || !tracks->is_boolean()) {
        return std::nullopt;
      }
      index.files[id] = FileEntry{file->get<std::string>(), tracks->get<bool>()};
    }
  }
  return index;
}

std::optional<std::string> read_index_bytes(const std::filesystem::path& folder) {
  std::ifstream in(folder / kIndexName, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  // An empty file sets the fail bit on `text`, not on `in`, so the result is an empty text;
  // parse_index then refuses it.
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return text.str();
}

// Callers cannot tell a missing or malformed index from a default one here; those that need to
// know must look at the bytes or call parse_index.
Index index_from_bytes(const std::optional<std::string>& bytes) {
  if (!bytes || !valid_utf8(*bytes)) return Index{};
  return parse_index(*bytes).value_or(Index{});
}

Index read_index(const std::filesystem::path& folder) { return index_from_bytes(read_index_bytes(folder)); }

namespace {

/// A list of texts at two-space indentation inside the index object.
void append_list(std::string& out, const std::vector<std::string>& items) {
  if (items.empty()) {
    out += "[]";
    return;
  }
  out += "[\n";
  for (std::size_t i = 0; i < items.size(); ++i) {
    out += "    " + json_string_literal(items[i]);
    // Two items give a comma after the first and none after the second, since JSON allows no
    // trailing comma.
    out += i + 1 < items.size() ? ",\n" : "\n";
  }
  out += "  ]";
}

}  // namespace

std::string index_text(const Index& index) {
  // Written by hand: the same layout as the JSON writer's two-space form,
  // without building a value whose member lookups grow with the library.
  std::string out = "{\n  \"version\": " + std::to_string(index.version) + ",\n  \"activeMapId\": " +
                    json_string_literal(index.active_map_id) + ",\n  \"openTabs\": ";
  append_list(out, index.open_tabs);
  out += ",\n  \"favorites\": ";
  append_list(out, index.favorites);
  out += ",\n  \"trash\": ";
  append_list(out, index.trash);
  out += ",\n  \"files\": ";
  if (index.files.empty()) {
    out += "{}";
  } else {
    out += "{\n";
    std::size_t i = 0;
    for (const auto& [id, entry] : index.files) {  // std::map: ascending id bytes
      out += "    " + json_string_literal(id) + ": {\n      \"file\": " + json_string_literal(entry.file) +
             ",\n      \"tracksTitle\": " + (entry.tracks_title ? "true" : "false") + "\n    }";
      // `i` is raised before the test, so with two files it reads 1 < 2 (comma), then 2 < 2 (no
      // comma).
      out += ++i < index.files.size() ? ",\n" : "\n";
    }
    out += "  }";
  }
  out += "\n}";
  return out;
}

}  // namespace library
