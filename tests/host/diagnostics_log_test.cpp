/*
 * Checks which folder the diagnostic logs go to, how the opalwright_append_log command picks a
 * file there, and how diagnostics::append_line writes. The LogCommand tests go through invoke()
 * with a temporary home folder, so argument decoding, the choice of folder and the write run
 * together; the others call the diagnostics functions directly. The folder depends on environment
 * variables, which belong to the whole process, so tests that rely on it set them through
 * ScopedEnv first.
 */
#include "diagnostics/log.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>
#include <vector>

#include "invoke.hpp"
#include "temp_home.hpp"

namespace {

namespace fs = std::filesystem;
using shell::Json;
using testing_support::invoke;
using testing_support::read_file;
using testing_support::ScopedEnv;
using testing_support::TempDir;

TEST(DiagnosticsLog, FolderFollowsTheStateFolderThenTheDataFolder) {
  TempDir t;
  const std::string home = (t / "home").string();
  struct Case {
    const char* what;
    std::optional<std::string> home, state, data;
    std::optional<fs::path> want;  // nothing: an error
  };
  // XDG_STATE_HOME wins when it is absolute; rel/state is passed over as if unset. HOME comes
  // next, and XDG_DATA_HOME counts only without a home, so the second case ignores /srv/data.
  const std::vector<Case> cases = {
      {"state folder set", home, "/srv/state", std::nullopt, fs::path("/srv/state/opalwright/logs")},
      {"default under home", home, std::nullopt, "/srv/data", fs::path(home) / ".local/state/opalwright/logs"},
      {"relative state folder is ignored", home, "rel/state", std::nullopt,
       fs::path(home) / ".local/state/opalwright/logs"},
      {"no home: the data folder", std::nullopt, std::nullopt, "/srv/data", fs::path("/srv/data/opalwright/logs")},
      {"no home, no folders", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    ScopedEnv env{{"HOME", c.home}, {"XDG_STATE_HOME", c.state}, {"XDG_DATA_HOME", c.data}};
    auto dir = diagnostics::log_directory();
    if (c.want) {
      ASSERT_TRUE(dir.ok()) << c.what << ": " << dir.error();
      EXPECT_EQ(*dir, *c.want) << c.what;
    } else {
      ASSERT_FALSE(dir.ok()) << c.what;
      EXPECT_NE(dir.error().find("XDG_DATA_HOME"), std::string::npos) << dir.error();
    }
  }
}

// Members are built in this order and destroyed in reverse: tmp_ has to exist before env_ and
// logs_ take paths from it, and HOME is set before the app is made.
class LogCommand : public ::testing::Test {
 protected:
  TempDir tmp_;
  ScopedEnv env_{{"HOME", (tmp_ / "home").string()}, {"XDG_STATE_HOME", std::nullopt}};
  std::unique_ptr<testing_support::FakeApp> app_ = testing_support::app_with_commands();
  fs::path logs_ = tmp_ / "home/.local/state/opalwright/logs";
};

TEST_F(LogCommand, KindsMapToTheirFilesAndNothingElseIsWritten) {
  struct Case {
    std::string kind;
    std::optional<std::string> file;  // nothing: refused
  };
  // A kind is matched whole and exactly: another case, an underscore for the hyphen, a file name
  // or a path is refused, and so is the empty text.
  const std::vector<Case> cases = {
      {"boot", "boot.log"},         {"open-queue", "open-queue.log"}, {"Boot", std::nullopt},
      {"open_queue", std::nullopt}, {"", std::nullopt},               {"../../boot", std::nullopt},
      {"boot.log", std::nullopt},   {"/tmp/x", std::nullopt},
  };
  for (const auto& c : cases) {
    auto a = invoke(*app_, "opalwright_append_log", {{"kind", c.kind}, {"line", "from " + c.kind}});
    if (c.file) {
      ASSERT_TRUE(a.ok) << c.kind << ": " << a.error;
      EXPECT_TRUE(a.value.is_null());
      EXPECT_EQ(read_file(logs_ / *c.file), "from " + c.kind + "\n");
    } else {
      EXPECT_EQ(a.error, "Unknown log kind: " + c.kind);
    }
  }
  // The refused kinds left no file behind, in the folder or around it.
  std::vector<std::string> files;
  // Walks all of the temporary folder, not just logs_, because ../../boot taken as a path would
  // land in home/.local/state, two levels above.
  for (const auto& e : fs::recursive_directory_iterator(tmp_.path())) {
    if (e.is_regular_file()) files.push_back(fs::relative(e.path(), tmp_.path()).string());
  }
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"home/.local/state/opalwright/logs/boot.log",
                                             "home/.local/state/opalwright/logs/open-queue.log"}));
}

