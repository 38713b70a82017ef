/*
 * Checks the library's on-disk formats by calling its functions directly: folder listing, map
 * reading, loading with and without a cache, JSON text, the index and the prefs. Tests that touch
 * the disk use the fixture, writing files under its temporary root_ and reading them back through
 * the library; the JSON and prefs tests compare strings in memory. Malformed input matters as much
 * as good input here, since callers rely on which failures give an error, which give defaults and
 * which are merely listed by name.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include "library/index_file.hpp"
#include "library/map_files.hpp"
#include "library_fixture.hpp"

namespace {

using namespace library_testing;

// GoogleTest does not let TEST and TEST_F share a suite name, so the tests below that need no
// folder use other suite names.
class LibraryFiles : public LibraryTest {};

/// Sets a file's modification time a minute back.
void backdate(const fs::path& p) {
  struct timespec times[2];
  ::clock_gettime(CLOCK_REALTIME, &times[0]);
  // A minute is far longer than a clock tick, so the cache can take the file as settled. The
  // change time cannot be set this way: the call itself moves it to the present.
  times[0].tv_sec -= 60;
  times[1] = times[0];
  // A failed ASSERT returns from this helper only; the calling test carries on.
  ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
}

TEST_F(LibraryFiles, ListsOnlyVisibleMapFilesInByteOrder) {
  const fs::path f = root_ / "lib";
  // Each file gets the same map, id included, because listing goes by name and kind of entry and
  // not by content.
  const Json m = make_map("m1", "x");
  for (const char* name : {"b.opalwright", "B.opalwright", "a.opalwright", "Plan.OPALWRIGHT", ".Plan.opalwright",
                           "Plan.opalwright.bak", "Plan.json", "noext", "x.opalwrighte"}) {
    write_map(f, name, m);
  }
  // A folder is left out even with the right extension. A link counts by what it leads to:
  // link.opalwright reaches a regular file and is listed under its own name, while
  // broken.opalwright leads nowhere and is dropped.
  fs::create_directories(f / "Dir.opalwright");
  fs::create_symlink(f / "a.opalwright", f / "link.opalwright");
  fs::create_symlink(f / "gone", f / "broken.opalwright");
  auto files = library::map_files(f);
  ASSERT_TRUE(files.ok()) << files.error();
  std::vector<std::string> got;
  for (const auto& p : *files) got.push_back(p.filename().string());
  // Byte order puts capitals first: B (0x42), P (0x50), a (0x61), b, l. The extension matches in
  // either case, so Plan.OPALWRIGHT stays.
  EXPECT_EQ(got, (std::vector<std::string>{"B.opalwright", "Plan.OPALWRIGHT", "a.opalwright", "b.opalwright",
                                           "link.opalwright"}));
  // A missing folder is an error, not an empty list, so callers can tell it from a folder without
  // maps.
  auto missing = library::map_files(f / "nope");
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.error().find("No such file"), std::string::npos) << missing.error();
}

TEST_F(LibraryFiles, ReadsWrappersAndBareMapsAndRefusesTheRest) {
  const fs::path f = root_ / "lib";
  struct Case {
    const char* name;
    std::string bytes;
    std::string id;  // "" when refused with "Could not read {name}"
  };
  // A bare map needs rootId at the top level: the "neither" case has id and nodes but still fails.
  // In "bad-root" the root q is not among the nodes, whose one key is r.
  const std::vector<Case> cases = {
      {"wrapper.opalwright", R"({"map":{"id":"m1","rootId":"r","nodes":{"r":{}}},"version":7})", "m1"},
      {"bare.opalwright", R"({"id":"m2","rootId":"r","nodes":{"r":{}}})", "m2"},
      {"empty-id.opalwright", R"({"map":{"id":"","rootId":"r","nodes":{"r":{}}}})", ""},
      {"no-id.opalwright", R"({"map":{"rootId":"r","nodes":{"r":{}}}})", ""},
      {"empty.opalwright", "", ""},
      {"array.opalwright", "[]", ""},
      {"not-json.opalwright", "{\"map\":", ""},
      {"not-utf8.opalwright", "{\"map\":{\"id\":\"m\xff\",\"rootId\":\"r\",\"nodes\":{\"r\":{}}}}", ""},
      {"map-not-object.opalwright", R"({"map":"m1","rootId":"r"})", ""},
      {"neither.opalwright", R"({"id":"m3","nodes":{"r":{}}})", ""},
      {"bad-root.opalwright", R"({"map":{"id":"m4","rootId":"q","nodes":{"r":{}}}})", ""},
  };
  for (const auto& c : cases) {
    write_file(f / c.name, c.bytes);
    auto r = library::read_map_file(f / c.name);
    if (c.id.empty()) {
      ASSERT_FALSE(r.ok()) << c.name;
      // Bad content gives exactly this text with no reason after it, whereas the file system
      // failures below add a colon and the system's reason.
      EXPECT_EQ(r.error(), std::string("Could not read ") + c.name);
    } else {
      ASSERT_TRUE(r.ok()) << c.name << ": " << r.error();
      EXPECT_EQ(r->id, c.id);
    }
  }
  auto folder = library::read_map_file(f);  // a folder cannot be read as a file
  ASSERT_FALSE(folder.ok());
  // rfind with position 0 can match only at the start, so this is a prefix test that leaves the
  // rest of the system's wording open.
  EXPECT_EQ(folder.error().rfind("Could not read lib: ", 0), 0u) << folder.error();
  auto gone = library::read_map_file(f / "gone.opalwright");
  ASSERT_FALSE(gone.ok());
  EXPECT_EQ(gone.error().rfind("Could not read gone.opalwright: No such file", 0), 0u) << gone.error();
}

TEST_F(LibraryFiles, LoadKeepsTheFirstOfTwoFilesAndPassesOverUnreadableOnes) {
  const fs::path f = root_ / "lib";
  write_map(f, "a.opalwright", make_map("m1", "first"));
  write_map(f, "b.opalwright", make_map("m1", "second"));
  write_map(f, "c.opalwright", make_map("m2", "other"));
  auto maps = library::load_maps(f);
  ASSERT_TRUE(maps.ok()) << maps.error();
  // Three files but two ids: a.opalwright is listed before b.opalwright, so its m1 wins. The
  // duplicate is dropped without being reported as unreadable.
  ASSERT_EQ(maps->maps.size(), 2u);
  EXPECT_EQ((*maps->maps.at("m1").value)["name"], "first");
  EXPECT_TRUE(maps->unreadable.empty());

  // A truncated file (as a sync tool leaves one) and a link to a text file:
  // both are named, and every other map still loads.
  write_file(f / "d.opalwright", "{oops");
  write_file(root_ / "notes.txt", "just some text");
  fs::create_symlink(root_ / "notes.txt", f / "e.opalwright");
  library::MapFileCache cache;
  auto partial = library::load_maps(f, &cache);
  ASSERT_TRUE(partial.ok()) << partial.error();
  EXPECT_EQ(partial->maps.size(), 2u);
  EXPECT_EQ(partial->unreadable, (std::vector<std::string>{"d.opalwright", "e.opalwright"}));
  // Listing does not parse, so a, b, c and the two unreadable files all count.
  EXPECT_EQ(library::map_files(f)->size(), 5u);

  // Once the file reads it comes in, without anything else being done.
  write_map(f, "d.opalwright", make_map("m3", "mended"));
  // The same cache is passed again, so a failure remembered for d.opalwright would show up here.
  auto mended = library::load_maps(f, &cache);
  ASSERT_TRUE(mended.ok());
  EXPECT_EQ(mended->maps.count("m3"), 1u);
  EXPECT_EQ(mended->unreadable, (std::vector<std::string>{"e.opalwright"}));
}

TEST_F(LibraryFiles, CacheRereadsOnlyChangedFiles) {
  const fs::path f = root_ / "lib";
  write_map(f, "a.opalwright", make_map("m1", "one"));
  library::MapFileCache cache;
  // A file changed just now is read every time: its stamp may not yet show
  // a change made within the same clock tick.
  auto fresh = library::load_maps(f, &cache);
  // Comparing addresses tells a new parse from a shared value. fresh keeps the first object alive,
  // so the second cannot reuse its address.
  EXPECT_NE(fresh->maps.at("m1").value.get(), library::load_maps(f, &cache)->maps.at("m1").value.get());
  backdate(f / "a.opalwright");
  auto first = library::load_maps(f, &cache);
  ASSERT_TRUE(first.ok());
  auto again = library::load_maps(f, &cache);
  // Unchanged settled file: the same value object is handed back, not a new parse.
  EXPECT_EQ(first->maps.at("m1").value.get(), again->maps.at("m1").value.get());
  // Same size, new content: the stamp (mtime, ctime) changes and it is read again.
  write_map(f, "a.opalwright", make_map("m1", "two"));
  // The rewrite also moves the modification time from a minute back to the present, so the stamp
  // differs however coarse the clock is.
  auto changed = library::load_maps(f, &cache);
  EXPECT_EQ((*changed->maps.at("m1").value)["name"], "two");
}

TEST(LibraryJson, FilesKeepNumberKindsAndEscapeOnlyWhatJsonRequires) {
  // The value of j is above the signed 64-bit maximum, 9223372036854775807, but fits an unsigned
  // one, so it must come back digit for digit and not as a rounded double.
  const std::string in =
      R"({"id":"m","rootId":"r","nodes":{"r":{}},"b":1,"a":[true],"f":1.0,"g":0.1,"h":1e300,"i":-0.0,)"
      R"("j":12345678901234567890,"k":-5,"t":"q\"b\\s\u0001\u001f\n\t\r\b\f\u007f é \u2028","e":{},"l":[]})";
  const Json v = *library::parse_json(in);
  // Keys come out sorted and without spaces. Control characters below 0x20 stay escaped, while
  // 0x7f, é and U+2028 are written as raw UTF-8 bytes.
  EXPECT_EQ(library::fingerprint(v),
            R"({"a":[true],"b":1,"e":{},"f":1.0,"g":0.1,"h":1e+300,"i":-0.0,"id":"m","j":12345678901234567890,)"
            R"("k":-5,"l":[],"nodes":{"r":{}},"rootId":"r","t":"q\"b\\s\u0001\u001f\n\t\r\b\f)"
            "\x7f \xC3\xA9 \xE2\x80\xA8\"}");
  // 1.0 and 1 are different copies of a map.
  EXPECT_NE(library::fingerprint(*library::parse_json(R"({"x":1.0})")),
            library::fingerprint(*library::parse_json(R"({"x":1})")));
  // Member order and white space do not matter.
  EXPECT_EQ(library::fingerprint(*library::parse_json(R"({ "b" : 1 , "a" : [ true ] })")), R"({"a":[true],"b":1})");

  const Json small = *library::parse_json(R"({"rootId":"r","id":"m","nodes":{"r":{"x":[]}}})");
  // The saved form wraps the map, sorts its keys (id before rootId, though the input has them
  // reversed), indents by two and ends with a newline.
  EXPECT_EQ(library::map_file_text(small),
            "{\n  \"map\": {\n    \"id\": \"m\",\n    \"nodes\": {\n      \"r\": {\n        \"x\": []\n      }\n"
            "    },\n    \"rootId\": \"r\"\n  },\n  \"version\": 1\n}\n");
}

TEST(LibraryJson, UniqueParseRefusesRepeatedMembersAtAnyDepth) {
  // The repeated b in d is fine because each one sits in its own object; a name has to be unique
  // only within its object.
  EXPECT_TRUE(library::parse_json_unique(R"({"a":{"b":1,"c":2},"d":[{"b":1},{"b":2}]})"));
  EXPECT_FALSE(library::parse_json_unique(R"({"a":1,"a":2})"));
  EXPECT_FALSE(library::parse_json_unique(R"({"x":[{"a":{"b":1,"b":1}}]})"));
  EXPECT_TRUE(library::parse_json(R"({"a":1,"a":2})"));
}

TEST_F(LibraryFiles, IndexReadsWhole_OrNotAtAll) {
  const fs::path f = root_ / "lib";
  const std::string good =
      R"({"files":{"m1":{"tracksTitle":false,"file":"A.opalwright","extra":1}},"version":1,"activeMapId":"m1",)"
      R"("openTabs":["m1"],"favorites":[],"trash":["m2"],"unknown":true})";
  write_file(f / ".opalwright-library.json", good);
  auto index = library::read_index(f);
  EXPECT_EQ(index.active_map_id, "m1");
  EXPECT_EQ(index.trash, (std::vector<std::string>{"m2"}));
  ASSERT_EQ(index.files.count("m1"), 1u);
  EXPECT_EQ(index.files["m1"], (library::FileEntry{"A.opalwright", false}));

  // One bad member rejects the whole index, even beside good ones. The version has to be a whole
  // number that fits 32 unsigned bits: 4294967296 is 2^32, one too many, and 1.0 is refused for
  // its kind.
  const std::vector<std::string> unreadable = {
      R"({"activeMapId":"m1"})",
      R"({"version":-1})",
      R"({"version":4294967296})",
      R"({"version":1.0})",
      R"({"version":"1"})",
      R"({"version":1,"activeMapId":null})",
      R"({"version":1,"openTabs":["a",2]})",
      R"({"version":1,"files":{"m1":{"file":"A.opalwright"}}})",
      R"({"version":1,"files":{"m1":{"file":"A.opalwright","tracksTitle":"yes"}}})",
      R"({"version":1,"version":1})",
      R"({"version":1,"files":{"m1":{"file":"a","file":"b","tracksTitle":true}}})",
      "{\"version\":1,\"activeMapId\":\"\xff\"}",
      "",
  };
  for (const auto& text : unreadable) {
    write_file(f / ".opalwright-library.json", text);
    auto d = library::read_index(f);
    // read_index has no error result; a refused file looks like an empty index.
    EXPECT_TRUE(d.files.empty() && d.active_map_id.empty() && d.open_tabs.empty() && d.trash.empty()) << text;
  }
  // With no file to read, the index starts at version 1.
  EXPECT_EQ(library::read_index(root_ / "none").version, 1u);

  library::Index out;
  out.active_map_id = "b";
  out.trash = {"a"};
  out.files["b"] = {"B.opalwright", true};
  out.files["a"] = {"A.opalwright", false};
  // Top-level members keep a fixed order, version first, while the ids under files are sorted: b
  // was added first but a is printed first. Unlike a map file, the text has no final newline.
  EXPECT_EQ(library::index_text(out),
            "{\n  \"version\": 1,\n  \"activeMapId\": \"b\",\n  \"openTabs\": [],\n  \"favorites\": [],\n"
            "  \"trash\": [\n    \"a\"\n  ],\n  \"files\": {\n    \"a\": {\n      \"file\": \"A.opalwright\",\n"
            "      \"tracksTitle\": false\n    },\n    \"b\": {\n      \"file\": \"B.opalwright\",\n"
            "      \"tracksTitle\": true\n    }\n  }\n}");
}

TEST(LibraryPrefs, ReadAndWriteForms) {
  struct Case {
    std::string text;
    std::optional<library::Prefs> prefs;
  };
  using K = library::LocationKind;
  // Only location is required, spelled in lower case; migrated defaults to false. A known member
  // of the wrong type, such as a null customPath, voids the whole text instead of being skipped.
  const std::vector<Case> cases = {
      {R"({"location":"custom","customPath":"/x","migrated":true})", library::Prefs{K::Custom, "/x", true}},
      {R"({"migrated":true,"location":"icloud","other":1})", library::Prefs{K::ICloud, std::nullopt, true}},
      {R"({"location":"local"})", library::Prefs{K::Local, std::nullopt, false}},
      {R"({"location":"Local"})", std::nullopt},
      {R"({"migrated":true})", std::nullopt},
      {R"({"location":"local","location":"local"})", std::nullopt},
      {R"({"location":"local","migrated":"yes"})", std::nullopt},
      {R"({"location":"local","customPath":null})", std::nullopt},
      {"[]", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(library::parse_prefs(c.text), c.prefs) << c.text;
  // An unset customPath is left out, but an empty one is written, so the two stay distinct on
  // disk.
  EXPECT_EQ(library::prefs_text({K::Local, std::nullopt, false}), "{\n  \"location\": \"local\",\n  \"migrated\": false\n}");
  EXPECT_EQ(library::prefs_text({K::Custom, "", true}),
            "{\n  \"location\": \"custom\",\n  \"customPath\": \"\",\n  \"migrated\": true\n}");
}

}  // namespace
