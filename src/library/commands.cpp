#include "library/commands.hpp"

#include <set>

#include "library/desktop.hpp"
#include "library/library.hpp"

namespace library {
namespace {

using bridge::Args;
using bridge::CommandContext;
using shell::Json;

/// Runs `f` on the library under its lock; the lock's poisoned text, or the
/// not-open text when set-up registered no library.
template <class F>
bridge::Result<Json> with_library(CommandContext& ctx, F&& f) {
  auto* state = ctx.app.state().find<LibraryState>();
  if (state == nullptr) return shell::fail(kLibraryNotOpen);
  auto out = state->library.with([&](Library& lib) -> bridge::Result<Json> { return f(lib); });
  if (!out) return std::move(out).take_error();
  return std::move(*out);
}

}  // namespace

void register_commands(bridge::CommandRouter& router) {
  router.add("library_status", [](const Args&, CommandContext& ctx) {
    return with_library(ctx, [](Library& lib) -> bridge::Result<Json> { return status_json(lib.status()); });
  });

  router.add("library_save", [](const Args& args, CommandContext& ctx) {
    return with_library(ctx, [&](Library& lib) -> bridge::Result<Json> {
      auto store = parse_store_for_save(args.text("store"));
      if (!store) return std::move(store).take_error();
      std::optional<std::set<std::string>> dirty;
      std::vector<std::string> deleted;
      std::optional<std::set<std::string>> held;
      if (auto ids = args.opt_texts("dirtyIds")) {
        dirty.emplace(ids->begin(), ids->end());
        deleted = args.opt_texts("deletedIds").value_or(std::vector<std::string>{});
        // Every map the page holds, when `store` carries only the changed ones.
        if (auto all = args.opt_texts("mapIds")) held.emplace(all->begin(), all->end());
      }
      // Without dirtyIds every map counts as changed and nothing is deleted.
      auto report = lib.persist_store(*store, true, dirty, deleted, held);
      if (!report) return std::move(report).take_error();
      return save_report_json(*report);
    });
  });

  router.add("library_scan", [](const Args& args, CommandContext& ctx) {
    const bool commit = args.opt_flag("commit").value_or(false);
    // The generation the page has taken in: a plain count, so a JSON number.
    // Anything else (null, a text, a fraction) asks for the whole store.
    std::optional<std::uint64_t> since;
    if (args.has("since") && args.value("since").is_number_unsigned()) since = args.value("since").get<std::uint64_t>();
    return with_library(ctx, [&](Library& lib) -> bridge::Result<Json> {
      auto report = lib.scan(commit, since);
      if (!report) return std::move(report).take_error();
      return scan_report_json(*report);
    });
  });

  router.add("library_migrate", [](const Args& args, CommandContext& ctx) {
    return with_library(ctx, [&](Library& lib) -> bridge::Result<Json> {
      auto report = lib.migrate(args.opt_text("raw"));
      if (!report) return std::move(report).take_error();
      return migrate_report_json(std::move(*report));
    });
  });

  router.add("library_set_location", [](const Args& args, CommandContext& ctx) {
    return with_library(ctx, [&](Library& lib) -> bridge::Result<Json> {
      auto status = lib.set_location(args.text("kind"), args.opt_text("customPath"));
      if (!status) return std::move(status).take_error();
      return status_json(*status);
    });
  });

  router.add("library_pick_folder", [](const Args&, CommandContext& ctx) -> bridge::Result<Json> {
    // No lock: the chooser may stay open as long as the user likes.
    auto* desktop = ctx.app.state().find<Desktop>();
    if (desktop == nullptr || !desktop->pick_folder) return shell::fail("No folder chooser is available.");
    auto chosen = desktop->pick_folder(kPickPrompt);
    if (!chosen) return std::move(chosen).take_error();
    if (!*chosen) return Json(nullptr);
    auto path = clean_picked_path(**chosen);
    return path ? Json(*path) : Json(nullptr);
  });

  router.add("library_reveal", [](const Args&, CommandContext& ctx) {
    auto* desktop = ctx.app.state().find<Desktop>();
    return with_library(ctx, [&](Library& lib) -> bridge::Result<Json> {
      const fs::path folder = lib.directory();
      if (!folder_at(folder)) return shell::fail("The library folder is missing.");
      auto opened = desktop != nullptr && desktop->open_uri ? desktop->open_uri(folder_uri(folder))
                                                             : open_uri_with_gio(folder_uri(folder));
      // Whether the launcher could not be started or found nothing to show
      // the folder with, the user learns the same: no program showed it, and
      // where the folder is, so it can be opened by hand.
      if (!opened || !*opened) return shell::fail(no_file_manager_text(display_path(lib.places().home, folder)));
      return Json(nullptr);
    });
  });
}

}  // namespace library