TEST_F(LogCommand, LinesAreAppendedUnchangedWithOneLineFeed) {
  for (const char* line : {"first", "", "two\nlines", "tab\there \\n not escaped", "last"}) {
    ASSERT_TRUE(invoke(*app_, "opalwright_append_log", {{"kind", "boot"}, {"line", line}}).ok);
  }
  // The empty line adds a lone line feed, hence the two after "first". The backslash and the n
  // stay two characters, and a line feed inside a line is kept, so one call can fill two lines of
  // the file.
  EXPECT_EQ(read_file(logs_ / "boot.log"), "first\n\ntwo\nlines\ntab\there \\n not escaped\nlast\n");
}

TEST_F(LogCommand, MissingArgumentsAreRefusedBeforeAnythingIsWritten) {
  auto a = invoke(*app_, "opalwright_append_log", {{"kind", "boot"}});
  EXPECT_EQ(a.error,
            "invalid args `line` for command `opalwright_append_log`: command opalwright_append_log missing "
            "required key line");
  EXPECT_FALSE(fs::exists(logs_));
}

TEST_F(LogCommand, FailuresNameTheirCause) {
  // Permissions do not stop root, so the failures are staged with things in
  // the way: a file where a folder must be, a folder where the file must be.
  {
    testing_support::write_file(tmp_ / "home/.local/state", "not a folder");
    auto a = invoke(*app_, "opalwright_append_log", {{"kind", "boot"}, {"line", "x"}});
    EXPECT_EQ(a.error, "Not a directory");
    // The file has to go, or the next block could not create its folders.
    fs::remove(tmp_ / "home/.local/state");
  }
  {
    fs::create_directories(logs_ / "open-queue.log");
    auto a = invoke(*app_, "opalwright_append_log", {{"kind", "open-queue"}, {"line", "x"}});
    EXPECT_EQ(a.error, "Could not open " + (logs_ / "open-queue.log").string() + ": Is a directory");
  }
  {
    // Overrides the fixture's home; its XDG_STATE_HOME is already unset, so no source for the
    // folder is left.
    ScopedEnv none{{"HOME", std::nullopt}, {"XDG_DATA_HOME", std::nullopt}};
    auto a = invoke(*app_, "opalwright_append_log", {{"kind", "boot"}, {"line", "x"}});
    EXPECT_FALSE(a.ok);
    EXPECT_NE(a.error.find("no home folder"), std::string::npos) << a.error;
  }
}

TEST(DiagnosticsAppendLine, CreatesFolderAndFileWithTheUsualModes) {
  TempDir t;
  // The mask decides the modes checked below: under 022, 0777 becomes 0755 and 0666 becomes 0644.
  // It belongs to the whole process, so the old one is put back before an assertion can leave the
  // test.
  const mode_t old = ::umask(022);
  auto s = diagnostics::append_line(t / "a/b/logs", "boot.log", "hello");
  ::umask(old);
  ASSERT_TRUE(s.ok()) << s.error();
  struct stat folder {}, file {};
  ASSERT_EQ(::stat((t / "a/b/logs").c_str(), &folder), 0);
  ASSERT_EQ(::stat((t / "a/b/logs/boot.log").c_str(), &file), 0);
  EXPECT_EQ(folder.st_mode & 0777, 0755u);
  EXPECT_EQ(file.st_mode & 0777, 0644u);
  EXPECT_EQ(read_file(t / "a/b/logs/boot.log"), "hello\n");
}

TEST(DiagnosticsAppendLine, ConcurrentWritersNeverTearLines) {
  TempDir t;
  constexpr int kWriters = 8, kLines = 300;
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&, w] {
      // Long lines make a torn append visible: a line feed written apart
      // from its line would end up after another writer's text.
      const std::string line = "writer " + std::to_string(w) + " " + std::string(3000, static_cast<char>('a' + w));
      // A failed append is not noticed here but shows up below as a missing line in that writer's
      // count.
      for (int i = 0; i < kLines; ++i) (void)diagnostics::append_line(t.path(), "open-queue.log", line);
    });
  }
  for (auto& th : writers) th.join();
  std::istringstream in(read_file(t / "open-queue.log"));
  std::map<int, int> per_writer;
  std::string line;
  while (std::getline(in, line)) {
    // Seven characters for "writer ", one digit, one space and 3000 letters make 3009. The digit
    // at index 7 names the writer, which works for up to ten writers.
    ASSERT_EQ(line.size(), 3009u) << line.substr(0, 40);
    const int w = line[7] - '0';
    ASSERT_EQ(line, "writer " + std::to_string(w) + " " + std::string(3000, static_cast<char>('a' + w)));
    ++per_writer[w];
  }
  for (int w = 0; w < kWriters; ++w) EXPECT_EQ(per_writer[w], kLines) << w;
}

}  // namespace
