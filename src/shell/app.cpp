/*
 * Reads bridge messages and takes each request through the permission check and the handler to its
 * reply. parse_message notes the first repeated argument key while the JSON is being read, since
 * the finished value no longer shows it. route_invoke asks the PermissionTable first and turns
 * refusals, exceptions and missing answers into error replies.
 */
#include "shell/app.hpp"

#include <set>
#include <vector>

namespace shell {

ParsedMessage parse_message(std::string_view text) {
  struct Frame {
    bool object = false;
    std::set<std::string> keys;
    std::string current;
  };
  // One frame for each object or array still open, outermost first. An object's current is the key
  // last seen in it, so frames[0].current tells which member of the message is being read.
  std::vector<Frame> frames;
  ParsedMessage out;
  Json::parser_callback_t track = [&](int, Json::parse_event_t event, Json& parsed) {
    switch (event) {
      case Json::parse_event_t::object_start: frames.push_back({true, {}, {}}); break;
      case Json::parse_event_t::array_start: frames.push_back({false, {}, {}}); break;
      case Json::parse_event_t::object_end:
      case Json::parse_event_t::array_end:
        if (!frames.empty()) frames.pop_back();
        break;
      case Json::parse_event_t::key: {
        if (frames.empty() || !frames.back().object) break;
        const std::string key = parsed.get<std::string>();
        Frame& frame = frames.back();
        frame.current = key;
        const bool repeated = !frame.keys.insert(key).second;
        // Only repeats inside "args" of the message object matter.
        if (repeated && !out.duplicate_key && frames.size() >= 2 && frames[0].current == "args") {
          // In {"args":{"a":1,"a":2}} two frames are open and both fields become "a"; in
          // {"args":{"o":{"k":1,"k":2}}} there are three, giving argument "o" and key "k".
          out.duplicate_key = DuplicateKey{frames.size() == 2 ? key : frames[1].current, key};
        }
        break;
      }
      case Json::parse_event_t::value: break;
    }
    return true;
  };
  // The final false turns parse exceptions off, so bad JSON yields a discarded value.
  out.value = Json::parse(text.begin(), text.end(), track, false);
  return out;
}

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
  // Refers to locals of this call, so the handler may use it only until it returns. The flag is
  // set before reply runs, so an exception out of reply does not lead to a second answer.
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
