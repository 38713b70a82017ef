// Replacing library files safely: new bytes go to a hidden temporary file
// beside the target, are synced, and replace the target in one rename; the
// index is backed up before it is replaced and ten backups are kept.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include "shell/result.hpp"

namespace library {

namespace fs = std::filesystem;

inline constexpr std::size_t kBackupsKept = 10;

/// The step that makes an open file's or folder's contents durable: called
/// like `fsync` (0, or -1 with errno set). `fsync` unless replaced.
using SyncStep = int (*)(int fd);

/// Makes `next` the sync step of every later write and answers the one it
/// replaces; tests use it to see which descriptors are synced, and when.
SyncStep exchange_sync_step(SyncStep next);

/// Replaces `target` with `bytes`: the parent folder is created when
/// missing; the temporary file is created exclusively and never through a
/// link; the file is synced before the rename and the folder after it, so
/// the rename survives a power loss.
/// Errors: "Missing parent folder", "Invalid file name", or the system's
/// description (the temporary file is then removed).
shell::Status atomic_write(const fs::path& target, std::string_view bytes);

/// Reads `source` whole and writes it to `target` with atomic_write.
shell::Status copy_bytes_atomic(const fs::path& source, const fs::path& target);

/// The index backups of a folder, oldest modification time first.
shell::Result<std::vector<fs::path>> index_backup_paths(const fs::path& folder);

/// Copies the index to a time-stamped backup and prunes the oldest past ten;
/// does nothing when the folder holds no index file.
shell::Status backup_index(const fs::path& folder);

}  // namespace library
