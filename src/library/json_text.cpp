/*
 * Checks and repairs UTF-8 and wraps the JSON library so that a parse failure becomes an empty
 * optional, not an exception. lossy_utf8 relies on valid_utf8 to find each character, and
 * parse_json_unique adds a duplicate-name check through the parser's callback.
 */
#include "library/json_text.hpp"

#include <unordered_set>
#include <vector>

namespace library {

bool valid_utf8(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t len;
    unsigned cp;
    // 0xC0 and 0xC1 are left out because they could only begin overlong forms of ASCII.
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + len > n) return false;
    for (std::size_t k = 1; k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
      // Each following byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
      cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF)) {
      return false;
    }
    i += len;
  }
  return true;
}

std::string lossy_utf8(std::string_view bytes) {
  if (valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  std::size_t i = 0;
  while (i < bytes.size()) {
    // The longest valid sequence starting here, if any.
    std::size_t len = 0;
    // Stops at the first length that is valid, which is one whole character.
    for (std::size_t l = 1; l <= 4 && i + l <= bytes.size(); ++l) {
      if (valid_utf8(bytes.substr(i, l))) {
        len = l;
        break;
      }
    }
    if (len == 0) {
      out += "\xEF\xBF\xBD";
      // Moves on by one byte, so a cut sequence E2 82 before "b" gives two replacement marks and
      // the "b" survives.
      ++i;
    } else {
      out.append(bytes.substr(i, len));
      i += len;
    }
  }
  return out;
}

std::optional<Json> parse_json(std::string_view text) {
  Json value = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

std::optional<Json> parse_json_unique(std::string_view text) {
  // One set of member names per object being read, innermost last.
  std::vector<std::unordered_set<std::string>> open;
  bool duplicate = false;
  auto watch = [&](int depth, Json::parse_event_t event, Json& parsed) {
    (void)depth;
    switch (event) {
      case Json::parse_event_t::object_start: open.emplace_back(); break;
      case Json::parse_event_t::object_end:
        if (!open.empty()) open.pop_back();
        break;
      case Json::parse_event_t::key: {
        // Names are compared within one object: {"a":{"x":1},"b":{"x":2}} passes, {"a":1,"a":2}
        // does not.
        if (!open.back().insert(parsed.get_ref<const std::string&>()).second) duplicate = true;
        break;
      }
      default: break;
    }
    return true;
  };
  Json value = Json::parse(text.begin(), text.end(), watch, /*allow_exceptions=*/false);
  if (value.is_discarded() || duplicate) return std::nullopt;
  return value;
}

// The default dump throws on a text that is not valid UTF-8, so values must be repaired
// beforehand; the pretty forms share this.
std::string compact_json(const Json& value) { return value.dump(); }

std::string pretty_json(const Json& value) { return value.dump(2); }

std::string pretty_json(const OrderedJson& value) { return value.dump(2); }

std::string json_string_literal(std::string_view text) {
  // The replace handler turns invalid bytes into U+FFFD, so this form does not throw on them.
  return Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace library
