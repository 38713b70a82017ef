/*
 * Works out the program's folders and the user's Documents and Downloads from environment
 * variables, with fallbacks under the home folder. The app_ functions append their own subfolder
 * to what base returns, while user_dir first searches user-dirs.dirs. Paths are only computed:
 * nothing here creates a folder or checks that it exists.
 */
#include "shell/folders.hpp"

#include <cstdlib>
#include <fstream>
#include <string>

namespace shell::folders {
namespace fs = std::filesystem;

namespace {

std::optional<std::string> env(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr || *v == '\0') return std::nullopt;
  return std::string(v);
}

/// An XDG base folder: the variable when it holds an absolute path, else the
/// fallback under HOME.
Result<fs::path> base(const char* variable, const char* fallback) {
  // A relative value is ignored like an unset one; an absolute value works even without HOME.
  if (auto v = env(variable); v && fs::path(*v).is_absolute()) return fs::path(*v);
  auto h = home();
  if (!h) return fail(std::string("Could not resolve ") + variable + ": no home folder");
  return *h / fallback;
}

/// Reads one entry of the user-dirs file: a line `NAME="$HOME/sub"` or
/// `NAME="/abs"`.
Result<fs::path> user_dir(const char* name, const char* fallback) {
  auto h = home();
  if (!h) return fail(std::string("Could not resolve ") + name + ": no home folder");
  auto config = base("XDG_CONFIG_HOME", ".config");
  if (config) {
    std::ifstream in(*config / "user-dirs.dirs");
    std::string line;
    const std::string prefix = std::string(name) + "=\"";
    while (std::getline(in, line)) {
      // The size check keeps the opening quote from also counting as the closing one: for a line
      // ending right after =" the length below would wrap around.
      if (line.rfind(prefix, 0) != 0 || line.size() < prefix.size() + 1 || line.back() != '"') continue;
      std::string value = line.substr(prefix.size(), line.size() - prefix.size() - 1);
      if (value.rfind("$HOME", 0) == 0) {
        // "$HOME/Docs" leaves "/Docs", then "Docs"; with its slash kept, the path operator would
        // take it as absolute and drop the home folder.
        std::string rest = value.substr(5);
        while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
        return rest.empty() ? *h : *h / rest;
      }
      // A relative value is passed over and the search goes on to later lines.
      if (fs::path(value).is_absolute()) return fs::path(value);
    }
  }
  return *h / fallback;
}

}  // namespace

std::optional<fs::path> home() {
  auto h = env("HOME");
  if (!h) return std::nullopt;
  return fs::path(*h);
}

Result<fs::path> app_config() {
  auto b = base("XDG_CONFIG_HOME", ".config");
  if (!b) return std::move(b).take_error();
  return *b / "opalwright";
}

Result<fs::path> app_data() {
  auto b = base("XDG_DATA_HOME", ".local/share");
  if (!b) return std::move(b).take_error();
  return *b / "opalwright";
}

Result<fs::path> app_cache() {
  auto b = base("XDG_CACHE_HOME", ".cache");
  if (!b) return std::move(b).take_error();
  return *b / "opalwright";
}

Result<fs::path> app_logs() {
  auto b = base("XDG_STATE_HOME", ".local/state");
  if (!b) return std::move(b).take_error();
  return *b / "opalwright" / "logs";
}

Result<fs::path> documents() { return user_dir("XDG_DOCUMENTS_DIR", "Documents"); }
Result<fs::path> downloads() { return user_dir("XDG_DOWNLOAD_DIR", "Downloads"); }

}  // namespace shell::folders
