// Reading a queued path for the page's importer: a file's bytes, or a
// document package folder packed into a ZIP archive in memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shell/app.hpp"
#include "shell/result.hpp"

namespace library {

/// What the page imports: the file's or package's own name and its bytes
/// (for a package, the ZIP archive made of it).
struct OpenImportPayload {
  std::string name;
  std::vector<std::uint8_t> bytes;
};

/// {"name": string, "bytes": [numbers 0 to 255]}.
shell::Json to_json(const OpenImportPayload& payload);

/// Reads `path` for import.
///
/// A regular file (symbolic links followed) answers its whole contents under
/// its last path component ("import" when that is not UTF-8). A folder
/// holding a regular file "contents.xml" is a package: every file under it
/// becomes one DEFLATE entry, named by its path from the package's parent
/// ("Plan.mindnode/contents.xml"; "\" becomes "/", ill-formed UTF-8 becomes
/// U+FFFD), mode 0644, dated 1 January 1980 00:00, with no folder entries,
/// in the order the file system lists them; the name is the folder's last
/// component ("import.mindnode" when that is empty or not UTF-8).
///
/// Inside a package, symbolic links are opened through only when their
/// target lies inside the package, and only regular files are read: a link
/// out of the package or a FIFO, device or socket refuses the whole package.
///
/// Errors: "Could not read <path>" (neither file nor folder), "Could not
/// read <path>: <error>", "Not a MindNode package (missing contents.xml):
/// <path>", "IO error for operation on <path>: <error>" (listing a folder),
/// "Could not zip MindNode package: <reason>" and the system's error text
/// for a file of the package that cannot be opened or read.
shell::Result<OpenImportPayload> read_open_file(const std::string& path);

}  // namespace library
