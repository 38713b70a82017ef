#include "library/read_open_file.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <system_error>

#include "shell/utf8.hpp"

namespace library {
namespace fs = std::filesystem;

namespace {

constexpr const char* kZipFailed = "Could not zip MindNode package";
constexpr const char* kPackageMarker = "contents.xml";
/// 1 January 1980 in the archive format's date encoding (day 1, month 1,
/// year 0 counted from 1980), at 00:00.
constexpr zip_uint16_t kEarliestDosDate = (0 << 9) | (1 << 5) | 1;
constexpr zip_uint16_t kEarliestDosTime = 0;
/// A regular file with mode 0644, in the Unix attribute bits of an entry.
constexpr zip_uint32_t kRegularFileAttributes = (S_IFREG | 0644u) << 16;

std::string system_text(int error) { return std::generic_category().message(error); }

std::string zip_failed(const std::string& reason) { return std::string(kZipFailed) + ": " + reason; }

/// A path as error texts show it: names from the file system may hold bytes
/// that are not UTF-8, and the page receives text.
std::string display(const std::string& path) { return shell::utf8::lossy(path); }

/// Closes a descriptor when it goes out of scope.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

/// Opens for reading without waiting: opening a FIFO would otherwise block
/// until a writer appears.
int open_for_reading(const std::string& path) { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK); }

/// Reads all of `fd`, or gives the system's error text.
shell::Result<std::vector<std::uint8_t>> read_all(int fd) {
  std::vector<std::uint8_t> out;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && st.st_size > 0) out.reserve(static_cast<std::size_t>(st.st_size));
  std::uint8_t buffer[64 * 1024];
  while (true) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return shell::fail(system_text(errno));
    }
    if (n == 0) break;
    out.insert(out.end(), buffer, buffer + n);
  }
  return out;
}

/// The last normal component of a path text, as a path's components count
/// them: empty and "." segments are not components, and a path ending in
/// ".." or made only of the root has none.
std::optional<std::string> last_component(const std::string& path) {
  std::optional<std::string> last;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string seg = path.substr(start, end - start);
    if (seg == "..") {
      last.reset();
    } else if (!seg.empty() && seg != ".") {
      last = seg;
    }
    start = end + 1;
  }
  return last;
}

/// Whether `inner` is `outer` or lies beneath it (both canonical).
bool lies_within(const fs::path& inner, const fs::path& outer) {
  auto o = outer.begin(), i = inner.begin();
  for (; o != outer.end(); ++o, ++i) {
    if (i == inner.end() || *i != *o) return false;
  }
  return true;
}

/// Builds the archive: libzip writes into a buffer source kept apart from
/// the archive handle, so its bytes can be taken after the archive closes.
class PackageZip {
 public:
  PackageZip() = default;
  ~PackageZip() {
    if (archive_ != nullptr) zip_discard(archive_);
    if (buffer_ != nullptr) zip_source_free(buffer_);
  }
  PackageZip(const PackageZip&) = delete;
  PackageZip& operator=(const PackageZip&) = delete;

  shell::Status open() {
    zip_error_t error;
    zip_error_init(&error);
    buffer_ = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (buffer_ != nullptr) {
      zip_source_keep(buffer_);
      archive_ = zip_open_from_source(buffer_, ZIP_TRUNCATE, &error);
    }
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    if (archive_ == nullptr) return shell::fail(zip_failed(text));
    return shell::ok_status();
  }

  /// Whether an entry of that name was started already.
  bool has(const std::string& name) const { return names_.count(name) > 0; }

