// UTF-8 checks and the lossy conversion of byte strings (paths) to text.
#pragma once

#include <string>
#include <string_view>

namespace shell::utf8 {

/// Whether `bytes` is well-formed UTF-8 (no overlong forms, no surrogates,
/// nothing above U+10FFFF).
bool valid(std::string_view bytes);

/// `bytes` as UTF-8 text: every ill-formed sequence (each maximal subpart,
/// as the Unicode standard recommends) becomes U+FFFD; valid text is
/// returned unchanged.
std::string lossy(std::string_view bytes);

}  // namespace shell::utf8
