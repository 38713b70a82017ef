// The page's assets, stored compressed inside the executable.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace shell {

/// One embedded file: its path, MIME type and Brotli-compressed bytes.
struct Asset {
  const char* path;
  const char* mime;
  const unsigned char* data;
  std::size_t size;
  std::size_t raw_size;
};

namespace embedded {
extern const Asset kAssets[];
extern const std::size_t kAssetCount;
}  // namespace embedded

/// The asset stored under `path` ("/index.html"); the query string and the
/// fragment are ignored. Nothing when no asset has that path.
const Asset* find_asset(std::string_view path);

/// The asset's bytes, decompressed; nothing when the stored data is damaged.
std::optional<std::string> asset_text(const Asset& asset);

}  // namespace shell
