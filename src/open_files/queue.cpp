#include "open_files/queue.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <unordered_set>

#include "diagnostics/log.hpp"
#include "library/read_open_file.hpp"
#include "shell/utf8.hpp"

namespace open_files {
namespace {

constexpr const char* kMainLabel = "main";

/// Decodes the code point at `s[i]` of valid UTF-8 text and advances `i`.
char32_t next_code_point(const std::string& s, std::size_t& i) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char lead = b(i);
  if (lead < 0x80) return s[i++];
  int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
  char32_t cp = lead & (0x3F >> extra);
  ++i;
  for (; extra > 0 && i < s.size(); --extra) cp = (cp << 6) | (b(i++) & 0x3F);
  return cp;
}

bool white_space(char32_t c) {
  if ((c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680) return true;
  if (c >= 0x2000 && c <= 0x200A) return true;
  return c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

OpenFileQueueState* state_of(shell::App& app) { return app.state().find<OpenFileQueueState>(); }

shell::Result<OpenFileQueueState*> require_state(bridge::CommandContext& ctx) {
  OpenFileQueueState* state = state_of(ctx.app);
  if (state == nullptr) return shell::fail("The open-file queue is not available");
  return state;
}

}  // namespace

shell::Json to_json(const QueuedOpenFile& entry) {
  return shell::Json{{"id", entry.id}, {"path", entry.path}};
}

bool blank_path(const std::string& path) {
  // Paths from the file system may hold bytes that are not UTF-8; those are
  // never white space, so such a path is not blank.
  if (!shell::utf8::valid(path)) return false;
  for (std::size_t i = 0; i < path.size();) {
    if (!white_space(next_code_point(path, i))) return false;
  }
  return true;
}

void queue_open_files(shell::App& app, const std::vector<std::string>& paths) {
  if (paths.empty()) return;
  OpenFileQueueState* state = state_of(app);
  if (state == nullptr) {
    std::fprintf(stderr, "Could not queue files to open: the open-file queue is not registered\n");
    return;
  }

  auto added = state->queue.with([&paths](OpenFileQueue& queue) {
    std::vector<QueuedOpenFile> out;
    for (const auto& path : paths) {
      if (blank_path(path)) continue;
      QueuedOpenFile entry{queue.next_id, path};
      queue.entries.push_back(entry);
      queue.queued_paths.insert(path);
      ++queue.next_id;
      out.push_back(std::move(entry));
    }
    return out;
  });
  if (!added) {
    // The queue may be half-changed; carrying on could import a file twice
    // or lose one, so the program stops here.
    std::fprintf(stderr, "%s\n", kQueuePoisoned);
    std::fflush(stderr);
    std::abort();
  }

  // The log lines and the wake-up go out after the lock is released.
  if (!added->empty()) {
    if (auto folder = diagnostics::log_directory()) {
      for (const auto& entry : *added) {
        // A failed log line must not keep the file from being imported.
        (void)diagnostics::append_line(*folder, diagnostics::kOpenQueueLog,
                                       "enqueue id=" + std::to_string(entry.id) + " path=" + entry.path);
      }
    }
  }
  // Even a list of blank paths wakes the page: the wake-up is only a hint to
  // drain, and draining an unchanged queue is harmless.
  if (app.window(kMainLabel) != nullptr) app.emit(kWakeEvent, shell::Json(nullptr));
}

shell::Result<std::vector<QueuedOpenFile>> list_queued(OpenFileQueueState& state) {
  return state.queue.with([](OpenFileQueue& queue) { return queue.entries; });
}

shell::Result<std::uint64_t> acknowledge(OpenFileQueueState& state, const std::vector<std::uint64_t>& ids) {
  if (ids.empty()) return std::uint64_t{0};
  const std::unordered_set<std::uint64_t> wanted(ids.begin(), ids.end());
  return state.queue.with([&wanted](OpenFileQueue& queue) {
    const auto before = queue.entries.size();
    std::erase_if(queue.entries, [&wanted](const QueuedOpenFile& e) { return wanted.count(e.id) > 0; });
    return static_cast<std::uint64_t>(before - queue.entries.size());
  });
}

shell::Result<bool> was_queued(OpenFileQueueState& state, const std::string& path) {
  return state.queue.with([&path](OpenFileQueue& queue) { return queue.queued_paths.count(path) > 0; });
}

void register_commands(bridge::CommandRouter& router) {
  router.add("open_files_queue_list", [](const bridge::Args&, bridge::CommandContext& ctx) -> bridge::Result<shell::Json> {
    auto state = require_state(ctx);
    if (!state) return std::move(state).take_error();
    auto entries = list_queued(**state);
    if (!entries) return std::move(entries).take_error();
    shell::Json out = shell::Json::array();
    for (const auto& entry : *entries) out.push_back(to_json(entry));
    return out;
  });
  router.add("open_files_queue_ack", [](const bridge::Args& args, bridge::CommandContext& ctx) -> bridge::Result<shell::Json> {
    auto state = require_state(ctx);
    if (!state) return std::move(state).take_error();
    auto removed = acknowledge(**state, args.ids("ids"));
    if (!removed) return std::move(removed).take_error();
    return shell::Json(*removed);
  });
  router.add("read_open_file", [](const bridge::Args& args, bridge::CommandContext& ctx) -> bridge::Result<shell::Json> {
    const std::string path = args.text("path");
    auto state = require_state(ctx);
    if (!state) return std::move(state).take_error();
    // Only paths handed to the program are read: a page that names any other
    // path (a script injected into it, say) learns nothing about the disk.
    auto known = was_queued(**state, path);
    if (!known) return std::move(known).take_error();
    if (!*known) return shell::fail("Could not read " + path + ": it was not opened with Opalwright");
    auto payload = library::read_open_file(path);
    if (!payload) return std::move(payload).take_error();
    return library::to_json(*payload);
  });
}

}  // namespace open_files
