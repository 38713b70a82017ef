/*
 * Decodes the page's command calls against one static table and passes them to registered
 * handlers. The table drives everything else: the window permissions are derived from it, the
 * router accepts only names listed in it, and handle_invoke uses a command's row to check the
 * arguments before it looks up the handler. The getters of Args rely on that check, because they
 * convert values without reporting mismatches themselves.
 */
#include "lib/command_bridge.hpp"

#include <cmath>
#include <limits>

namespace bridge {
namespace {

constexpr const char* kLibrary = "allow-library";
constexpr const char* kAppMenu = "allow-app-menu";
constexpr const char* kWindowChrome = "allow-window-chrome";
constexpr const char* kContrastMenu = "allow-contrast-menu";
constexpr const char* kInterfaceScale = "allow-interface-scale";
constexpr const char* kSelftest = "allow-selftest-status";
constexpr const char* kUpdates = "allow-check-for-updates";

std::string kind_of(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    // dump adds the quotes and escapes; the replace handler substitutes invalid UTF-8, where the
    // default handler would throw.
    case Json::value_t::string: return "string " + v.dump(-1, ' ', false, Json::error_handler_t::replace);
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "integer `" + v.dump() + "`";
    case Json::value_t::number_float: return "floating point `" + v.dump() + "`";
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "value";
  }
}

}  // namespace

// For the number 5 where text is wanted this gives: invalid type: integer `5`, expected a string.
std::string type_mismatch(const Json& v, const std::string& expected) {
  return "invalid type: " + kind_of(v) + ", expected " + expected;
}

namespace {

std::string mismatch(const Json& v, const char* expected) { return type_mismatch(v, expected); }

/// Whether `v` is a whole number from lo to hi; fractional numbers fail.
bool whole_in(const Json& v, double lo, double hi) {
  // Tested first because is_number_integer is also true for unsigned values, and a large one read
  // as int64 would turn negative. Comparing with hi alone is enough, since the callers pass 0 as
  // lo.
  if (v.is_number_unsigned()) return static_cast<double>(v.get<std::uint64_t>()) <= hi;
  if (v.is_number_integer()) {
    const auto n = v.get<std::int64_t>();
    return static_cast<double>(n) >= lo && static_cast<double>(n) <= hi;
  }
  if (v.is_number_float()) {
    const double d = v.get<double>();
    // A float is accepted when it has no fraction: 150.0 passes for a percent, 150.5 does not.
    return std::isfinite(d) && std::floor(d) == d && d >= lo && d <= hi;
  }
  return false;
}

/// "" when `v` fits the type, else the reader's description of the mismatch.
std::string check(const Json& v, ArgType type) {
  switch (type) {
    case ArgType::Text: return v.is_string() ? "" : mismatch(v, "a string");
    case ArgType::Flag: return v.is_boolean() ? "" : mismatch(v, "a boolean");
    case ArgType::Percent:
      // Two different errors: a value that is no number is an invalid type, while a number outside
      // the range, such as 70000 or -1, is an invalid value.
      if (!v.is_number()) return mismatch(v, "u16");
      return whole_in(v, 0, 65535) ? "" : "invalid value: " + kind_of(v) + ", expected u16";
    case ArgType::IdList:
      if (!v.is_array()) return mismatch(v, "a sequence");
      for (const auto& e : v) {
        // The message describes the first bad element, not the list, and checking stops there.
        if (!e.is_number()) return mismatch(e, "u64");
        if (!whole_in(e, 0, 18446744073709551615.0)) return "invalid value: " + kind_of(e) + ", expected u64";
      }
      return "";
    case ArgType::TextList:
      if (!v.is_array()) return mismatch(v, "a sequence");
      for (const auto& e : v) {
        if (!e.is_string()) return mismatch(e, "a string");
      }
      return "";
    // Any JSON passes, null included, so a handler receives it unchecked through Args::value.
    case ArgType::Value: return "";
  }
  return "";
}

std::string invalid_args(std::string_view key, std::string_view command, const std::string& detail) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + detail;
}

}  // namespace

