/*
 * Checks how command-line words and file addresses become paths to open. launch_paths_from drops
 * options, looks up the rest on disk and can report the names that lead to no file or folder.
 * file_url_to_path is tried on addresses whose paths need not exist, and paths_of_opened_urls does
 * the same for a list. The UTF-8 test covers the replacement rule that also shows up when
 * percent-decoded bytes are not valid text.
 */
#include "open_files/launch_paths.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "shell/utf8.hpp"
#include "temp_home.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

TEST(LaunchPaths, KeepsExistingFilesAndFoldersInOrder) {
  TempDir t;
  testing_support::write_file(t / "map.opml", "<opml/>");
  testing_support::write_file(t / "Plan.mindnode/contents.xml", "<x/>");
  fs::create_symlink(t / "map.opml", t / "link-to-map");
  fs::create_symlink(t / "gone", t / "dangling");
  // A fifo is present on disk, so it shows that existing is not enough to be kept.
  ASSERT_EQ(::mkfifo((t / "fifo").c_str(), 0600), 0);
  const std::string dir = t.path().string();

  const std::vector<std::string> args = {
      "--new-window",          // an option
      "-",                     // also an option
      dir + "/missing.opml",   // names nothing
      dir + "/map.opml",
      dir + "/Plan.mindnode",  // a folder
      dir + "/link-to-map",    // followed to a file
      dir + "/dangling",       // followed to nothing
      dir + "/fifo",           // neither a file nor a folder
      "",
      dir + "/map.opml",       // given twice, kept twice
      dir + "/\xFF.opml",      // not UTF-8
      dir + "/./map.opml",     // kept as given
  };
  std::vector<std::string> not_found;
  // Of the twelve arguments five are kept, four are reported and three are dropped in silence: the
  // two options and the name that is not UTF-8.
  EXPECT_EQ(open_files::launch_paths_from(args, &not_found),
            (std::vector<std::string>{dir + "/map.opml", dir + "/Plan.mindnode", dir + "/link-to-map",
                                      dir + "/map.opml", dir + "/./map.opml"}));
  // Options and text that is no path are not reported; every other dropped argument is.
  EXPECT_EQ(not_found, (std::vector<std::string>{dir + "/missing.opml", dir + "/dangling", dir + "/fifo", ""}));
  EXPECT_EQ(open_files::not_found_line(dir + "/missing.opml"), "opalwright: " + dir + "/missing.opml: No such file or directory");
}

TEST(LaunchPaths, NonUtf8ArgumentsAreSkippedEvenWhenTheyExist) {
  TempDir t;
  const std::string name = (t / "caf\xE9.opml").string();
  testing_support::write_file(name, "x");
  // The file is known to exist here, so the empty result below must come from the lone E9 byte in
  // its name.
  ASSERT_TRUE(fs::exists(name));
  EXPECT_TRUE(open_files::launch_paths_from({name}).empty());
}

TEST(LaunchPaths, RelativePathsAreResolvedAgainstTheWorkingFolderButKeptAsGiven) {
  TempDir t;
  testing_support::write_file(t / "here.md", "# x");
  const fs::path before = fs::current_path();
  fs::current_path(t.path());
  const auto paths = open_files::launch_paths_from({"here.md", "there.md"});
  // The working folder belongs to the whole process, so it is put back before the check and before
  // the temporary folder goes away.
  fs::current_path(before);
  EXPECT_EQ(paths, (std::vector<std::string>{"here.md"}));
}

TEST(LaunchPaths, FileAddressesFromALauncherBecomePaths) {
  TempDir t;
  testing_support::write_file(t / "Plan B.opml", "x");
  const std::string dir = t.path().string();
  std::vector<std::string> not_found;
  // %20 is decoded before the lookup. The address with the host elsewhere is not cut down to its
  // path, although that path exists here; it is reported as not found, in the form it was given.
  EXPECT_EQ(open_files::launch_paths_from({"file://" + dir + "/Plan%20B.opml", "file://" + dir + "/missing.opml",
                                           "file://elsewhere" + dir + "/Plan%20B.opml", "https://example.org/x"},
                                          &not_found),
            (std::vector<std::string>{dir + "/Plan B.opml"}));
  EXPECT_EQ(not_found, (std::vector<std::string>{"file://" + dir + "/missing.opml", "file://elsewhere" + dir + "/Plan%20B.opml",
                                                 "https://example.org/x"}));
}

