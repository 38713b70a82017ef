/*
 * Follows the library from the folder back to the page. A scan reads the map files into a store
 * and a pending table, and a later commit turns that table into the baseline that saves compare
 * against; a scan that names an earlier generation gets just the difference. Migration and the
 * boot snapshot set the baseline themselves, without a commit. The last part runs the generated
 * boot script in node and compares the globals it sets with the values that went in.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <cstdio>
#include <functional>

#include "library/index_file.hpp"
#include "library_fixture.hpp"

namespace {

using namespace library_testing;

class LibraryScan : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    open_library();
  }
  // Writes the flag to the prefs file and then starts a fresh app, so that the flag is read from
  // disk as it would be at a normal start.
  void mark_migrated() {
    write_file(data() / "prefs.json", R"({"location":"local","migrated":true})");
    fresh_app();
    open_library();
  }
};

TEST_F(LibraryScan, TwoPhaseScan) {
  write_map(local(), "A.opalwright", make_map("m1", "A"));
  write_map(local(), "B.opalwright", make_map("m2", "B"));
  auto scan = call("library_scan", Json::object());
  ASSERT_TRUE(scan.ok) << scan.error;
  EXPECT_EQ(scan.value["missing"], false);
  // The store travels as JSON text inside the reply, so it is parsed a second time.
  const Json store = Json::parse(scan.value["store"].get<std::string>());
  EXPECT_EQ(store["maps"].size(), 2u);
  // No index exists yet, so the active map is picked from the maps found.
  EXPECT_EQ(store["activeMapId"], "m1");
  EXPECT_TRUE(lib().baseline().empty());  // not before the commit
  ASSERT_TRUE(lib().pending().has_value());

  // A second scan replaces the pending table; the commit takes it.
  write_map(local(), "B.opalwright", make_map("m2", "B changed"));
  // A null commit counts as none: this is a plain scan.
  ASSERT_TRUE(call("library_scan", {{"commit", nullptr}}).ok);
  auto commit = call("library_scan", {{"commit", true}});
  EXPECT_EQ(commit.value, Json::parse(R"({"missing":false,"store":null})"));
  // The fingerprint is that of the changed B, so the commit took the second table and not the
  // first.
  EXPECT_EQ(*lib().baseline().at("m2"), library::fingerprint(make_map("m2", "B changed")));
  EXPECT_FALSE(lib().pending().has_value());

  // A commit with nothing pending changes nothing.
  const auto baseline = lib().baseline();
  EXPECT_TRUE(call("library_scan", {{"commit", true}}).ok);
  EXPECT_EQ(lib().baseline(), baseline);

  // A value of the wrong type is refused, and the error names the argument.
  auto bad = call("library_scan", {{"commit", "yes"}});
  EXPECT_FALSE(bad.ok);
  EXPECT_NE(bad.error.find("`commit`"), std::string::npos);
}

TEST_F(LibraryScan, MissingEmptyAndDamagedFolders) {
  auto missing = call("library_scan");
  EXPECT_EQ(missing.value, Json::parse(R"({"missing":true,"store":null})"));
  EXPECT_FALSE(lib().pending().has_value());

  // An empty folder ignores an old index's lists.
  write_file(local() / ".opalwright-library.json", R"({"version":1,"activeMapId":"x","openTabs":["x"]})");
  // The index above lists map x, which has no file, so neither its active map nor its tabs may
  // come through.
  auto empty = call("library_scan");
  EXPECT_EQ(empty.value["store"], library::empty_library_store());

  write_map(local(), "A.opalwright", make_map("m1", "A"));
  ASSERT_TRUE(call("library_scan").ok);
  // A damaged file is named (with the map the index says it holds) and the
  // other maps still come; once it reads it comes in at the next scan.
  ASSERT_TRUE(save(make_store({make_map("m1", "A"), make_map("m2", "B")})).ok);
  write_file(local() / "B.opalwright", "{");
  auto damaged = call("library_scan");
  ASSERT_TRUE(damaged.ok) << damaged.error;
  EXPECT_EQ(damaged.value["unreadable"], Json::parse(R"([{"file":"B.opalwright","id":"m2"}])"));
  EXPECT_EQ(Json::parse(damaged.value["store"].get<std::string>())["maps"].size(), 1u);
  // The damaged map stays out of the pending table, so a commit would not record a copy of it that
  // nobody could read.
  EXPECT_EQ(lib().pending()->size(), 1u);
  write_map(local(), "B.opalwright", make_map("m2", "B"));
  auto mended = call("library_scan");
  EXPECT_EQ(mended.value["unreadable"], Json::array());
  EXPECT_EQ(Json::parse(mended.value["store"].get<std::string>())["maps"].size(), 2u);
}

TEST_F(LibraryScan, AScanSinceAGenerationTellsOnlyWhatChanged) {
  ASSERT_TRUE(save(make_store({make_map("m1", "A"), make_map("m2", "B"), make_map("m3", "C")}, "m1")).ok);
  auto full = call("library_scan");
  ASSERT_TRUE(full.ok) << full.error;
  // The generation stands for the folder as this scan saw it; handing it back as since asks what
  // changed after that.
  const Json g1 = full.value["generation"];
  ASSERT_TRUE(g1.is_number_unsigned());
  EXPECT_FALSE(full.value.contains("delta"));

  // Nothing changed: no store at all, the same generation.
  auto same = call("library_scan", {{"since", g1}});
  EXPECT_EQ(same.value, Json::parse(R"({"missing":false,"store":null,"generation":)" + g1.dump() +
                                    R"(,"unchanged":true,"unreadable":[]})"));
  EXPECT_EQ(lib().pending()->size(), 3u);  // a commit after it takes the folder as it is

  // One map changed and one removed by another program: the delta carries
  // the one changed map, the removed id, and the lists of the whole library.
  write_map(local(), "B.opalwright", make_map("m2", "B elsewhere", 2000));
  fs::remove(local() / "C.opalwright");
  auto delta = call("library_scan", {{"since", g1}});
  ASSERT_TRUE(delta.ok);
  EXPECT_EQ(delta.value["delta"], true);
  EXPECT_EQ(delta.value["removed"], Json::array({"m3"}));
  // A change moves the generation up, while the unchanged scan above kept it.
  EXPECT_GT(delta.value["generation"].get<std::uint64_t>(), g1.get<std::uint64_t>());
  const Json part = Json::parse(delta.value["store"].get<std::string>());
  EXPECT_EQ(part["maps"].size(), 1u);
  EXPECT_EQ(part["maps"]["m2"]["name"], "B elsewhere");
  // m1 is not among the maps of this part, but the lists still name it, as they describe the whole
  // library.
  EXPECT_EQ(part["activeMapId"], "m1");
  EXPECT_EQ(part["openTabs"], Json::array({"m1"}));

  // A generation the host does not know (or none) gets the whole store.
  for (const Json& since : {Json(987654), Json(nullptr), Json("1"), Json(-1)}) {
    auto whole = call("library_scan", {{"since", since}});
    ASSERT_TRUE(whole.ok) << since.dump();
    EXPECT_FALSE(whole.value.contains("delta")) << since.dump();
    EXPECT_EQ(Json::parse(whole.value["store"].get<std::string>())["maps"].size(), 2u) << since.dump();
  }
}

TEST_F(LibraryScan, AnUnchangedFolderIsNotReadAgain) {
  write_map(local(), "A.opalwright", make_map("m1", "A"));
  struct timespec times[2];
  ::clock_gettime(CLOCK_REALTIME, &times[0]);
  // Sets both file times 60 seconds back, so the file is not freshly written when it is first
  // scanned, and the rewrite further down is sure to carry a different time.
  times[0].tv_sec -= 60;
  times[1] = times[0];
  ASSERT_EQ(::utimensat(AT_FDCWD, (local() / "A.opalwright").c_str(), times, 0), 0);
  ASSERT_TRUE(call("library_scan").ok);
  // Holding on to the text keeps its address in use, so a new read could not land there and pass
  // the pointer comparison by chance.
  const auto first = lib().pending()->at("m1");
  ASSERT_TRUE(call("library_scan").ok);
  EXPECT_EQ(lib().pending()->at("m1").get(), first.get());  // the same text, not a new read
  // A changed file is read again.
  write_map(local(), "A.opalwright", make_map("m1", "A2"));
  auto scan = call("library_scan");
  EXPECT_EQ(Json::parse(scan.value["store"].get<std::string>())["maps"]["m1"]["name"], "A2");
}

TEST_F(LibraryScan, MigrationBranches) {
  const std::string legacy =
      make_store({make_map("a", "One"), make_map("b", "Two"), make_map("c", "Three")}, "b").dump();
  struct Case {
    const char* what;
    std::function<void()> arrange;
    Json raw;
    // Two more words have a meaning here: "adopted" and "empty" choose the looser checks below,
    // and other text is parsed as the whole reply.
    std::string expect;  // the report, or "error:" + text
    std::vector<std::string> files_after;
  };
  const std::string pointer = R"({"libraryMode":true,"maps":{}})";
  // In the expected replies this text goes through Json(...).dump(), which quotes and escapes it,
  // because the reply carries the store as a string.
  const std::string empty_store = library::empty_library_store();
  const std::vector<Case> cases = {
      {"folder with maps is adopted, the old store ignored",
       [&] { write_map(local(), "X.opalwright", make_map("x", "X")); }, legacy, "adopted", {"X.opalwright"}},
      {"empty folder and an old store: imported", [&] { fs::create_directories(local()); }, legacy,
       R"({"already":false,"adopted":false,"store":null,"written":3})",
       {"One.opalwright", "Three.opalwright", "Two.opalwright"}},
      {"nothing anywhere: an empty library", [] {}, nullptr,
       R"({"already":false,"adopted":true,"store":)" + Json(empty_store).dump() + R"(,"written":0})", {}},
      {"blank raw", [] {}, "  ", R"({"already":false,"adopted":true,"store":)" + Json(empty_store).dump() +
                                     R"(,"written":0})", {}},
      {"raw not JSON", [] {}, "{{", "empty", {}},
      {"raw a pointer", [] {}, pointer, "empty", {}},
      {"old store with a broken map", [] {}, R"({"maps":{"a":{"rootId":"r","nodes":{}}}})",
       "error:Map a is missing its root", {}},
      {"a folder holding only an unreadable file: the old store comes in beside it",
       [&] { write_file(local() / "Bad.opalwright", "{"); }, legacy,
       R"({"already":false,"adopted":false,"store":null,"written":3})",
       {"Bad.opalwright", "One.opalwright", "Three.opalwright", "Two.opalwright"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the prefs as well as the maps; a migrated flag left by the row before would turn this
    // row into a no-op.
    fs::remove_all(home_);
    fs::create_directories(home_);
    fresh_app();
    open_library();
    // Has to run after the reset, which would otherwise wipe the files it puts in place.
    c.arrange();
    Json args = Json::object();
    // A null raw leaves the argument out altogether, which differs from sending a blank string.
    if (!c.raw.is_null()) args["raw"] = c.raw;
    auto r = call("library_migrate", args);
    if (c.expect.rfind("error:", 0) == 0) {
      ASSERT_FALSE(r.ok);
      EXPECT_EQ(r.error, c.expect.substr(6));
      // A failed migration does not leave a prefs file, so no migrated flag is stored and the next
      // start can try again.
      EXPECT_FALSE(fs::exists(data() / "prefs.json"));
      continue;
    }
    ASSERT_TRUE(r.ok) << r.error;
    if (c.expect == "adopted") {
      EXPECT_EQ(r.value["adopted"], true);
      EXPECT_EQ(Json::parse(r.value["store"].get<std::string>())["maps"].size(), 1u);
      // Adopting a folder sets the baseline at once, with no commit needed.
      EXPECT_EQ(lib().baseline().size(), 1u);
    } else if (c.expect == "empty") {
      EXPECT_EQ(r.value["adopted"], true);
      EXPECT_EQ(r.value["store"], empty_store);
    } else {
      EXPECT_EQ(r.value, Json::parse(c.expect));
    }
    EXPECT_TRUE(fs::is_directory(local()));
    std::vector<std::string> files;
    for (const auto& n : names(local())) {
      // Hidden files such as the index are not part of the expected lists.
      if (n[0] != '.') files.push_back(n);
    }
    EXPECT_EQ(files, c.files_after);
    EXPECT_EQ(read_file(data() / "prefs.json").find("\"migrated\": true") != std::string::npos, true);
    // The old store is sent again, and in the rows that imported it a second import would write
    // three more maps; the flag stops it.
    auto second = call("library_migrate", {{"raw", legacy}});
    EXPECT_EQ(second.value, Json::parse(R"({"already":true,"adopted":false,"store":null,"written":0})"));
  }
}

TEST_F(LibraryScan, PrefsThatCannotBeWrittenAreAnErrorButTheFlagStays) {
  fs::create_directories(data().parent_path());
  // A plain file in place of the data folder means that prefs.json cannot be created inside it.
  write_file(data(), "a file where the data folder should be");
  auto r = call("library_migrate");
  ASSERT_FALSE(r.ok);
  // The flag is set in the running app all the same, so the next call answers that the work is
  // done and does not import twice.
  EXPECT_TRUE(lib().prefs().migrated);
  EXPECT_EQ(call("library_migrate").value["already"], true);
}

TEST_F(LibraryScan, BootSnapshot) {
  write_map(local(), "A.opalwright", make_map("m1", "A"));
  EXPECT_FALSE(lib().boot_snapshot().has_value());  // not migrated: none, whatever the folder holds
  mark_migrated();
  auto snap = lib().boot_snapshot();
  ASSERT_TRUE(snap.has_value());
  EXPECT_EQ(Json::parse(*snap)["maps"].size(), 1u);
  // The snapshot goes straight to the page, so it also sets the baseline that a scan would set on
  // commit.
  EXPECT_EQ(lib().baseline().size(), 1u);
  write_file(local() / "B.opalwright", "{");
  auto with_damaged = lib().boot_snapshot();  // the readable maps all the same
  ASSERT_TRUE(with_damaged.has_value());
  EXPECT_EQ(Json::parse(*with_damaged)["maps"].size(), 1u);
}

/// Evaluates the boot script in node with a stand-in page and prints the
/// globals it set as JSON.
Json run_in_node(const std::string& script, const std::string& search, bool storage_throws) {
  // The process id in the name keeps test programs running side by side off each other's file.
  const fs::path file = fs::temp_directory_path() / ("opalwright-boot-" + std::to_string(::getpid()) + ".js");
  // The fake storage answers "OLD" for one key and null for the rest, so seeing "OLD" proves that
  // the script asked for that key. Quoting search through Json keeps it a valid literal.
  std::string prelude = "var location={search:" + Json(search).dump() + "};var localStorage={getItem:function(k){" +
                        (storage_throws ? "throw new Error('no');" : "return k==='orbitnotes.unified.v3'?'OLD':null;") +
                        "}};var window=globalThis;\n";
  write_file(file, prelude + script +
                       "\nprocess.stdout.write(JSON.stringify({use:window.__opalWrightUseLibrary,"
                       "legacy:window.__opalWrightLegacyRaw,snapshot:window.__opalWrightLibrarySnapshot,"
                       "access:window.__opalWrightLibraryAccess}));\n");
  std::string out;
  // If node cannot be run, out stays empty and the parse at the end throws, so the test fails and
  // does not pass unnoticed.
  if (FILE* p = ::popen(("node " + file.string()).c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
  }
  fs::remove(file);
  return Json::parse(out);
}

TEST(LibraryBootScript, EvaluatesToTheSameValues) {
  // Gathers what can break a string inside a script: escaped quotes and backslashes, the two
  // Unicode line separators, which older JavaScript did not allow in string literals, a closing
  // script tag, which would end an inline script early, and a character outside the 16-bit range.
  const std::string tricky =
      "{\"maps\":{\"m\":{\"name\":\"q\\\" b\\\\ \\n \xE2\x80\xA8 \xE2\x80\xA9 </script> \xF0\x9F\x98\x80 \\u0001\"}}}";
  library::LibraryAccessInfo access;
  access.readable = false;
  access.access_error = "Cannot read library folder: \"x\"";
  access.on_disk_map_files = 2;
  access.path = "/home/a/Documents/Opalwright \xE2\x80\xA8";
  access.display_path = "~/Documents/Opalwright \xE2\x80\xA8";
  const std::string script = library::boot_script(tricky, access);
  EXPECT_EQ(script.find('\n'), std::string::npos);

  const Json page = run_in_node(script, "", false);
  EXPECT_EQ(page["use"], true);
  EXPECT_EQ(page["legacy"], "OLD");
  // Compared as text, not as parsed JSON, so the snapshot has to arrive character for character.
  EXPECT_EQ(page["snapshot"], tricky);
  EXPECT_EQ(page["access"], Json::parse(library::access_info_json(access)));
  // The comparison above ignores the order of keys. These first 40 characters fix it: readable,
  // then accessError.
  EXPECT_EQ(library::access_info_json(access).substr(0, 40), R"({"readable":false,"accessError":"Cannot )");

  // With the selftest query the library stays off and the old data is not handed over, although
  // the storage has some.
  const Json selftest = run_in_node(library::boot_script(std::nullopt, {}), "?selftest=1", false);
  EXPECT_EQ(selftest["use"], false);
  EXPECT_TRUE(selftest["legacy"].is_null());
  EXPECT_TRUE(selftest["snapshot"].is_null());
  // The defaults carry no error, and then the accessError key is left out instead of being sent
  // empty.
  EXPECT_EQ(selftest["access"], Json::parse(R"({"readable":true,"onDiskMapFiles":0,"path":"","displayPath":""})"));

  // Storage that throws on access must not stop the script; the old data just comes out as null.
  EXPECT_TRUE(run_in_node(library::boot_script(std::nullopt, {}), "", true)["legacy"].is_null());
}

}  // namespace
