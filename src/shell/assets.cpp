/*
 * Looks up embedded files by exact path and unpacks them with Brotli into memory.
 */
#include "shell/assets.hpp"

#include <brotli/decode.h>

namespace shell {

const Asset* find_asset(std::string_view path) {
  const auto cut = path.find_first_of("?#");
  if (cut != std::string_view::npos) path = path.substr(0, cut);
  for (std::size_t i = 0; i < embedded::kAssetCount; ++i) {
    if (path == embedded::kAssets[i].path) return &embedded::kAssets[i];
  }
  return nullptr;
}

std::optional<std::string> asset_text(const Asset& asset) {
  std::string out(asset.raw_size, '\0');
  // Goes in as the room available and comes back as the bytes written; a shorter result would
  // leave zero bytes at the end of out, hence the comparison.
  std::size_t decoded = out.size();
  const auto rc = BrotliDecoderDecompress(asset.size, asset.data, &decoded,
                                          reinterpret_cast<std::uint8_t*>(out.data()));
  if (rc != BROTLI_DECODER_RESULT_SUCCESS || decoded != asset.raw_size) return std::nullopt;
  return out;
}

}  // namespace shell
