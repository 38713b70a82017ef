// The open-file queue: paths handed to the program (on the command line or
// by a later launch) wait here, numbered, until the page has imported them
// and acknowledged them. Nothing is persisted; the queue starts empty.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "lib/command_bridge.hpp"
#include "shell/app.hpp"
#include "shell/state.hpp"

namespace open_files {

/// The host event that tells the page new paths were queued (payload null).
inline constexpr const char* kWakeEvent = "opalwright:open-files-wake";
/// The text of the fatal stop when queueing finds the queue's lock broken.
inline constexpr const char* kQueuePoisoned = "open file queue lock poisoned";

/// One path waiting to be imported.
struct QueuedOpenFile {
  /// Unique for the life of the process, from 1 upwards.
  std::uint64_t id = 0;
  /// The path exactly as received: not trimmed, not normalised.
  std::string path;

  bool operator==(const QueuedOpenFile&) const = default;
};

/// {"id": number, "path": string}.
shell::Json to_json(const QueuedOpenFile& entry);

/// The waiting entries in the order queued, the next number to give, and
/// every path queued since the program started (acknowledged ones included).
struct OpenFileQueue {
  std::vector<QueuedOpenFile> entries;
  std::uint64_t next_id = 1;
  std::unordered_set<std::string> queued_paths;
};

/// The application-wide queue behind its one lock; registered before set-up.
struct OpenFileQueueState {
  shell::Locked<OpenFileQueue> queue;
};

/// Whether a path is empty or only white space (Unicode White_Space).
bool blank_path(const std::string& path);

/// Queues `paths` in order: blank paths are skipped, every other one gets
/// the next number and one "enqueue id=<id> path=<path>" line in
/// open-queue.log (a log failure is ignored). Afterwards, whenever `paths`
/// was not empty and the window "main" exists, emits kWakeEvent. An empty
/// list does nothing at all. A broken queue lock ends the program
/// (kQueuePoisoned); a queue that was never registered is reported on
/// standard error and nothing is queued.
void queue_open_files(shell::App& app, const std::vector<std::string>& paths);

/// A copy of the waiting entries in queue order; fails only with the
/// poisoned-lock text.
shell::Result<std::vector<QueuedOpenFile>> list_queued(OpenFileQueueState& state);

/// Removes every entry whose id is in `ids` (the others keep their order)
/// and answers how many were removed; unknown and repeated ids are ignored.
/// An empty list answers 0 without touching the queue. Fails only with the
/// poisoned-lock text, leaving the queue as it was.
shell::Result<std::uint64_t> acknowledge(OpenFileQueueState& state, const std::vector<std::uint64_t>& ids);

/// Whether `path`, byte for byte, was queued since the program started
/// (still waiting or acknowledged); fails only with the poisoned-lock text.
shell::Result<bool> was_queued(OpenFileQueueState& state, const std::string& path);

/// Adds `open_files_queue_list`, `open_files_queue_ack` and `read_open_file`.
/// `read_open_file` reads only a path `was_queued` knows; any other path is
/// refused with "Could not read <path>: it was not opened with Opalwright",
/// so the page cannot read files nobody handed to the program.
void register_commands(bridge::CommandRouter& router);

}  // namespace open_files