  /// Adds one entry holding `data`: DEFLATE, mode 0644, the earliest date.
  shell::Status add(const std::string& name, const std::vector<std::uint8_t>& data) {
    // libzip frees the copy with the source once the archive is written.
    void* copy = std::malloc(std::max<std::size_t>(data.size(), 1));
    if (copy == nullptr) return shell::fail(zip_failed(system_text(ENOMEM)));
    if (!data.empty()) std::memcpy(copy, data.data(), data.size());
    zip_source_t* source = zip_source_buffer(archive_, copy, data.size(), 1);
    if (source == nullptr) {
      std::free(copy);
      return shell::fail(zip_failed(zip_strerror(archive_)));
    }
    const zip_int64_t index = zip_file_add(archive_, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      zip_source_free(source);
      return shell::fail(zip_failed(zip_strerror(archive_)));
    }
    names_.insert(name);
    const auto at = static_cast<zip_uint64_t>(index);
    if (zip_set_file_compression(archive_, at, ZIP_CM_DEFLATE, 0) != 0 ||
        zip_file_set_external_attributes(archive_, at, 0, ZIP_OPSYS_UNIX, kRegularFileAttributes) != 0 ||
        zip_file_set_dostime(archive_, at, kEarliestDosTime, kEarliestDosDate, 0) != 0) {
      return shell::fail(zip_failed(zip_strerror(archive_)));
    }
    return shell::ok_status();
  }

  /// Writes the archive and gives its bytes.
  shell::Result<std::vector<std::uint8_t>> finish() {
    if (zip_close(archive_) != 0) return shell::fail(zip_failed(zip_strerror(archive_)));
    archive_ = nullptr;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_source_stat(buffer_, &st) != 0 || (st.valid & ZIP_STAT_SIZE) == 0 || zip_source_open(buffer_) != 0) {
      return shell::fail(zip_failed(zip_error_strerror(zip_source_error(buffer_))));
    }
    std::vector<std::uint8_t> out(static_cast<std::size_t>(st.size));
    const zip_int64_t n = out.empty() ? 0 : zip_source_read(buffer_, out.data(), out.size());
    zip_source_close(buffer_);
    if (n < 0 || static_cast<zip_uint64_t>(n) != st.size) {
      return shell::fail(zip_failed(zip_error_strerror(zip_source_error(buffer_))));
    }
    return out;
  }

 private:
  zip_source_t* buffer_ = nullptr;
  zip_t* archive_ = nullptr;
  std::set<std::string> names_;
};

/// Walks a package folder depth-first (a folder's contents right after the
/// folder, entries in the order the file system lists them), adding every
/// file that is not a folder to the archive.
class PackageWalker {
 public:
  PackageWalker(fs::path real_root, PackageZip& zip) : real_root_(std::move(real_root)), zip_(zip) {}

  /// `dir` as the caller spells it; `entry_prefix` is the entry name of `dir`.
  shell::Status walk(const std::string& dir, const std::string& entry_prefix) {
    auto names = list(dir);
    if (!names) return std::move(names).take_error();
    for (const auto& name : *names) {
      const std::string full = (fs::path(dir) / name).string();
      const std::string entry = entry_prefix + "/" + name;
      struct stat st {};
      if (::lstat(full.c_str(), &st) != 0) return shell::fail(io_error(full, errno));
      if (S_ISDIR(st.st_mode)) {
        if (auto s = walk(full, entry); !s) return s;
        continue;
      }
      if (auto s = add_file(full, entry, st); !s) return s;
    }
    return shell::ok_status();
  }

 private:
  static std::string io_error(const std::string& path, int error) {
    return "IO error for operation on " + display(path) + ": " + system_text(error);
  }

