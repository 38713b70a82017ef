#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "library/atomic_write.hpp"
#include "library/index_file.hpp"
#include "library_fixture.hpp"

namespace {

using namespace library_testing;

class LibraryAtomic : public LibraryTest {};

TEST_F(LibraryAtomic, WritesCreateFoldersAndLeaveOnlyTheTarget) {
  const fs::path target = root_ / "new" / "deep" / "a.opalwright";
  ASSERT_TRUE(library::atomic_write(target, "hello").ok());
  EXPECT_EQ(read_file(target), "hello");
  EXPECT_EQ(names(target.parent_path()), (std::vector<std::string>{"a.opalwright"}));
  ASSERT_TRUE(library::atomic_write(target, "").ok());
  EXPECT_EQ(read_file(target), "");

  auto bare = library::atomic_write("bare.json", "x");
  ASSERT_FALSE(bare.ok());
  EXPECT_EQ(bare.error(), "Missing parent folder");
  EXPECT_FALSE(fs::exists("bare.json"));

  auto bad_name = library::atomic_write(root_ / "new" / "\xff.json", "x");
  ASSERT_FALSE(bad_name.ok());
  EXPECT_EQ(bad_name.error(), "Invalid file name");
}

/// What the recording sync step saw at each call: a folder or a file, and whether the target
/// already held the new bytes (that is, whether the rename had happened).
struct SyncSeen {
  bool folder;
  bool renamed;
  bool operator==(const SyncSeen&) const = default;
};
std::vector<SyncSeen> g_syncs;
fs::path g_target;
std::string g_new_bytes;
int g_fail_file_sync = 0;

int recording_sync(int fd) {
  struct stat st {};
  ::fstat(fd, &st);
  const bool folder = S_ISDIR(st.st_mode);
  g_syncs.push_back({folder, fs::exists(g_target) && read_file(g_target) == g_new_bytes});
  if (!folder && g_fail_file_sync != 0) {
    errno = g_fail_file_sync;
    return -1;
  }
  return ::fsync(fd);
}

/// Puts the recording sync step in for one test and the real one back after it.
class LibraryAtomicSyncs : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    g_syncs.clear();
    g_fail_file_sync = 0;
    previous_ = library::exchange_sync_step(&recording_sync);
  }
  void TearDown() override {
    library::exchange_sync_step(previous_);
    LibraryTest::TearDown();
  }
  library::SyncStep previous_ = nullptr;
};

TEST_F(LibraryAtomicSyncs, TheFileIsSyncedBeforeTheRenameAndTheFolderAfterIt) {
  g_target = root_ / "lib" / "a.opalwright";
  write_file(g_target, "old");
  g_new_bytes = "new bytes";
  ASSERT_TRUE(library::atomic_write(g_target, g_new_bytes).ok());
  EXPECT_EQ(g_syncs, (std::vector<SyncSeen>{{false, false}, {true, true}}));
}

TEST_F(LibraryAtomicSyncs, AFileThatCannotBeSyncedIsNotRenamedAndItsTemporaryFileGoes) {
  g_target = root_ / "lib" / "a.opalwright";
  write_file(g_target, "old");
  g_new_bytes = "new bytes";
  g_fail_file_sync = EIO;
  auto r = library::atomic_write(g_target, g_new_bytes);
  EXPECT_EQ(r.ok() ? "" : r.error(), "Input/output error (os error 5)");
  EXPECT_EQ(read_file(g_target), "old");
  EXPECT_EQ(names(g_target.parent_path()), (std::vector<std::string>{"a.opalwright"}));
  EXPECT_EQ(g_syncs, (std::vector<SyncSeen>{{false, false}}));
}

TEST_F(LibraryAtomic, FailedRenameRemovesTheTemporaryFile) {
  const fs::path dir = root_ / "lib";
  fs::create_directories(dir / "target.json" / "inside");
  auto r = library::atomic_write(dir / "target.json", "x");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(names(dir), (std::vector<std::string>{"target.json"}));
  EXPECT_TRUE(fs::is_directory(dir / "target.json" / "inside"));

  // A file where the parent folder should be: the folder cannot be made.
  write_file(root_ / "plain", "x");
  EXPECT_FALSE(library::atomic_write(root_ / "plain" / "a.json", "x").ok());
}

