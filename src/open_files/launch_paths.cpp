/*
 * Turns command-line arguments and file addresses into local paths. Arguments are read from the
 * kernel's record of the process, filtered, converted if they are addresses, and kept only if a
 * file or folder is there. Address conversion works on the encoded text first, cutting the query,
 * checking the host and resolving dot segments, and decodes last, so that encoded separators
 * cannot change the structure. Addresses from an opened event take the same conversion but are not
 * looked up on disk.
 */
#include "open_files/launch_paths.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "shell/utf8.hpp"

namespace open_files {
namespace fs = std::filesystem;

namespace {

// Independent of the locale, and bytes of multi-byte characters pass through unchanged.
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equals_ascii_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = ascii_lower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

/// Percent-decodes `s`; a "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Both digits must lie inside the text, so a trailing "%4" is copied as it is. "%41" gives 4 *
    // 16 + 1 = 65, the letter A. Decoded bytes are not scanned again: "%2541" becomes "%41".
    if (s[i] == '%' && i + 2 < s.size()) {
      const int hi = hex_value(s[i + 1]), lo = hex_value(s[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(s[i]);
  }
  return out;
}

/// Whether a raw path segment is "." or "..", also in percent-encoded form.
bool single_dot(std::string_view seg) { return seg == "." || equals_ascii_nocase(seg, "%2e"); }
// The encoded spellings are needed because segments are compared before percent-decoding.
bool double_dot(std::string_view seg) {
  return seg == ".." || equals_ascii_nocase(seg, ".%2e") || equals_ascii_nocase(seg, "%2e.") ||
         equals_ascii_nocase(seg, "%2e%2e");
}

/// The path of a file address with its dot segments resolved, still
/// percent-encoded; always begins with "/".
std::string resolve_dot_segments(std::string_view raw) {
  std::vector<std::string_view> segments;
  // Skipping the leading slash avoids an empty first segment, which would double the slash in the
  // result.
  std::size_t start = raw.empty() || raw.front() != '/' ? 0 : 1;
  bool trailing_slash = false;
  while (true) {
    const std::size_t end = raw.find('/', start);
    const std::string_view seg = raw.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    const bool last = end == std::string_view::npos;
    if (double_dot(seg)) {
      // At the root there is nothing to remove, so "/../a" becomes "/a".
      if (!segments.empty()) segments.pop_back();
      trailing_slash = last;  // "/a/.." names the folder "/"
    } else if (single_dot(seg)) {
      trailing_slash = last;
    } else {
      // Empty segments are kept, so "/a//b" stays as it is, and the last, empty segment of "/a/"
      // produces its final slash.
      segments.push_back(seg);
      trailing_slash = false;
    }
    if (last) break;
    start = end + 1;
  }
  std::string out;
  for (const auto& seg : segments) {
    out += '/';
    out.append(seg);
  }
  // "/a/b/.." leaves the segment a and a trailing slash, giving "/a/".
  if (out.empty() || trailing_slash) out += '/';
  return out;
}

}  // namespace

// The kernel ends each argument with a NUL, so an empty argument shows as two NULs in a row and is
// kept as an empty string. If the file cannot be opened the list is empty.
std::vector<std::string> process_arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  std::size_t start = 0;
  while (start < all.size()) {
    std::size_t end = all.find('\0', start);
    // Covers a last argument without its closing NUL.
    if (end == std::string::npos) end = all.size();
    args.emplace_back(all.substr(start, end - start));
    start = end + 1;
  }
  if (!args.empty()) args.erase(args.begin());  // the program's own path
  return args;
}

std::vector<std::string> launch_paths_from(const std::vector<std::string>& args, std::vector<std::string>* not_found) {
  std::vector<std::string> paths;
  const auto missing = [&](const std::string& arg) {
    if (not_found != nullptr) not_found->push_back(arg);
  };
  for (const auto& arg : args) {
    // Options are skipped without being reported. An empty argument passes here and fails the
    // status check below, so it is reported.
    if (!arg.empty() && arg.front() == '-') continue;
    if (!shell::utf8::valid(arg)) continue;
    // A desktop launcher hands files over as file addresses.
    std::string path = arg;
    if (equals_ascii_nocase(std::string_view(arg).substr(0, 5), "file:")) {
      // An address with another host, or with a NUL in its path, gives no path and is reported as
      // not found.
      auto local = file_url_to_path(arg);
      if (!local) {
        missing(arg);
        continue;
      }
      path = std::move(*local);
    }
    std::error_code ec;
    // The error_code form does not throw on a failed lookup. Links are followed, so a dangling one
    // counts as missing.
    const fs::file_status status = fs::status(fs::path(path), ec);
    if (ec || !(fs::is_regular_file(status) || fs::is_directory(status))) {
      // Reports the argument as it was given, not the path decoded from it.
      missing(arg);
      continue;
    }
    paths.push_back(std::move(path));
  }
  return paths;
}

std::string not_found_line(const std::string& arg) { return "opalwright: " + arg + ": No such file or directory"; }

std::vector<std::string> launch_open_paths() { return launch_paths_from(process_arguments()); }

std::optional<std::string> file_url_to_path(std::string_view url) {
  // Surrounding C0 controls and spaces are not part of an address.
  while (!url.empty() && static_cast<unsigned char>(url.front()) <= 0x20) url.remove_prefix(1);
  while (!url.empty() && static_cast<unsigned char>(url.back()) <= 0x20) url.remove_suffix(1);

  const std::size_t colon = url.find(':');
  if (colon == std::string_view::npos || !equals_ascii_nocase(url.substr(0, colon), "file")) return std::nullopt;
  // A copy, because the steps below edit the text; path_part is a view into it, so `rest` must not
  // change once that view is taken.
  std::string rest(url.substr(colon + 1));
  // Tabs and line breaks inside an address are ignored, and a backslash
  // stands for a slash in file addresses.
  std::erase_if(rest, [](char c) { return c == '\t' || c == '\n' || c == '\r'; });
  for (char& c : rest) {
    if (c == '\\') c = '/';
  }
  // The query and the fragment name no part of the file.
  if (const std::size_t end = rest.find_first_of("?#"); end != std::string::npos) rest.erase(end);

  std::string_view path_part = rest;
  if (path_part.substr(0, 2) == "//") {
    path_part.remove_prefix(2);
    const std::size_t slash = path_part.find('/');
    const std::string host = percent_decode(path_part.substr(0, slash));
    if (!host.empty() && !equals_ascii_nocase(host, "localhost")) return std::nullopt;
    path_part = slash == std::string_view::npos ? std::string_view() : path_part.substr(slash);
  }

  // Dot segments are resolved before decoding, so "%2F" cannot split a segment. From
  // "/a/b%20c/../d%3F" comes "/a/d%3F" and then "/a/d?"; that question mark survives because the
  // query was cut while it was still encoded.
  const std::string bytes = percent_decode(resolve_dot_segments(path_part));
  if (bytes.find('\0') != std::string::npos) return std::nullopt;
  return shell::utf8::lossy(bytes);
}

// The paths are not checked for existence, unlike those from launch_paths_from.
std::vector<std::string> paths_of_opened_urls(const std::vector<std::string>& urls) {
  std::vector<std::string> paths;
  for (const auto& url : urls) {
    if (auto path = file_url_to_path(url)) paths.push_back(std::move(*path));
  }
  return paths;
}

}  // namespace open_files
