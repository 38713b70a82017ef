/*
 * Replaces a file so that a reader finds either the old bytes or the new ones, and keeps dated
 * copies of the index. atomic_write fills a temporary file, syncs it, renames it over the target
 * and then syncs the folder; copy_bytes_atomic feeds it a file read whole into memory.
 * backup_index writes its copy in place, then prunes by the order index_backup_paths returns. Both
 * sync points go through one process-wide function pointer. Each errno is saved before a later
 * close or unlink can overwrite it.
 */
#include "library/atomic_write.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>

#include "library/index_file.hpp"
#include "library/json_text.hpp"
#include "library/map_files.hpp"
#include "library/naming.hpp"

namespace library {
namespace {

constexpr std::string_view kBackupPrefix = ".opalwright-library.";
constexpr std::string_view kBackupSuffix = ".json.bak";

// Atomic because exchange_sync_step may swap it while another thread writes. atomic_write loads it
// twice, once for the file and once for the folder, so a swap in between affects the second sync
// alone.
std::atomic<SyncStep> sync_step{&::fsync};

bool write_all(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    // A write may accept fewer bytes than asked, so the loop moves on by what was taken. A signal
    // that arrives before anything is written gives EINTR and the same bytes are tried again.
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

/// Syncs a folder so that a rename inside it reaches permanent storage.
int sync_folder(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  int err = 0;
  if (sync_step.load()(fd) != 0 && errno != EINVAL) err = errno;  // some file systems cannot sync folders
  ::close(fd);
  return err;
}

shell::Result<std::string> read_whole(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return shell::fail(os_error(errno));
  std::string out;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved first, because close may set errno itself.
      const int err = errno;
      ::close(fd);
      return shell::fail(os_error(err));
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

std::uint64_t now_ms() {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  // A clock set before 1970 gives a negative count, which would wrap to a huge unsigned number; it
  // becomes 0 instead.
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

}  // namespace

SyncStep exchange_sync_step(SyncStep next) { return sync_step.exchange(next); }

shell::Status atomic_write(const fs::path& target, std::string_view bytes) {
  const fs::path parent = target.parent_path();
  // A bare file name has no parent path, and the temporary file and the folder sync both need one.
  if (parent.empty()) return shell::fail("Missing parent folder");
  std::error_code ec;
  fs::create_directories(parent, ec);
  if (ec) return shell::fail(os_error(ec));
  const std::string name = target.filename().string();
  // A target ending in "/" has an empty file name and is refused here, after its parent folder has
  // been created.
  if (name.empty() || !valid_utf8(name)) return shell::fail(kInvalidFileName);

  // The temporary file sits in the target's own folder, because rename cannot cross file systems.
  // The process id and the nonce keep parallel writers apart.
  const fs::path temp = parent / ("." + name + "." + std::to_string(::getpid()) + "." +
                                  std::to_string(next_nonce()) + ".tmp");
  // Exclusive creation never opens a file or a link someone else put there.
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return shell::fail(os_error(errno));
  int err = 0;
  if (!write_all(fd, bytes)) err = errno;
  // The bytes must be durable before the rename; otherwise a power loss could leave the new name
  // pointing at incomplete content.
  if (err == 0 && sync_step.load()(fd) != 0) err = errno;
  // The descriptor is closed even after a failure, but a close error counts only when nothing
  // failed earlier.
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && ::rename(temp.c_str(), target.c_str()) != 0) err = errno;
  if (err != 0) {
    ::unlink(temp.c_str());  // best effort: the first failure is the one reported
    return shell::fail(os_error(err));
  }
  // The rename has already happened here, so an error from this step means the target holds the
  // new bytes but their survival of a power loss is not assured.
  if (const int sync_err = sync_folder(parent); sync_err != 0) return shell::fail(os_error(sync_err));
  return shell::ok_status();
}

// The source is read and closed before the target is touched, so both may name the same file.
shell::Status copy_bytes_atomic(const fs::path& source, const fs::path& target) {
  auto bytes = read_whole(source);
  if (!bytes) return std::move(bytes).take_error();
  return atomic_write(target, *bytes);
}

shell::Result<std::vector<fs::path>> index_backup_paths(const fs::path& folder) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return shell::fail(os_error(ec));
  std::vector<std::pair<std::int64_t, fs::path>> found;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return shell::fail(os_error(ec));
    const std::string name = it->path().filename().string();
    // The index itself shares the prefix but ends in ".json", so the suffix test below leaves it
    // out and pruning cannot remove it.
    if (!valid_utf8(name) || name.size() < kBackupPrefix.size() || name.compare(0, kBackupPrefix.size(), kBackupPrefix) != 0) {
      continue;
    }
    if (name.size() < kBackupSuffix.size() ||
        name.compare(name.size() - kBackupSuffix.size(), kBackupSuffix.size(), kBackupSuffix) != 0) {
      continue;
    }
    if (!regular_file_at(it->path())) continue;
    // An unreadable time counts as the epoch, the oldest possible.
    struct stat st {};
    std::int64_t mtime = 0;
    if (::stat(it->path().c_str(), &st) == 0) {
      // Nanoseconds since the epoch in one number: 2 s and 5 ns become 2000000005.
      mtime = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    }
    found.emplace_back(mtime, it->path());
  }
  // A failed increment can leave the end iterator, which ends the loop before the check inside it
  // runs.
  if (ec) return shell::fail(os_error(ec));
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<fs::path> out;
  for (auto& [t, p] : found) out.push_back(std::move(p));
  return out;
}

shell::Status backup_index(const fs::path& folder) {
  const fs::path index = folder / kIndexName;
  // A folder without an index, such as a new library, has nothing to back up and counts as
  // success.
  if (!regular_file_at(index)) return shell::ok_status();
  auto bytes = read_whole(index);
  if (!bytes) return std::move(bytes).take_error();
  const fs::path backup = folder / (std::string(kBackupPrefix) + std::to_string(now_ms()) + std::string(kBackupSuffix));
  // A plain copy: written in place, truncating a backup of the same millisecond.
  const int fd = ::open(backup.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return shell::fail(os_error(errno));
  int err = write_all(fd, *bytes) ? 0 : errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err != 0) return shell::fail(os_error(err));

  auto set = index_backup_paths(folder);
  if (!set) return std::move(set).take_error();
  std::vector<fs::path> backups = std::move(*set);
  std::size_t oldest = 0;
  // With 12 backups, oldest goes from 0 to 2 and the first two are removed; at 12 - 2 = 10 the
  // loop stops. The new copy is already on disk, so it is part of the count.
  while (backups.size() - oldest > kBackupsKept) {
    const fs::path& victim = backups[oldest++];
    if (regular_file_at(victim) && ::unlink(victim.c_str()) != 0) return shell::fail(os_error(errno));
  }
  return shell::ok_status();
}

}  // namespace library