// Each row holds the name, the permission set and the arguments as key, type and whether it may be
// left out. Arguments are checked in the order listed, which decides the error reported when
// several are wrong. The vector is built on first use and lives until the program ends, so
// pointers to its rows stay valid.
const std::vector<CommandDef>& command_table() {
  using T = ArgType;
  static const std::vector<CommandDef> defs = {
      {"library_save", kLibrary,
       {{"store", T::Text, false}, {"dirtyIds", T::TextList, true}, {"deletedIds", T::TextList, true}, {"mapIds", T::TextList, true}}},
      {"library_scan", kLibrary, {{"commit", T::Flag, true}, {"since", T::Value, true}}},
      {"library_status", kLibrary, {}},
      {"library_set_location", kLibrary, {{"kind", T::Text, false}, {"customPath", T::Text, true}}},
      {"library_pick_folder", kLibrary, {}},
      {"library_reveal", kLibrary, {}},
      {"library_migrate", kLibrary, {{"raw", T::Text, true}}},
      {"read_open_file", kLibrary, {{"path", T::Text, false}}},
      {"open_files_queue_list", kLibrary, {}},
      {"open_files_queue_ack", kLibrary, {{"ids", T::IdList, false}}},
      {"opalwright_append_log", kLibrary, {{"kind", T::Text, false}, {"line", T::Text, false}}},
      {"sync_app_menu", kAppMenu, {{"snapshot", T::Value, false}}},
      {"finish_app_action", kAppMenu, {{"action", T::Text, false}}},
      {"menu_accelerators", kWindowChrome, {}},
      {"native_traffic_lights", kWindowChrome, {}},
      {"sync_contrast", kContrastMenu, {{"choice", T::Text, false}, {"forced", T::Flag, false}}},
      {"sync_map_scale", kInterfaceScale, {{"percent", T::Percent, false}, {"enabled", T::Flag, false}}},
      {"interface_scale", kInterfaceScale, {}},
      {"set_interface_scale", kInterfaceScale, {{"percent", T::Percent, false}}},
      {"selftest_status", kSelftest, {{"title", T::Text, false}, {"detail", T::Text, true}}},
      {"check_for_updates", kUpdates, {}},
  };
  return defs;
}

// Groups the command names by permission set, then grants every set to the window "main" alone. A
// new row in the command table is therefore open to the main window without further changes.
shell::PermissionTable permission_table() {
  shell::PermissionTable table;
  for (const auto& def : command_table()) table.sets[def.permission_set].insert(def.name);
  for (const auto& [set, commands] : table.sets) table.windows["main"].insert(set);
  return table;
}

bool Args::has(std::string_view key) const { return values_.contains(key); }
// at throws for a key that is absent, so this suits required arguments; optional ones go through
// opt_text, which asks has first.
std::string Args::text(std::string_view key) const { return values_.at(key).get<std::string>(); }
std::optional<std::string> Args::opt_text(std::string_view key) const {
  return has(key) ? std::optional(text(key)) : std::nullopt;
}
bool Args::flag(std::string_view key) const { return values_.at(key).get<bool>(); }
std::optional<bool> Args::opt_flag(std::string_view key) const {
  return has(key) ? std::optional(flag(key)) : std::nullopt;
}
std::uint16_t Args::percent(std::string_view key) const {
  // Reading through double takes 150 and 150.0 alike. The check has already limited the value to
  // whole numbers from 0 to 65535, so the cast loses nothing.
  return static_cast<std::uint16_t>(values_.at(key).get<double>());
}
std::vector<std::uint64_t> Args::ids(std::string_view key) const {
  std::vector<std::uint64_t> out;
  for (const auto& e : values_.at(key)) {
    // Integers are read directly, because a detour through double would round ids above 2^53; only
    // ids written as floats, such as 7.0, are cast.
    out.push_back(e.is_number_float() ? static_cast<std::uint64_t>(e.get<double>()) : e.get<std::uint64_t>());
  }
  return out;
}
std::optional<std::vector<std::string>> Args::opt_texts(std::string_view key) const {
  if (!has(key)) return std::nullopt;
  return values_.at(key).get<std::vector<std::string>>();
}
const Json& Args::value(std::string_view key) const { return values_.at(key); }

