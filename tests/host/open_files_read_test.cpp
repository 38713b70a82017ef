/*
 * Drives the `read_open_file` command through a fake app and checks its answers for plain files,
 * for MindNode package folders, which come back as a zip, and for paths it must refuse. The
 * fixture shares one open-file queue with the app; its `read` queues the path, then invokes the
 * command with the same string. Successful answers carry a name and a byte array, which read_zip
 * unpacks for packages so that names, contents and metadata can be compared. Refusals are compared
 * by their error text.
 */
#include "library/read_open_file.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>
#include <zip.h>

#include "invoke.hpp"
#include "open_files/queue.hpp"
#include "temp_home.hpp"

namespace {

namespace fs = std::filesystem;
using shell::Json;
using testing_support::invoke;
using testing_support::TempDir;
using testing_support::write_file;

/// One entry of an archive as libzip reads it back.
struct Entry {
  std::string name;
  std::string data;
  std::uint16_t method = 0;
  std::uint8_t opsys = 0;
  std::uint32_t attributes = 0;
  std::time_t mtime = 0;
};

// ZIP_CHECKCONS makes libzip refuse an archive whose headers disagree. A failed open is reported
// through EXPECT_NE and gives an empty list.
std::vector<Entry> read_zip(const std::vector<std::uint8_t>& bytes) {
  zip_error_t error;
  zip_error_init(&error);
  // The 0 leaves the buffer with the caller, so `bytes` has to stay alive until zip_discard.
  zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  zip_t* za = src ? zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &error) : nullptr;
  EXPECT_NE(za, nullptr) << zip_error_strerror(&error);
  zip_error_fini(&error);
  std::vector<Entry> out;
  if (za == nullptr) {
    // A successful open hands `src` to `za`; after a failed one it still belongs to the caller and
    // has to be freed here.
    if (src) zip_source_free(src);
    return out;
  }
  for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(za, i, 0, &st);
    Entry e;
    e.name = st.name;
    e.method = st.comp_method;
    e.mtime = st.mtime;
    zip_file_get_external_attributes(za, i, 0, &e.opsys, &e.attributes);
    e.data.resize(st.size);
    zip_file_t* f = zip_fopen_index(za, i, 0);
    if (st.size > 0) EXPECT_EQ(zip_fread(f, e.data.data(), st.size), static_cast<zip_int64_t>(st.size));
    zip_fclose(f);
    out.push_back(e);
  }
  zip_discard(za);
  return out;
}

std::vector<std::uint8_t> bytes_of(const Json& v) { return v.at("bytes").get<std::vector<std::uint8_t>>(); }

class ReadOpenFile : public ::testing::Test {
 protected:
  // The body runs after the member initialisers below, so app_ and queue_ already exist. The app
  // and the fixture then hold the same queue object.
  ReadOpenFile() { app_->state().manage(queue_); }
  /// Reads `p` through the command, as the page does for a path the program was handed.
  testing_support::Answer read(const std::string& p) {
    (void)queue_->queue.with([&p](open_files::OpenFileQueue& q) { q.queued_paths.insert(p); });
    return invoke(*app_, "read_open_file", {{"path", p}});
  }
  testing_support::Answer read(const fs::path& p) { return read(p.string()); }
  TempDir tmp_;
  std::unique_ptr<testing_support::FakeApp> app_ = testing_support::app_with_commands();
  std::shared_ptr<open_files::OpenFileQueueState> queue_ = std::make_shared<open_files::OpenFileQueueState>();
};