// rfind with position 0 can match at the start alone, so the program's own name among the
// arguments would fail this.
TEST(LaunchPaths, ProcessArgumentsLeaveOutTheProgram) {
  // The test runner is started without file arguments of its own.
  for (const auto& arg : open_files::process_arguments()) EXPECT_EQ(arg.rfind("--gtest", 0), 0u) << arg;
}

TEST(FileAddresses, BecomeLocalPaths) {
  struct Case {
    std::string url;
    std::optional<std::string> path;
  };
  // Dot segments are resolved, also when written as %2e, and cannot climb above the root: /../../x
  // gives /x. %2F becomes a slash, a query or fragment is cut off, and a percent sign without two
  // hex digits stays as it is. Ill-formed bytes become U+FFFD, with one for the cut-off pair E2
  // 82, but a decoded zero byte rejects the whole address.
  const std::vector<Case> cases = {
      {"file:///home/u/map.opml", "/home/u/map.opml"},
      {"file:///home/u/Plan%20B%20%C3%A9.mindnode", "/home/u/Plan B \xC3\xA9.mindnode"},
      {"FILE:///tmp/upper-scheme", "/tmp/upper-scheme"},
      {"file://localhost/tmp/a", "/tmp/a"},
      {"file://LocalHost/tmp/a", "/tmp/a"},
      {"file:/tmp/one-slash", "/tmp/one-slash"},
      {"file:///tmp/a/../b/./c", "/tmp/b/c"},
      {"file:///tmp/%2e%2E/etc", "/etc"},
      {"file:///../../x", "/x"},
      {"file:///tmp/dir/", "/tmp/dir/"},
      {"file:///tmp/a%2Fb", "/tmp/a/b"},
      {"file:///tmp/q?x=1#frag", "/tmp/q"},
      {"file:///home/u/Caf%C3%A9", "/home/u/Caf\xC3\xA9"},
      {"file:///tmp/100%", "/tmp/100%"},
      {"file:///tmp/100%2", "/tmp/100%2"},
      {"file:///tmp/%zz", "/tmp/%zz"},
      {"file:///tmp/%FF.opml", "/tmp/\xEF\xBF\xBD.opml"},
      {"file:///tmp/%E2%82.opml", "/tmp/\xEF\xBF\xBD.opml"},
      {"file:///tmp/nul%00.opml", std::nullopt},
      {"file://server/share/x", std::nullopt},
      {"file://user@localhost/x", std::nullopt},
      {"https://example.com/x.opml", std::nullopt},
      {"mailto:a@example.com", std::nullopt},
      {"/tmp/plain-path", std::nullopt},
      {"files:///tmp/x", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(open_files::file_url_to_path(c.url), c.path) << c.url;
}

TEST(FileAddresses, ForeignAddressesAreDroppedAndTheRestKeepTheirOrder) {
  EXPECT_EQ(open_files::paths_of_opened_urls(
                {"https://a/x", "file:///b", "file://elsewhere/c", "file:///d", "opalwright://app/index.html"}),
            (std::vector<std::string>{"/b", "/d"}));
  EXPECT_TRUE(open_files::paths_of_opened_urls({}).empty());
}

TEST(Utf8, LossyReplacesEachIllFormedSubpartOnce) {
  struct Case {
    std::string in, out;
  };
  const std::string r = "\xEF\xBF\xBD";
  // The literal before b is split because b is a hex digit and would be read as part of the
  // escape. E2 82 is a good start cut short and gives one replacement, while in ED A0 80 no two
  // bytes form a good start, so it gives three.
  const std::vector<Case> cases = {
      {"plain", "plain"},
      {"caf\xC3\xA9 \xF0\x9F\x97\xBA", "caf\xC3\xA9 \xF0\x9F\x97\xBA"},
      {"\xFF", r},
      {"a\xE2\x82" "b", "a" + r + "b"},             // a truncated sequence is one subpart
      {"\xC0\xAF", r + r},                          // overlong forms are two errors
      {"\xED\xA0\x80", r + r + r},                  // surrogates are not text
      {"\xF4\x90\x80\x80", r + r + r + r},          // above U+10FFFF
      {"\xE2\x82\xAC\x80", "\xE2\x82\xAC" + r},     // a stray continuation byte
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shell::utf8::lossy(c.in), c.out) << testing::PrintToString(c.in);
    // In these cases text is valid exactly when the lossy pass leaves it unchanged.
    EXPECT_EQ(shell::utf8::valid(c.in), c.in == c.out) << testing::PrintToString(c.in);
  }
}

}  // namespace
