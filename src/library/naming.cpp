/*
 * Turns map titles into file names and checks names found on disk. Text is decoded to scalar
 * values, filtered or trimmed there, and encoded back, so no step splits a multi-byte character.
 * sanitize_title gives the stem on which both unique_file_name and filename_tracks_title build, so
 * a name given out as "stem 2" is later recognised as following the same title. The only shared
 * state is an atomic counter behind next_nonce.
 */
#include "library/naming.hpp"

#include <atomic>
#include <chrono>
#include <vector>

namespace library {
namespace {

std::atomic<std::uint64_t> g_nonce{1};

/// Decodes valid UTF-8 into scalar values (input is checked by callers;
/// a stray byte is taken as itself).
std::vector<char32_t> decode(std::string_view s) {
  std::vector<char32_t> out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    // The lead byte alone gives the length. For C3 A9 it is 2: C3 & 1F leaves 3, and (3 << 6) | 29
    // gives E9 in hexadecimal.
    std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    // A sequence running past the end is taken as one byte, which keeps s[i + k] in range.
    if (i + len > s.size()) len = 1;
    char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.push_back(cp);
    i += len;
  }
  return out;
}

// The reverse of decode: the smallest range that holds the value picks one to four bytes.
std::string encode(const std::vector<char32_t>& cps) {
  std::string out;
  for (char32_t cp : cps) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

/// The Unicode White_Space property.
bool white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool unsafe(char32_t c) {
  if (c <= 0x1F || (c >= 0x7F && c <= 0x9F)) return true;
  switch (c) {
    // Characters that Windows refuses in file names, the path separators among them.
    case U'"': case U'*': case U'/': case U':': case U'<': case U'>': case U'?': case U'\\': case U'|': return true;
    default: return false;
  }
}

void strip_dots_and_spaces(std::vector<char32_t>& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && (s[b] == U'.' || s[b] == U' ')) ++b;
  while (e > b && (s[e - 1] == U'.' || s[e - 1] == U' ')) --e;
  s = std::vector<char32_t>(s.begin() + static_cast<std::ptrdiff_t>(b), s.begin() + static_cast<std::ptrdiff_t>(e));
}

bool plain_number_2_to_u32(std::string_view digits) {
  // Ten digits at most keep n far from overflow, and a leading zero is refused so that "02" does
  // not pass for 2.
  if (digits.empty() || digits.size() > 10 || digits[0] == '0') return false;
  std::uint64_t n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return n >= 2 && n <= 4294967295ull;
}

}  // namespace

std::uint64_t next_nonce() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const std::int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
  const std::uint64_t t = ns < 0 ? 0 : static_cast<std::uint64_t>(ns);
  // The counter differs on each call, so two calls that read the same clock value still get
  // different numbers.
  return t ^ g_nonce.fetch_add(1);
}

std::string sanitize_title(std::string_view title) {
  std::vector<char32_t> cps = decode(title);
  for (auto& c : cps) {
    if (unsafe(c)) c = U' ';
  }
  // Split at white space and join the pieces with single spaces.
  std::vector<char32_t> joined;
  bool pending_space = false;
  for (char32_t c : cps) {
    if (white_space(c)) {
      // A space is only noted here and added before the next visible character, so none leads or
      // trails: " a/b:  c." becomes "a b c." and then "a b c" once stripped.
      pending_space = !joined.empty();
      continue;
    }
    if (pending_space) joined.push_back(U' ');
    pending_space = false;
    joined.push_back(c);
  }
  strip_dots_and_spaces(joined);
  if (joined.size() > 80) joined.resize(80);
  // The cut can expose a new end: with 79 letters, a space and another word, the 80th character is
  // the space, and it goes here.
  strip_dots_and_spaces(joined);
  if (joined.empty()) return kUntitledMap;
  return encode(joined);
}

std::string unique_file_name(const fs::path& folder, std::string_view title, const std::optional<fs::path>& keep) {
  const std::string stem = sanitize_title(title);
  auto usable = [&](const std::string& candidate) {
    const fs::path path = folder / candidate;
    if (!exists_at(path)) return true;
    // A map's own file does not block its own name.
    return keep && same_path(path, *keep);
  };
  std::string candidate = stem + kMapExtension;
  if (usable(candidate)) return candidate;
  // Numbering starts at 2 because the bare stem counts as the first.
  for (int n = 2; n <= 10000; ++n) {
    candidate = stem + " " + std::to_string(n) + kMapExtension;
    if (usable(candidate)) return candidate;
  }
  // A present-day clock in nanoseconds has 19 digits, more than plain_number_2_to_u32 accepts, so
  // filename_tracks_title does not count such a name as following its title.
  return stem + " " + std::to_string(next_nonce()) + kMapExtension;
}

bool filename_tracks_title(std::string_view stem, std::string_view title) {
  const std::string clean = sanitize_title(title);
  if (stem == clean) return true;
  // The length test comes first, so the index at clean.size() is valid and at least one character
  // follows the space. For "Plan", "Plan 2" passes on "2", while "Plan " is refused.
  if (stem.size() <= clean.size() + 1 || stem.substr(0, clean.size()) != clean || stem[clean.size()] != ' ') {
    return false;
  }
  return plain_number_2_to_u32(stem.substr(clean.size() + 1));
}

std::string trim_white_space(std::string_view text) {
  std::vector<char32_t> cps = decode(text);
  std::size_t b = 0, e = cps.size();
  while (b < e && white_space(cps[b])) ++b;
  while (e > b && white_space(cps[e - 1])) --e;
  return encode(std::vector<char32_t>(cps.begin() + static_cast<std::ptrdiff_t>(b),
                                      cps.begin() + static_cast<std::ptrdiff_t>(e)));
}

std::string map_title(const Json& map) {
  if (map.is_object()) {
    auto name = map.find("name");
    if (name != map.end() && name->is_string()) {
      // Only the ends are trimmed; a slash inside the title stays, since sanitize_title replaces
      // it when a file name is made.
      std::string t = trim_white_space(name->get_ref<const std::string&>());
      if (!t.empty()) return t;
    }
  }
  return kUntitledMap;
}

bool safe_file_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    if (c == '/' || c == '\\' || c == '\0') return false;
  }
  // Without separators the name is one component; it must be an ordinary one.
  return name != "." && name != "..";
}

shell::Result<std::string> file_name(const fs::path& path) {
  std::string name = path.filename().string();
  // A path ending in a separator has an empty last component and fails here.
  if (name.empty() || !valid_utf8(name) || !safe_file_name(name)) return shell::fail(kInvalidFileName);
  return name;
}

shell::Result<std::optional<fs::path>> find_file_for_id(const fs::path& folder, std::string_view id,
                                                        MapFileCache* cache) {
  auto files = map_files(folder);
  if (!files) return std::move(files).take_error();
  for (const auto& path : *files) {
    // An unreadable file may hold the map, but nothing can tell: it is passed
    // over, and the map gets a file of its own rather than that one.
    auto loaded = read_map_file(path, cache);
    if (loaded && loaded->id == id) return std::optional<fs::path>(path);
  }
  // Success with no value means that no readable file holds the id, which callers can tell from a
  // failed listing.
  return std::optional<fs::path>();
}

}  // namespace library