  /// The names in a folder, in the order the file system lists them. The
  /// listing is read whole first so that deep packages do not hold one open
  /// folder per level.
  static shell::Result<std::vector<std::string>> list(const std::string& dir) {
    DIR* handle = ::opendir(dir.c_str());
    if (handle == nullptr) return shell::fail(io_error(dir, errno));
    std::vector<std::string> names;
    while (true) {
      errno = 0;
      const dirent* item = ::readdir(handle);
      if (item == nullptr) {
        const int error = errno;
        ::closedir(handle);
        if (error != 0) return shell::fail(io_error(dir, error));
        break;
      }
      const std::string name = item->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    return names;
  }

  static std::string entry_name(const std::string& raw) {
    std::string name = shell::utf8::lossy(raw);
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
  }

  shell::Status add_file(const std::string& full, const std::string& raw_entry, const struct stat& st) {
    const std::string entry = entry_name(raw_entry);
    if (zip_.has(entry)) return shell::fail(zip_failed("invalid Zip archive: Duplicate filename: " + entry));

    if (S_ISLNK(st.st_mode)) {
      // A link is read through only when it stays inside the package: a
      // package must not carry files from elsewhere on the disk into the
      // import. A link that cannot be resolved fails below, when opened.
      std::error_code ec;
      const fs::path target = fs::canonical(full, ec);
      if (!ec && !lies_within(target, real_root_)) {
        return shell::fail(zip_failed(display(full) + " links outside the package"));
      }
    } else if (!S_ISREG(st.st_mode)) {
      return shell::fail(zip_failed(display(full) + " is not a regular file"));
    }

    const Descriptor fd(open_for_reading(full));
    if (fd.get() < 0) return shell::fail(system_text(errno));
    struct stat opened {};
    if (::fstat(fd.get(), &opened) != 0) return shell::fail(system_text(errno));
    // A link may name a FIFO, a device or a socket, and a file may have been
    // swapped for one since it was listed: only files and folders are read
    // (reading a folder fails with the system's own text).
    if (!S_ISREG(opened.st_mode) && !S_ISDIR(opened.st_mode)) {
      return shell::fail(zip_failed(display(full) + " is not a regular file"));
    }
    auto data = read_all(fd.get());
    if (!data) return std::move(data).take_error();
    return zip_.add(entry, *data);
  }

  fs::path real_root_;
  PackageZip& zip_;
};

shell::Result<OpenImportPayload> read_package(const std::string& path) {
  auto component = last_component(path);
  const std::string name =
      component && shell::utf8::valid(*component) ? *component : std::string("import.mindnode");

  std::error_code ec;
  if (!fs::is_regular_file(fs::status(fs::path(path) / kPackageMarker, ec))) {
    return shell::fail("Not a MindNode package (missing contents.xml): " + path);
  }
  const fs::path real_root = fs::canonical(path, ec);
  if (ec) return shell::fail("IO error for operation on " + path + ": " + ec.message());

  PackageZip zip;
  if (auto s = zip.open(); !s) return std::move(s).take_error();
  PackageWalker walker(real_root, zip);
  if (auto s = walker.walk(path, component.value_or(name)); !s) return std::move(s).take_error();
  auto bytes = zip.finish();
  if (!bytes) return std::move(bytes).take_error();
  return OpenImportPayload{name, std::move(*bytes)};
}

}  // namespace

shell::Json to_json(const OpenImportPayload& payload) {
  return shell::Json{{"name", payload.name}, {"bytes", payload.bytes}};
}

shell::Result<OpenImportPayload> read_open_file(const std::string& path) {
  // A NUL byte ends a path for the system: such a path would name some other
  // file, so it names nothing.
  if (path.empty() || path.find('\0') != std::string::npos) return shell::fail("Could not read " + path);

  std::error_code ec;
  const fs::file_status status = fs::status(fs::path(path), ec);
  if (!ec && fs::is_regular_file(status)) {
    auto component = last_component(path);
    const std::string name = component && shell::utf8::valid(*component) ? *component : std::string("import");
    const Descriptor fd(open_for_reading(path));
    if (fd.get() < 0) return shell::fail("Could not read " + path + ": " + system_text(errno));
    // The path may have been replaced by a FIFO or a device since it was
    // looked at; only a regular file is read.
    struct stat opened {};
    if (::fstat(fd.get(), &opened) != 0) return shell::fail("Could not read " + path + ": " + system_text(errno));
    if (!S_ISREG(opened.st_mode)) return shell::fail("Could not read " + path);
    auto bytes = read_all(fd.get());
    if (!bytes) return shell::fail("Could not read " + path + ": " + bytes.error());
    return OpenImportPayload{name, std::move(*bytes)};
  }
  if (ec || !fs::is_directory(status)) return shell::fail("Could not read " + path);
  return read_package(path);
}

}  // namespace library
