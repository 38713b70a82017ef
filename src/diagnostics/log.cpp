#include "diagnostics/log.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include "shell/folders.hpp"

namespace diagnostics {
namespace fs = std::filesystem;

namespace {

struct LogKind {
  std::string_view kind;
  const char* file;
};

constexpr std::array<LogKind, 2> kLogKinds = {{
    {"boot", kBootLog},
    {"open-queue", kOpenQueueLog},
}};

std::string system_error_text(int error) { return std::generic_category().message(error); }

}  // namespace

shell::Result<fs::path> log_directory() {
  // The XDG state folder stands in for the per-user Logs folder; it already
  // ends in "logs".
  if (auto logs = shell::folders::app_logs()) return *logs;
  auto data = shell::folders::app_data();
  if (!data) return std::move(data).take_error();
  return *data / "logs";
}

std::optional<std::string> log_file_for_kind(std::string_view kind) {
  for (const auto& entry : kLogKinds) {
    if (entry.kind == kind) return std::string(entry.file);
  }
  return std::nullopt;
}

shell::Status append_line(const fs::path& folder, std::string_view file_name, std::string_view line) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return shell::fail(ec.message());

  const fs::path path = folder / fs::path(std::string(file_name));
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    const int error = errno;
    return shell::fail("Could not open " + path.string() + ": " + system_error_text(error));
  }

  // One buffer, one write: with O_APPEND the kernel places the whole line at
  // the end of the file at once, so lines of other writers cannot land in
  // the middle of it.
  std::string record;
  record.reserve(line.size() + 1);
  record.append(line);
  record.push_back('\n');

  std::string failure;
  std::size_t written = 0;
  while (written < record.size()) {
    const ssize_t n = ::write(fd, record.data() + written, record.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      failure = system_error_text(errno);
      break;
    }
    // A short write (a full disk, for instance) leaves the rest to be
    // retried: the rest of the line is better late than lost.
    written += static_cast<std::size_t>(n);
  }
  // Linux closes the descriptor even when close reports EINTR, so that case
  // is no failure of the append.
  if (::close(fd) != 0 && errno != EINTR && failure.empty()) failure = system_error_text(errno);
  if (!failure.empty()) return shell::fail(failure);
  return shell::ok_status();
}

shell::Status append_log(std::string_view kind, std::string_view line) {
  auto folder = log_directory();
  if (!folder) return std::move(folder).take_error();
  auto file = log_file_for_kind(kind);
  if (!file) return shell::fail("Unknown log kind: " + std::string(kind));
  return append_line(*folder, *file, line);
}

}  // namespace diagnostics