TEST_F(ReadOpenFile, APlainFileAnswersItsNameAndExactBytes) {
  // The length is spelled out because the data starts with a NUL, at which a C string would end.
  const std::string bytes("\x00\x01\xFF" "map\r\n\x00", 9);
  write_file(tmp_ / "Trip plan.opml", bytes);
  fs::create_symlink(tmp_ / "Trip plan.opml", tmp_ / "shortcut.md");
  write_file(tmp_ / "empty.mm", "");

  auto a = read(tmp_ / "Trip plan.opml");
  ASSERT_TRUE(a.ok) << a.error;
  EXPECT_EQ(a.value.at("name"), "Trip plan.opml");
  EXPECT_EQ(bytes_of(a.value), std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  EXPECT_EQ(a.value.at("bytes").dump().rfind("[0,1,255,109,", 0), 0u) << "bytes travel as numbers";

  // A link is followed, and the name is the link's own.
  auto link = read(tmp_ / "shortcut.md");
  EXPECT_EQ(link.value.at("name"), "shortcut.md");
  EXPECT_EQ(bytes_of(link.value).size(), bytes.size());

  auto empty = read(tmp_ / "empty.mm");
  EXPECT_EQ(empty.value, (Json{{"name", "empty.mm"}, {"bytes", Json::array()}}));
}

// \xE9 opens a three-byte UTF-8 sequence, but the dot after it is no continuation byte. The whole
// name is replaced, extension included.
TEST_F(ReadOpenFile, AFileNameThatIsNotUtf8IsCalledImport) {
  write_file(tmp_ / "caf\xE9.opml", "x");
  auto a = read(tmp_ / "caf\xE9.opml");
  EXPECT_EQ(a.value.at("name"), "import");
}

TEST_F(ReadOpenFile, PathsThatNameNoFileOrFolderAreRefused) {
  ASSERT_EQ(::mkfifo((tmp_ / "fifo").c_str(), 0600), 0);
  write_file(tmp_ / "file", "x");
  // The third path goes through a regular file as if it were a folder. An ordinary open of a FIFO
  // with no writer blocks, so a hang here points to that case.
  for (const fs::path& p : {tmp_ / "gone.opml", tmp_ / "fifo", tmp_ / "file/below", fs::path("")}) {
    EXPECT_EQ(read(p).error, "Could not read " + p.string()) << p;
  }
  // A NUL byte would cut the path short and name another file.
  const std::string with_nul = (tmp_ / "file").string() + std::string("\0.opml", 6);
  // Cut at the NUL, the path would name `file`, which exists and holds "x". The error repeats the
  // whole string, with the NUL in it.
  EXPECT_EQ(read(with_nul).error, "Could not read " + with_nul);
}

TEST_F(ReadOpenFile, AMissingPathArgumentReadsNothing) {
  EXPECT_EQ(invoke(*app_, "read_open_file").error,
            "invalid args `path` for command `read_open_file`: command read_open_file missing required key path");
}

TEST_F(ReadOpenFile, APackageIsZippedWithItsFilesOnly) {
  const fs::path pkg = tmp_ / "Plan.mindnode";
  write_file(pkg / "contents.xml", "<plist>" + std::string(5000, 'x') + "</plist>");
  write_file(pkg / "QuickLook/Preview.jpg", std::string("\xFF\xD8\xFF\xE0", 4));
  // An empty file still becomes an entry, while the empty folder below leaves no trace in the
  // archive.
  write_file(pkg / "resources/deep/er/note.txt", "");
  fs::create_directories(pkg / "empty-folder");
  // The target is relative and stays inside the package, so the link is stored as a file with the
  // target's bytes.
  fs::create_symlink("contents.xml", pkg / "alias.xml");

  auto a = read(pkg);
  ASSERT_TRUE(a.ok) << a.error;
  EXPECT_EQ(a.value.at("name"), "Plan.mindnode");
  auto entries = read_zip(bytes_of(a.value));

  std::map<std::string, Entry> by_name;
  for (const auto& e : entries) by_name[e.name] = e;
  std::vector<std::string> names;
  for (const auto& [n, e] : by_name) names.push_back(n);
  EXPECT_EQ(names, (std::vector<std::string>{"Plan.mindnode/QuickLook/Preview.jpg", "Plan.mindnode/alias.xml",
                                             "Plan.mindnode/contents.xml",
                                             "Plan.mindnode/resources/deep/er/note.txt"}));
  EXPECT_EQ(by_name["Plan.mindnode/contents.xml"].data, testing_support::read_file(pkg / "contents.xml"));
  EXPECT_EQ(by_name["Plan.mindnode/alias.xml"].data, testing_support::read_file(pkg / "contents.xml"));
  EXPECT_EQ(by_name["Plan.mindnode/QuickLook/Preview.jpg"].data, std::string("\xFF\xD8\xFF\xE0", 4));

  // 1 January 1980 is the earliest date a zip entry's DOS time field can hold. tm_year counts from
  // 1900, so 80 means 1980, and tm_isdst -1 lets mktime work out daylight saving.
  std::tm earliest{};
  earliest.tm_year = 80;
  earliest.tm_mday = 1;
  earliest.tm_isdst = -1;
  const std::time_t want_time = std::mktime(&earliest);
  for (const auto& e : entries) {
    EXPECT_EQ(e.method, ZIP_CM_DEFLATE) << e.name;
    EXPECT_EQ(e.opsys, ZIP_OPSYS_UNIX) << e.name;
    // 0100644 is a regular file with mode rw-r--r--, so alias.xml does not appear as a link.
    EXPECT_EQ(e.attributes >> 16, 0100644u) << e.name;
    EXPECT_EQ(e.mtime, want_time) << e.name;
  }

  // Entries come in the order the file system lists them, each folder's
  // files right after the folder's place in its parent.
  std::vector<std::string> listed;
  // Lists the same unchanged folder again, because directory_iterator promises no particular
  // order. A std::function lets the lambda call itself.
  std::function<void(const fs::path&, const std::string&)> walk = [&](const fs::path& dir, const std::string& prefix) {
    for (const auto& e : fs::directory_iterator(dir)) {
      const std::string name = prefix + "/" + e.path().filename().string();
      if (e.is_directory() && !e.is_symlink()) walk(e.path(), name); else listed.push_back(name);
    }
  };
  walk(pkg, "Plan.mindnode");
  std::vector<std::string> order;
  for (const auto& e : entries) order.push_back(e.name);
  // Also catches an entry stored twice, which by_name would have merged.
  EXPECT_EQ(order, listed);
}

TEST_F(ReadOpenFile, APackageNameComesFromTheLastComponent) {
  write_file(tmp_ / "Trip.mindnode/contents.xml", "<x/>");
  write_file(tmp_ / "\xFF.mindnode/contents.xml", "<x/>");
  struct Case {
    fs::path path;
    std::string name, entry;
  };
  // For the first two paths fs::path::filename() gives "" and ".", yet the name must still be
  // Trip.mindnode. In the third, the invalid byte turns the answered stem into `import`, while the
  // entry's folder shows U+FFFD, the bytes EF BF BD.
  const std::vector<Case> cases = {
      {tmp_.path().string() + "/Trip.mindnode/", "Trip.mindnode", "Trip.mindnode/contents.xml"},
      {tmp_.path().string() + "/Trip.mindnode/.", "Trip.mindnode", "Trip.mindnode/contents.xml"},
      {tmp_ / "\xFF.mindnode", "import.mindnode", "\xEF\xBF\xBD.mindnode/contents.xml"},
  };
  for (const auto& c : cases) {
    auto a = read(c.path);
    ASSERT_TRUE(a.ok) << c.path << ": " << a.error;
    EXPECT_EQ(a.value.at("name"), c.name) << c.path;
    auto entries = read_zip(bytes_of(a.value));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, c.entry) << c.path;
  }
}

