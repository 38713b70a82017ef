// JSON reading and writing in the layouts the library's files use.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace library {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

/// Whether `bytes` is valid UTF-8 (no overlong forms, no surrogates).
bool valid_utf8(std::string_view bytes);

/// `bytes` with every byte that is not part of a valid UTF-8 sequence
/// replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

/// Parses one JSON text; nothing when it is not valid JSON. Integers stay
/// integers and other numbers stay floating point, so 1.0 and 1 differ.
/// A member given twice keeps its last value.
std::optional<Json> parse_json(std::string_view text);

/// Like parse_json, but a text in which any object names a member twice is
/// refused as well.
std::optional<Json> parse_json_unique(std::string_view text);

/// Compact text: no white space, members in ascending key byte order.
std::string compact_json(const Json& value);

/// Two-space pretty text of a sorted value, without a final line feed.
std::string pretty_json(const Json& value);
/// Two-space pretty text of an ordered value, members in insertion order.
std::string pretty_json(const OrderedJson& value);

/// A text written as one JSON string literal, quotes included; only the
/// quotation mark, the backslash and control characters are escaped.
std::string json_string_literal(std::string_view text);

}  // namespace library