// Walks the declared arguments and returns the first failure. Keys the table doesn't declare are
// ignored, and a command without arguments succeeds whatever the payload, because the payload
// checks sit inside the loop.
Result<Args> decode_args(const CommandDef& def, const shell::InvokeRequest& request) {
  Json decoded = Json::object();
  for (const auto& arg : def.args) {
    if (request.bytes_payload) {
      return shell::fail(invalid_args(arg.key, def.name,
                                      std::string("command ") + def.name + " expected a value for key " + arg.key +
                                          " but the IPC call used a bytes payload"));
    }
    if (!request.args.is_object()) {
      return shell::fail(invalid_args(arg.key, def.name, mismatch(request.args, "a map")));
    }
    auto it = request.args.find(arg.key);
    const bool missing = it == request.args.end();
    // An optional argument that is absent or null is left out of the result, so has is false for
    // both. A required one that is null goes on to the type check: text then fails as "invalid
    // type: null", while a Value argument accepts it.
    if (missing || it->is_null()) {
      if (arg.optional) continue;
      if (missing) {
        return shell::fail(invalid_args(arg.key, def.name,
                                        std::string("command ") + def.name + " missing required key " + arg.key));
      }
    }
    // Comes before the type check, so a repeated key is reported ahead of a mismatch. The message
    // names the repeated key, and the prefix names the argument it belongs to.
    if (request.duplicate_key && request.duplicate_key->argument == arg.key) {
      return shell::fail(invalid_args(arg.key, def.name, "duplicate field `" + request.duplicate_key->key + "`"));
    }
    if (auto detail = check(*it, arg.type); !detail.empty()) {
      return shell::fail(invalid_args(arg.key, def.name, detail));
    }
    decoded[arg.key] = *it;
  }
  return Args(std::move(decoded));
}

// Returns false and stores nothing when the name has no row in the table; adding a listed name
// again replaces its handler.
bool CommandRouter::add(std::string_view name, CommandFn fn) {
  for (const auto& def : command_table()) {
    if (name == def.name) {
      fns_[std::string(name)] = std::move(fn);
      return true;
    }
  }
  return false;
}

const CommandFn* CommandRouter::find(std::string_view name) const {
  auto it = fns_.find(name);
  return it == fns_.end() ? nullptr : &it->second;
}

// Returns false, without replying, only for a name that is not in the table. On the other paths it
// replies once and returns true, whether with a decoding error, the not-found text or the
// handler's result.
bool handle_invoke(const shell::InvokeRequest& request, shell::App& app, const shell::InvokeReply& reply) {
  const CommandDef* def = nullptr;
  for (const auto& s : command_table()) {
    if (request.command == s.name) def = &s;
  }
  if (def == nullptr) return false;
  auto args = decode_args(*def, request);
  if (!args) {
    reply(std::move(args).take_error());
    return true;
  }
  // Looked up on each call, because the shell is given this function before the router is placed
  // in the application's state. A missing router is answered like a missing handler.
  const CommandRouter* router = app.state().find<CommandRouter>();
  const CommandFn* fn = router != nullptr ? router->find(def->name) : nullptr;
  if (fn == nullptr) {
    reply(shell::fail(shell::not_found_text(def->name)));
    return true;
  }
  CommandContext context{app, request.window};
  reply((*fn)(*args, context));
  return true;
}

}  // namespace bridge
