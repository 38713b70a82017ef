#include "shell/app.hpp"

namespace shell {

bool PermissionTable::allows(std::string_view window, std::string_view command) const {
  auto w = windows.find(std::string(window));
  if (w == windows.end()) return false;
  for (const auto& set_name : w->second) {
    auto s = sets.find(set_name);
    if (s != sets.end() && s->second.count(std::string(command)) > 0) return true;
  }
  return false;
}

std::string not_allowed_text(std::string_view command) {
  return "Command " + std::string(command) + " not allowed by ACL";
}

std::string not_found_text(std::string_view command) {
  return "Command " + std::string(command) + " not found";
}

void route_invoke(const InvokeRequest& request, App& app, const PermissionTable& permissions,
                  const InvokeHandler& handler, const InvokeReply& reply) {
  if (!permissions.allows(request.window, request.command)) {
    reply(fail(not_allowed_text(request.command)));
    return;
  }
  bool answered = false;
  const InvokeReply once = [&](Result<Json> r) {
    if (answered) return;  // a second answer to one request is dropped
    answered = true;
    reply(std::move(r));
  };
  bool known = false;
  try {
    known = handler && handler(request, app, once);
  } catch (const std::exception& e) {
    once(fail(e.what()));
    return;
  } catch (...) {
    once(fail("Command " + request.command + " failed"));
    return;
  }
  if (!known) {
    once(fail(not_found_text(request.command)));
  } else if (!answered) {
    // A known command must answer before it returns; an implementation that
    // forgot would leave the page's promise pending forever.
    once(fail("Command " + request.command + " gave no answer"));
  }
}

}  // namespace shell
