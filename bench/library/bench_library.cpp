// Library benchmarks of the host's side, run by hand: a library of 1,000
// maps of 200 nodes against one of 10 maps. Prints the first scan, the scan
// of an unchanged folder (the page names the generation it holds), the scan
// after another program changed one map (a delta), and a save of one changed
// map as the page sends it now (that map alone, with every id it holds) and
// as it sent it before (the whole store). The figures in the real program
// come from app.mjs beside this file.
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "library/library.hpp"
#include "library/map_files.hpp"

namespace fs = std::filesystem;
using library::Json;
using Clock = std::chrono::steady_clock;

namespace {

// Measured on the steady clock, so a change of the system time cannot bend a figure.
double ms_since(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// Sorts its own copy, so the caller's samples keep their order, and takes the middle one: index 7
// of 15, index 4 of 9. With an even count that is the upper of the two middle values. The vector
// must hold at least one sample.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The content depends on i, k and the node count alone, so each run measures the same data. The
// parent of node k is (k - 1) / 4 in whole numbers, which gives a tree with up to four children a
// node: nodes 1 to 4 hang under n0, node 5 under n1, and 200 nodes make five levels. For the
// counts used here the ids keep six digits, so map 0 (m100000) also comes first in text order.
Json make_map(int i, int nodes) {
  const std::string id = "m" + std::to_string(100000 + i);
  Json n = Json::object();
  for (int k = 0; k < nodes; ++k) {
    const std::string nid = "n" + std::to_string(k);
    Json node = {{"id", nid},
                 {"text", "Topic " + std::to_string(k) + " of map " + std::to_string(i)},
                 {"note", k % 5 == 0 ? "A short note about this topic." : ""},
                 {"parent", k == 0 ? Json(nullptr) : Json("n" + std::to_string((k - 1) / 4))},
                 {"color", "#4a90d9"},
                 {"folded", false},
                 {"shape", "rounded"},
                 {"order", k},
                 {"created", 1700000000000LL + k},
                 {"modified", 1700000000000LL + k},
                 {"viewHints", {{"classic", {{"dx", 12.5 * k, }, {"dy", -3.25}}}}}};
    n[nid] = node;
  }
  return {{"id", id}, {"name", "Map " + std::to_string(i)}, {"rootId", "n0"}, {"nodes", n},
          {"created", 1700000000000LL}, {"modified", 1700000000000LL}, {"view", "classic"}};
}

// Sets both the access time (times[0]) and the modification time (times[1]) of each entry directly
// in the folder to one hour ago; subfolders are not entered.
void backdate_all(const fs::path& folder) {
  struct timespec times[2];
  ::clock_gettime(CLOCK_REALTIME, &times[0]);
  times[0].tv_sec -= 3600;
  times[1] = times[0];
  for (const auto& e : fs::directory_iterator(folder)) ::utimensat(AT_FDCWD, e.path().c_str(), times, 0);
}

// The first scan, the whole reply and the delta scan are single measurements; the other times are
// medians. The two byte fields are sizes, not times.
struct Figures {
  double first_scan_ms, bytes, unchanged_scan_ms, reply_dump_ms, whole_reply_dump_ms, delta_scan_ms, delta_reply_bytes,
      save_ms, persist_ms, parse_ms, whole_save_ms;
};

// Writes the store through one Library and measures with a second one opened on the same folders.
// The steps build on one another: the later scans need the generation of the first, and the saves
// need the store to match the folder. Where an outcome is checked, a wrong one aborts the program
// instead of yielding a figure.
Figures run(const fs::path& root, int count, int nodes) {
  const fs::path home = root / ("home-" + std::to_string(count));
  const fs::path data = home / "data";
  fs::create_directories(home);
  library::Library lib = library::Library::open(home, data);
  Json store = {{"version", 1}, {"activeMapId", ""}, {"openTabs", Json::array()}, {"favorites", Json::array()},
                {"trash", Json::array()}, {"maps", Json::object()}};
  for (int i = 0; i < count; ++i) {
    Json m = make_map(i, nodes);
    store["maps"][m["id"].get<std::string>()] = m;
  }
  if (!lib.persist_store(store, true, std::nullopt, {}).ok()) std::abort();
  const fs::path folder = lib.directory();
  backdate_all(folder);  // a library whose files were written a while ago

  Figures f{};
  for (const auto& e : fs::directory_iterator(folder)) f.bytes += static_cast<double>(fs::file_size(e.path()));

  // First scan: a fresh library state, nothing known about the files.
  library::Library cold = library::Library::open(home, data);
  auto t = Clock::now();
  auto first = cold.scan(false);
  f.first_scan_ms = ms_since(t);
  if (!first.ok()) std::abort();
  (void)cold.scan(true);
  const std::uint64_t generation = *first->generation;
  {
    t = Clock::now();
    (void)library::scan_report_json(*first).dump();
    f.whole_reply_dump_ms = ms_since(t);
  }

  std::vector<double> scans, dumps;
  for (int k = 0; k < 15; ++k) {
    t = Clock::now();
    auto again = cold.scan(false, generation);
    scans.push_back(ms_since(t));
    // A round counts only if the scan found nothing new; otherwise the median would mix in scans
    // that report maps.
    if (!again->unchanged) std::abort();
    // Building this reply falls in neither figure, as the clock restarts before dump. The
    // whole-store figure above does include the building.
    Json reply = library::scan_report_json(*again);
    t = Clock::now();
    const std::string text = reply.dump();
    dumps.push_back(ms_since(t));
  }
  f.unchanged_scan_ms = median(scans);
  {
    std::vector<double> lists, loads;
    for (int k = 0; k < 9; ++k) {
      t = Clock::now();
      (void)library::map_files(folder);
      lists.push_back(ms_since(t));
      t = Clock::now();
      (void)library::load_maps(folder, &cold.cache());
      loads.push_back(ms_since(t));
    }
    std::printf("  [%d maps] listing %.2f ms, listing + stamps from the cache %.2f ms\n", count, median(lists),
                median(loads));
  }
  f.reply_dump_ms = median(dumps);
  (void)cold.scan(true);

  // Another program changes one map: the scan since the page's generation.
  {
    // A copy, so the store keeps the old map until the end of this block. The first key is
    // m100000, the map named "Map 0", and the file below is named after it.
    Json changed = store["maps"].begin().value();
    changed["name"] = "Changed elsewhere";
    changed["modified"] = 1700000000999LL;
    const fs::path file = folder / ("Map " + std::to_string(0) + ".opalwright");
    std::FILE* out = std::fopen(file.c_str(), "wb");
    const std::string text = library::map_file_text(changed);
    std::fwrite(text.data(), 1, text.size(), out);
    std::fclose(out);
    // The clock starts after fclose, so the other program's write is not counted as part of the
    // scan.
    t = Clock::now();
    auto delta = cold.scan(false, generation);
    f.delta_scan_ms = ms_since(t);
    if (!delta.ok() || !delta->delta) std::abort();
    f.delta_reply_bytes = static_cast<double>(library::scan_report_json(*delta).dump().size());
    (void)cold.scan(true);
    // The outside change goes into the store too, so the saves below start from what the file now
    // holds.
    store["maps"][changed["id"].get<std::string>()] = changed;
  }

  // Saves with one changed map: that map alone with the ids of all, as the
  // page sends it now.
  const std::string first_id = store["maps"].begin().key();
  std::set<std::string> held;
  for (const auto& [id, m] : store["maps"].items()) held.insert(id);
  std::vector<double> saves, persists, parses, whole;
  for (int k = 0; k < 15; ++k) {
    // Each round gets its own modified time, 1700000000001 up to 1700000000015, so there is a real
    // change to write; the check below demands exactly one written file.
    store["maps"][first_id]["modified"] = 1700000000001LL + k;
    Json one = store;
    one["maps"] = Json::object({{first_id, store["maps"][first_id]}});
    const std::string text = one.dump();
    t = Clock::now();
    auto parsed = library::parse_store_for_save(text);
    parses.push_back(ms_since(t));
    auto t2 = Clock::now();
    auto report = cold.persist_store(*parsed, true, std::set<std::string>{first_id}, {}, held);
    persists.push_back(ms_since(t2));
    // Counted from t, so it spans parse and persist. Each median is taken on its own, so the
    // printed parse and persist need not add up to the save figure.
    saves.push_back(ms_since(t));
    if (!report.ok() || report->written != 1) {
      std::fprintf(stderr, "save failed: %s\n", report.ok() ? "nothing written" : report.error().c_str());
      std::abort();
    }
  }
  // The same with the whole store, as the page sent it before.
  for (int k = 0; k < 5; ++k) {
    // Starts at 1700000001001, past the times used above, so these rounds too differ from the map
    // as last saved.
    store["maps"][first_id]["modified"] = 1700000001001LL + k;
    const std::string text = store.dump();
    t = Clock::now();
    auto parsed = library::parse_store_for_save(text);
    auto report = cold.persist_store(*parsed, true, std::set<std::string>{first_id}, {});
    whole.push_back(ms_since(t));
    if (!report.ok() || report->written != 1) std::abort();
  }
  f.whole_save_ms = median(whole);
  {
    // The same save with nothing changed: what the save costs besides
    // writing one file.
    const std::string text = store.dump();
    auto parsed = library::parse_store_for_save(text);
    std::vector<double> idle;
    const int rounds = std::getenv("BENCH_IDLE_ROUNDS") ? std::atoi(std::getenv("BENCH_IDLE_ROUNDS")) : 9;
    // The parse stays outside the loop and the set of changed ids is empty, so a round times
    // persist_store alone.
    for (int k = 0; k < rounds; ++k) {
      t = Clock::now();
      (void)cold.persist_store(*parsed, true, std::set<std::string>{}, {});
      idle.push_back(ms_since(t));
    }
    std::printf("  [%d maps] save with no changed map: %.2f ms\n", count, median(idle));
  }
  f.save_ms = median(saves);
  f.persist_ms = median(persists);
  f.parse_ms = median(parses);
  return f;
}

}  // namespace

int main() {
  // A writable array, since mkdtemp replaces the six X in place.
  char pattern[] = "/tmp/opalwright-bench-XXXXXX";
  const fs::path root = ::mkdtemp(pattern);
  const Figures big = run(root, 1000, 200);
  const Figures small = run(root, 10, 200);
  for (const Figures* fig : {&big, &small}) {
    std::printf("library of %s maps x 200 nodes: %.1f MB on disk\n", fig == &big ? "1,000" : "10", fig->bytes / 1e6);
    std::printf("  first scan (reads and parses every file): %.1f ms, %.0f MB/s (the whole store as reply JSON: %.1f ms more)\n",
                fig->first_scan_ms, fig->bytes / 1e6 / (fig->first_scan_ms / 1000), fig->whole_reply_dump_ms);
    std::printf("  scan of the unchanged folder:             %.2f ms (reply JSON %.3f ms)\n", fig->unchanged_scan_ms,
                fig->reply_dump_ms);
    std::printf("  scan after one map changed on disk:       %.2f ms (reply %.0f KB)\n", fig->delta_scan_ms,
                fig->delta_reply_bytes / 1e3);
    std::printf("  save, one changed map sent alone:         %.2f ms (store parse %.2f ms + persist %.2f ms)\n",
                fig->save_ms, fig->parse_ms, fig->persist_ms);
    std::printf("  save, one changed map in the whole store: %.1f ms\n", fig->whole_save_ms);
  }
  // The big library has 100 times the maps: a ratio near 100 means the cost grows with the
  // library, one near 1 that it hardly depends on its size.
  std::printf("ratios 1,000 / 10 maps: unchanged scan %.1fx, save of one map %.2fx (whole store before: %.1fx)\n",
              big.unchanged_scan_ms / small.unchanged_scan_ms, big.save_ms / small.save_ms,
              big.whole_save_ms / small.whole_save_ms);
  fs::remove_all(root);
  return 0;
}