// Deep.mindnode has contents.xml one level too low and Odd.mindnode has a folder by that name;
// both count as missing.
TEST_F(ReadOpenFile, FoldersThatAreNotPackagesAreRefused) {
  write_file(tmp_ / "Deep.mindnode/inner/contents.xml", "<x/>");
  fs::create_directories(tmp_ / "Odd.mindnode/contents.xml");
  for (const char* name : {"Deep.mindnode", "Odd.mindnode"}) {
    EXPECT_EQ(read(tmp_ / name).error, "Not a MindNode package (missing contents.xml): " + (tmp_ / name).string());
  }
}

TEST_F(ReadOpenFile, PackageEntriesThatCannotBeReadRefuseThePackage) {
  const fs::path pkg = tmp_ / "P.mindnode";
  write_file(pkg / "contents.xml", "<x/>");
  fs::create_directories(pkg / "inner");
  write_file(tmp_ / "secret.txt", "private");
  const std::string zip_failed = "Could not zip MindNode package: ";
  struct Case {
    const char* what;
    /// Stages the entry; false when this system does not allow it.
    std::function<bool()> stage;
    fs::path entry;
    std::function<std::string()> error;
  };
  // The cases take turns in one package. A link to a folder and a dangling link answer with the
  // bare system text; the others start with zip_failed and name the path. `inner/up` points to
  // `../..`, counted from `inner`: one step up is the package, two is tmp_, outside it.
  const std::vector<Case> cases = {
      {"a link to a folder inside", [&] { fs::create_directory_symlink(pkg / "inner", pkg / "to-inner"); return true; },
       pkg / "to-inner", [] { return std::string("Is a directory"); }},
      {"a link out of the package", [&] { fs::create_symlink(tmp_ / "secret.txt", pkg / "leak.txt"); return true; },
       pkg / "leak.txt", [&] { return zip_failed + (pkg / "leak.txt").string() + " links outside the package"; }},
      {"a link up to the package's parent", [&] { fs::create_directory_symlink("../..", pkg / "inner/up"); return true; },
       pkg / "inner/up", [&] { return zip_failed + (pkg / "inner/up").string() + " links outside the package"; }},
      {"a dangling link", [&] { fs::create_symlink("nowhere", pkg / "dangling"); return true; }, pkg / "dangling",
       [] { return std::string("No such file or directory"); }},
      {"a FIFO", [&] { return ::mkfifo((pkg / "pipe").c_str(), 0600) == 0; }, pkg / "pipe",
       [&] { return zip_failed + (pkg / "pipe").string() + " is not a regular file"; }},
      {"a link to a FIFO inside", [&] {
         if (::mkfifo((pkg / "inner/pipe").c_str(), 0600) != 0) return false;
         fs::create_symlink("inner/pipe", pkg / "to-pipe");
         return true;
       },
       pkg / "inner/pipe", [&] { return zip_failed + (pkg / "inner/pipe").string() + " is not a regular file"; }},
      {"a socket", [&] {
         const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un addr{};
         addr.sun_family = AF_UNIX;
         const std::string p = (pkg / "sock").string();
         // sun_path is a fixed array that must also hold the closing NUL, so a path as long as the
         // array does not fit.
         if (p.size() >= sizeof addr.sun_path) return false;
         std::strcpy(addr.sun_path, p.c_str());
         // bind creates the socket file, and closing the descriptor does not remove it.
         const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
         ::close(fd);
         return bound;
       },
       pkg / "sock", [&] { return zip_failed + (pkg / "sock").string() + " is not a regular file"; }},
      {"a character device", [&] { return ::mknod((pkg / "null").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0; },
       pkg / "null", [&] { return zip_failed + (pkg / "null").string() + " is not a regular file"; }},
  };
  for (const auto& c : cases) {
    if (!c.stage()) {
      // Containers may forbid device nodes; the other cases still run.
      std::cerr << "not staged here: " << c.what << "\n";
      continue;
    }
    auto a = read(pkg);
    EXPECT_FALSE(a.ok) << c.what;
    // A FIFO reached through a link is refused when the link or the FIFO is
    // met first; both name the FIFO's trouble.
    if (std::string(c.what) == "a link to a FIFO inside") {
      const std::string via_link = zip_failed + (pkg / "to-pipe").string() + " is not a regular file";
      EXPECT_TRUE(a.error == c.error() || a.error == via_link) << c.what << ": " << a.error;
    } else {
      EXPECT_EQ(a.error, c.error()) << c.what;
    }
    std::error_code ec;
    // remove deletes a link itself and not its target, so `inner` and secret.txt survive.
    fs::remove(c.entry, ec);
    fs::remove(pkg / "to-pipe", ec);
    // Proves the bad entry is gone; a leftover would make the next case fail for the wrong reason.
    ASSERT_TRUE(read(pkg).ok) << c.what << " left the package unreadable";
  }
}

TEST_F(ReadOpenFile, TwoFilesWithOneEntryNameRefuseThePackage) {
  const fs::path pkg = tmp_ / "Twin.mindnode";
  write_file(pkg / "contents.xml", "<x/>");
  // A backslash is an ordinary character in a Linux file name, so this is one file beside the
  // folder `a`.
  write_file(pkg / "a\\b", "backslash");
  write_file(pkg / "a/b", "folder");
  // Both files end up as the entry a/b, so the text is the same whichever is listed first.
  EXPECT_EQ(read(pkg).error, "Could not zip MindNode package: invalid Zip archive: Duplicate filename: Twin.mindnode/a/b");
}

}  // namespace

namespace {

TEST_F(ReadOpenFile, ErrorTextsShowNamesThatAreNotUtf8AsText) {
  const fs::path pkg = tmp_ / "Odd.mindnode";
  write_file(pkg / "contents.xml", "<x/>");
  // \xFF cannot occur in UTF-8, so the error must show U+FFFD there while the rest of the path
  // stays as it is.
  ASSERT_EQ(::mkfifo((pkg / "pipe\xFF").c_str(), 0600), 0);
  auto a = read(pkg);
  EXPECT_EQ(a.error, "Could not zip MindNode package: " + (pkg / "pipe").string() + "\xEF\xBF\xBD is not a regular file");
}

}  // namespace