TEST_F(LibraryAtomic, ALinkAtTheTargetIsReplacedNotFollowed) {
  const fs::path dir = root_ / "lib";
  write_file(root_ / "elsewhere.txt", "keep me");
  fs::create_directories(dir);
  fs::create_symlink(root_ / "elsewhere.txt", dir / "a.opalwright");
  ASSERT_TRUE(library::atomic_write(dir / "a.opalwright", "new").ok());
  EXPECT_FALSE(fs::is_symlink(dir / "a.opalwright"));
  EXPECT_EQ(read_file(dir / "a.opalwright"), "new");
  EXPECT_EQ(read_file(root_ / "elsewhere.txt"), "keep me");
}

TEST_F(LibraryAtomic, CopyReadsTheWholeSource) {
  write_file(root_ / "src.json", std::string(200000, 'z'));
  ASSERT_TRUE(library::copy_bytes_atomic(root_ / "src.json", root_ / "out" / "dst.json").ok());
  EXPECT_EQ(read_file(root_ / "out" / "dst.json"), std::string(200000, 'z'));
  auto missing = library::copy_bytes_atomic(root_ / "none.json", root_ / "out" / "x.json");
  ASSERT_FALSE(missing.ok());
  EXPECT_FALSE(fs::exists(root_ / "out" / "x.json"));
}

void set_mtime(const fs::path& p, long seconds) {
  struct timespec times[2];
  times[0].tv_sec = seconds;
  times[0].tv_nsec = 0;
  times[1] = times[0];
  ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
}

TEST_F(LibraryAtomic, BackupsKeepTheTenNewest) {
  const fs::path dir = root_ / "lib";
  fs::create_directories(dir);
  ASSERT_TRUE(library::backup_index(dir).ok());
  EXPECT_TRUE(names(dir).empty());  // no index, no backup

  write_file(dir / library::kIndexName, "{\"version\":1}");
  std::vector<std::string> old;
  for (int i = 0; i < 12; ++i) {
    const std::string name = ".opalwright-library." + std::to_string(1000 + i) + ".json.bak";
    write_file(dir / name, "old");
    set_mtime(dir / name, 1000000 + i);
    old.push_back(name);
  }
  write_file(dir / ".opalwright-library.old.json.bak", "older");
  set_mtime(dir / ".opalwright-library.old.json.bak", 10);
  write_file(dir / ".opalwright-library.1.json", "not a backup");
  set_mtime(dir / ".opalwright-library.1.json", 5);

  ASSERT_TRUE(library::backup_index(dir).ok());
  auto backups = library::index_backup_paths(dir);
  ASSERT_TRUE(backups.ok());
  ASSERT_EQ(backups->size(), 10u);
  // The nine newest old ones, then the new copy.
  for (int i = 0; i < 9; ++i) EXPECT_EQ(backups->at(i).filename().string(), old[3 + i]);
  EXPECT_EQ(read_file(backups->back()), "{\"version\":1}");
  EXPECT_TRUE(fs::exists(dir / ".opalwright-library.1.json"));
  EXPECT_FALSE(fs::exists(dir / ".opalwright-library.old.json.bak"));
}

