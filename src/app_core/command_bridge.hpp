// The command set between the page and the host: names, permission sets,
// argument decoding and the dispatcher `handle_invoke`.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/app.hpp"

namespace bridge {

using shell::Json;
template <class T>
using Result = shell::Result<T>;

/// JSON types a page argument may have.
enum class ArgType { Text, Flag, Percent, IdList, TextList, Value };

struct ArgDef {
  const char* key;
  ArgType type;
  bool optional;
};

struct CommandDef {
  const char* name;
  const char* permission_set;
  std::vector<ArgDef> args;
};

/// Every command the page may call, in the bridge's table order.
const std::vector<CommandDef>& command_table();
/// The permission sets of the main window.
shell::PermissionTable permission_table();

/// Decoded arguments: only the given ones are present, each of its declared
/// type, so the accessors cannot fail for keys of the command's own def.
class Args {
 public:
  explicit Args(Json values) : values_(std::move(values)) {}
  bool has(std::string_view key) const;
  std::string text(std::string_view key) const;
  std::optional<std::string> opt_text(std::string_view key) const;
  bool flag(std::string_view key) const;
  std::optional<bool> opt_flag(std::string_view key) const;
  std::uint16_t percent(std::string_view key) const;
  std::vector<std::uint64_t> ids(std::string_view key) const;
  std::optional<std::vector<std::string>> opt_texts(std::string_view key) const;
  const Json& value(std::string_view key) const;

 private:
  Json values_;
};

/// The JSON reader's description of a value of the wrong type:
/// "invalid type: <kind of value>, expected <expected>".
std::string type_mismatch(const Json& value, const std::string& expected);

/// Decodes the request's arguments by the command's def, or gives the
/// invalid-args text of the first argument that fails.
Result<Args> decode_args(const CommandDef& def, const shell::InvokeRequest& request);

/// What an implementation receives besides its arguments.
struct CommandContext {
  shell::App& app;
  const std::string& window;
};

using CommandFn = std::function<Result<Json>(const Args&, CommandContext&)>;

/// The implementations registered so far, by command name. Registered as
/// state of the app; modules add theirs during start-up.
class CommandRouter {
 public:
  /// Adds the implementation of a command of the table; false for a name
  /// the table does not hold.
  bool add(std::string_view name, CommandFn fn);
  const CommandFn* find(std::string_view name) const;

 private:
  std::map<std::string, CommandFn, std::less<>> fns_;
};

/// The dispatcher: false for a name the table does not hold; otherwise it
/// decodes the arguments and answers with the implementation's result, or
/// with the not-found text while no module implements the command.
bool handle_invoke(const shell::InvokeRequest& request, shell::App& app, const shell::InvokeReply& reply);

}  // namespace bridge