// A child saves in a loop and is killed at random moments; afterwards every
// map file holds either its old or its new content, and the library loads.
TEST_F(LibraryAtomic, KilledSavesNeverLeaveADamagedOrMissingMap) {
  open_library();
  const int kMaps = 4;
  std::vector<Json> maps;
  for (int i = 0; i < kMaps; ++i) maps.push_back(make_map("m" + std::to_string(i), "Map " + std::to_string(i), 0, 30));
  ASSERT_TRUE(save(make_store(maps, "m0")).ok);
  const fs::path folder = local();

  std::mt19937 rng(12345);
  int rounds_with_new_content = 0;
  for (int round = 0; round < 40; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child: keep saving new versions of every map (alternating titles
      // so files are renamed too) until killed.
      library::Library lib = library::Library::open(home_, data());
      // Take in what is on disk first, as the page does, so saves may write.
      (void)lib.scan(false);
      (void)lib.scan(true);
      for (int version = 1;; ++version) {
        Json store = make_store({}, "m0");
        for (int i = 0; i < kMaps; ++i) {
          Json m = make_map("m" + std::to_string(i), (version % 3 == 0 ? "Renamed " : "Map ") + std::to_string(i),
                            version, 30);
          store["maps"][m["id"].get<std::string>()] = m;
        }
        (void)lib.persist_store(store, true, std::nullopt, {});
      }
    }
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(200, 30000)(rng)));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);

    auto loaded = library::load_maps(folder);
    ASSERT_TRUE(loaded.ok()) << "round " << round << ": " << loaded.error();
    ASSERT_TRUE(loaded->unreadable.empty()) << "round " << round << ": torn file " << loaded->unreadable.front();
    ASSERT_EQ(loaded->maps.size(), static_cast<std::size_t>(kMaps)) << "round " << round;
    bool any_new = false;
    for (const auto& [id, m] : loaded->maps) {
      const Json& v = *m.value;
      any_new = any_new || v["modified"].get<double>() > 0;
      ASSERT_EQ(v["nodes"].size(), 31u) << id;
      ASSERT_TRUE(v["modified"].is_number()) << id;
      // Each file is one whole version: its title is the one written with it.
      const int version = v["modified"].get<int>();
      const std::string n = id.substr(1);
      EXPECT_EQ(v["name"], (version > 0 && version % 3 == 0 ? "Renamed " : "Map ") + n) << id << " v" << version;
    }
    rounds_with_new_content += any_new ? 1 : 0;
    // A rename moves a map's one file in one step: never a copy left behind.
    ASSERT_EQ(library::map_files(folder)->size(), static_cast<std::size_t>(kMaps)) << "round " << round;
    // The index is either the old one or the new one, and readable.
    const std::string index_bytes = read_file(folder / library::kIndexName);
    ASSERT_TRUE(library::parse_index(index_bytes).has_value()) << index_bytes;
  }
  EXPECT_GT(rounds_with_new_content, 0) << "the child never got to save";
  // The parent's library still saves: the child's versions are newer than
  // what it last saw, so it writes nothing over them.
  auto after = save(make_store(maps, "m0"), Json::array({"m0"}), Json::array());
  ASSERT_TRUE(after.ok) << after.error;
  EXPECT_EQ(after.value["written"], 0);
}

// Saves of one changed map at a time (the page's exchange: only the edited
// map is sent, with the ids of all it holds) killed at random moments: no
// file is torn, no map goes missing, and every version whose save had
// answered is on disk (or a newer one).
TEST_F(LibraryAtomic, KilledOneMapSavesLoseNothingAcknowledged) {
  open_library();
  const int kMaps = 6;
  std::vector<Json> maps;
  std::set<std::string> held;
  for (int i = 0; i < kMaps; ++i) {
    maps.push_back(make_map("m" + std::to_string(i), "Map " + std::to_string(i), 0, 30));
    held.insert("m" + std::to_string(i));
  }
  ASSERT_TRUE(save(make_store(maps, "m0")).ok);
  const fs::path folder = local();
  std::mt19937 rng(777);
  int acknowledged_rounds = 0;
  for (int round = 0; round < 30; ++round) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(fds[0]);
      library::Library lib = library::Library::open(home_, data());
      (void)lib.scan(false);
      (void)lib.scan(true);
      for (int version = 1;; ++version) {
        const int i = version % kMaps;
        const std::string id = "m" + std::to_string(i);
        const int stamp = round * 100000 + version;
        Json store = make_store({make_map(id, "Map " + std::to_string(i), stamp, 30)}, "m0");
        auto saved = lib.persist_store(store, true, std::set<std::string>{id}, {}, held);
        if (!saved || saved->written != 1) ::_exit(3);
        // The answer the page would get: only now is this version acknowledged.
        const std::string ack = id + " " + std::to_string(stamp) + "\n";
        if (::write(fds[1], ack.data(), ack.size()) != static_cast<ssize_t>(ack.size())) ::_exit(4);
      }
    }
    ::close(fds[1]);
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(500, 20000)(rng)));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped by itself with " << WEXITSTATUS(status);
    std::string acks;
    char buf[4096];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) acks.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    std::map<std::string, int> last_ack;
    std::istringstream lines(acks);
    for (std::string id; lines >> id;) lines >> last_ack[id];
    acknowledged_rounds += last_ack.empty() ? 0 : 1;

    auto loaded = library::load_maps(folder);
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    ASSERT_TRUE(loaded->unreadable.empty()) << "round " << round << ": torn file " << loaded->unreadable.front();
    ASSERT_EQ(loaded->maps.size(), static_cast<std::size_t>(kMaps)) << "round " << round;
    for (const auto& [id, stamp] : last_ack) {
      EXPECT_GE(loaded->maps.at(id).value->at("modified").get<int>(), stamp) << "round " << round << ": " << id;
    }
    ASSERT_TRUE(library::parse_index(read_file(folder / library::kIndexName)).has_value());
  }
  EXPECT_GT(acknowledged_rounds, 0) << "no save was ever acknowledged";
}

}  // namespace
