/*
 * Drives library_save against a real folder and reads the files and the index back. A save first
 * passes guards that compare the maps it holds with those on disk; then each map is written, left
 * alone or reported as skipped, and names and index entries follow. What decides between writing
 * and skipping is the baseline, the copy last known to be shared by page and disk, which earlier
 * saves leave behind in the running app. For that reason the order of saves and hand edits within
 * a test matters. The second fixture sends just the changed maps, along with the ids of the maps
 * the page holds.
 */
#include <gtest/gtest.h>

#include "library/index_file.hpp"
#include "library_fixture.hpp"

namespace {

using namespace library_testing;

class LibrarySave : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    open_library();
  }
  std::vector<std::string> map_names() {
    std::vector<std::string> out;
    for (const auto& n : names(local())) {
      // The length test has to come first: for a shorter name, size() - 11 would wrap around and
      // substr would throw. Names with a leading dot are left out, so hidden files do not count as
      // maps.
      if (n.size() > 11 && n.substr(n.size() - 11) == ".opalwright" && n[0] != '.') out.push_back(n);
    }
    return out;
  }
  std::vector<std::string> backups() {
    std::vector<std::string> out;
    for (const auto& n : names(local())) {
      if (n.find(".json.bak") != std::string::npos) out.push_back(n);
    }
    return out;
  }
  // Parses the file afresh on each call, so it shows what is on disk now. It throws for a damaged
  // file; tests that damage one compare its raw bytes instead.
  Json file_map(const std::string& name) { return Json::parse(read_file(local() / name))["map"]; }
  library::Index index() { return library::read_index(local()); }
};

TEST_F(LibrarySave, FirstSaveCreatesTheFolderFilesAndIndex) {
  const Json store = make_store({make_map("m1", "Plan: Q3"), make_map("m2", "Budget"), make_map("m3", " ")}, "m2");
  auto r = save(store, Json::array({"m1", "m2", "m3"}), Json::array());
  ASSERT_TRUE(r.ok) << r.error;
  // recreated is true because the folder did not exist before this save; the repeated save below
  // reports false.
  EXPECT_EQ(r.value, Json::parse(R"({"recreated":true,"written":3,"skipped":[]})"));
  EXPECT_EQ(map_names(), (std::vector<std::string>{"Budget.opalwright", "Plan Q3.opalwright", "Untitled map.opalwright"}));
  // There was no earlier index to keep a copy of.
  EXPECT_TRUE(backups().empty());
  const std::string text = read_file(local() / "Budget.opalwright");
  EXPECT_EQ(text, library::map_file_text(make_map("m2", "Budget")));
  EXPECT_EQ(text.back(), '\n');
  const std::string idx = read_file(local() / ".opalwright-library.json");
  EXPECT_EQ(idx.back(), '}');
  EXPECT_EQ(index().active_map_id, "m2");
  // The flag says that the name follows the title: "Plan: Q3" cleans to "Plan Q3".
  EXPECT_EQ(index().files.at("m1"), (library::FileEntry{"Plan Q3.opalwright", true}));

  // The same save again writes nothing at all: no map, no index, no backup.
  const auto before = names(local());
  auto again = save(store, Json::array({"m1", "m2", "m3"}), Json::array());
  ASSERT_TRUE(again.ok) << again.error;
  EXPECT_EQ(again.value, Json::parse(R"({"recreated":false,"written":0,"skipped":[]})"));
  EXPECT_EQ(names(local()), before);
  EXPECT_EQ(read_file(local() / ".opalwright-library.json"), idx);
}

TEST_F(LibrarySave, RefusalGuards) {
  std::vector<Json> five;
  for (int i = 1; i <= 5; ++i) five.push_back(make_map("m" + std::to_string(i), "Map " + std::to_string(i)));
  ASSERT_TRUE(save(make_store(five)).ok);
  // A refused save has to leave exactly these names behind.
  const auto before = names(local());
  auto first_n = [&](int n) { return std::vector<Json>(five.begin(), five.begin() + n); };
  struct Case {
    const char* what;
    Json store;
    Json deleted;
    std::string error;
  };
  // The drop count is maps on disk minus maps sent minus distinct deleted ids, and 2 is refused.
  // Three of five gives 5 - 3 = 2. With m3 deleted twice it is 5 - 2 - 1 = 2; counting the repeat
  // as well would give 1, and the save would get through.
  const std::vector<Case> cases = {
      {"empty maps", make_store({}), Json::array(), "Refusing empty library save while 5 map file(s) remain on disk"},
      {"three of five", make_store(first_n(3)), Json::array(),
       "Refusing save that would drop 2 maps (disk has 5, save has 3)"},
      {"a repeated deleted id counts once", make_store(first_n(2)), Json::array({"m3", "m3"}),
       "Refusing save that would drop 2 maps (disk has 5, save has 2)"},
      {"deleted id still present", make_store(first_n(5)), Json::array({"m2"}),
       "Refusing to delete map m2 still present in save payload"},
      {"pointer", Json::parse(R"({"libraryMode":true,"maps":{}})"), Json::array(),
       "Refusing to save local storage pointer as library data"},
      {"maps not an object", Json::parse(R"({"maps":[]})"), Json::array(), "Invalid library data"},
  };
  for (const auto& c : cases) {
    auto r = save(c.store, Json::array(), c.deleted);
    ASSERT_FALSE(r.ok) << c.what;
    EXPECT_EQ(r.error, c.error) << c.what;
    EXPECT_EQ(names(local()), before) << c.what;
  }
  // Broken JSON text cannot be expressed as a Json value, so this goes through call with the raw
  // string.
  auto bad_store = call("library_save", {{"store", "{"}});
  EXPECT_EQ(bad_store.error, "Invalid library data");

  // Unreadable files stay on disk whatever a save sends: they count against
  // an empty save, and two of them neither block a save of every map the
  // page holds nor hide two maps the page dropped. Neither is written or removed.
  write_file(local() / "Damaged.opalwright", "{");
  write_file(local() / "Partial.opalwright", "{\"id\":");
  // Here the unreadable files count: five maps and two damaged files make 7.
  EXPECT_EQ(call("library_save", {{"store", make_store({}).dump()}}).error,
            "Refusing empty library save while 7 map file(s) remain on disk");
  // The message names 7 files on disk, yet the drop is worked out from the five readable maps: 5 -
  // 3 = 2, not 4.
  EXPECT_EQ(save(make_store(first_n(3)), Json::array(), Json::array()).error,
            "Refusing save that would drop 2 maps (disk has 7, save has 3)");
  auto all_held = save(make_store(five), Json::array(), Json::array());
  EXPECT_TRUE(all_held.ok) << all_held.error;
  EXPECT_EQ(read_file(local() / "Damaged.opalwright"), "{");
  EXPECT_EQ(read_file(local() / "Partial.opalwright"), "{\"id\":");
  // Both have to go before the next steps, which reckon with five files again.
  fs::remove(local() / "Damaged.opalwright");
  fs::remove(local() / "Partial.opalwright");

  // Four of five passes and leaves the fifth alone.
  auto four = save(make_store(first_n(4)), Json::array(), Json::array());
  ASSERT_TRUE(four.ok) << four.error;
  EXPECT_TRUE(fs::exists(local() / "Map 5.opalwright"));
  EXPECT_EQ(index().files.count("m5"), 1u);
  // Three of five with the two others deleted: accepted, their files go.
  auto three = save(make_store(first_n(3)), Json::array(), Json::array({"m4", "m5"}));
  ASSERT_TRUE(three.ok) << three.error;
  EXPECT_FALSE(fs::exists(local() / "Map 4.opalwright"));
  EXPECT_FALSE(fs::exists(local() / "Map 5.opalwright"));
  EXPECT_EQ(index().files.count("m4"), 0u);
}

TEST_F(LibrarySave, ExplicitDeleteRemovesOnlyTheDeletedMapsOwnFile) {
  ASSERT_TRUE(save(make_store({make_map("a", "A"), make_map("b", "B"), make_map("c", "C")})).ok);
  // The index's entry for b names a file that now holds c, and its entry
  // for a names a file outside the folder.
  library::Index idx = index();
  // Both entries are wrong on purpose. A delete that trusted the index would remove c's file for
  // b, and a file in the parent folder for a.
  idx.files["b"] = {"C.opalwright", true};
  idx.files["a"] = {"../outside.opalwright", true};
  write_file(local() / ".opalwright-library.json", library::index_text(idx));
  write_map(root_, "outside.opalwright", make_map("a", "A"));
  // With their own files gone, the entries written above are the only lead left to a and b.
  fs::remove(local() / "B.opalwright");
  fs::remove(local() / "A.opalwright");
  auto r = save(make_store({make_map("c", "C")}), Json::array(), Json::array({"a", "b"}));
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_TRUE(fs::exists(local() / "C.opalwright"));
  // This file really does hold map a, so a check of the id alone would not spare it; what does is
  // that the entry leads out of the folder.
  EXPECT_TRUE(fs::exists(root_ / "outside.opalwright"));
  // The entries go even though no file was removed for them.
  EXPECT_EQ(index().files.count("a") + index().files.count("b"), 0u);
  EXPECT_EQ(file_map("C.opalwright")["id"], "c");
}

TEST_F(LibrarySave, AMapRestoredFromTrashLosesItsStampOnDiskAndComposesOutOfTrash) {
  Json trashed = make_store({make_map("a", "A"), make_map("b", "B")}, "b");
  trashed["trash"] = Json::array({"a"});
  // The stamp is part of the map itself, so it ends up in the map's file and not just in the
  // store's trash list.
  trashed["maps"]["a"]["trashedAt"] = 5000;
  ASSERT_TRUE(save(trashed, Json::array({"a", "b"}), Json::array()).ok);
  // Without this the check after the restore could pass on a file that never had the stamp.
  ASSERT_TRUE(file_map("A.opalwright").contains("trashedAt"));

  Json restored = make_store({make_map("a", "A"), make_map("b", "B")}, "a");
  auto r = save(restored, Json::array({"a"}), Json::array());
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_FALSE(file_map("A.opalwright").contains("trashedAt"));
  // A scan reads the folder back, so this shows the restore as the page would next see it. With
  // commit false it leaves the baseline as it was.
  auto scan = call("library_scan", {{"commit", false}});
  ASSERT_TRUE(scan.ok) << scan.error;
  const Json composed = Json::parse(scan.value["store"].get<std::string>());
  EXPECT_EQ(composed["trash"], Json::array());
  EXPECT_FALSE(composed["maps"]["a"].contains("trashedAt"));
}

TEST_F(LibrarySave, DecisionTable) {
  // Each map starts saved; then its disk file, the baseline and the dirty set
  // are arranged, and one save decides.
  struct Case {
    const char* what;
    bool dirty;
    // Says how the disk copy stands before the deciding save. Same is the copy first saved, and so
    // the baseline; Changed is the page's own copy; Gone means no file; OtherParty holds a text
    // that neither the page nor the baseline has.
    enum { Same, Changed, Gone, OtherParty } disk;
    bool page_changed;
    bool written;
    bool skipped;
    const char* file_name_after;  // the title in the file afterwards, or nullptr for no file
  };
  // The rows come down to one rule. A map that is not dirty is left alone. A dirty one is written
  // if its file is gone, or if the disk still equals the baseline and the page differs; it is
  // skipped if the disk differs from both; and if disk and page agree there is nothing to do.
  const std::vector<Case> cases = {
      {"dirty, no disk copy: write", true, Case::Gone, true, true, false, "page"},
      {"dirty, equal copy: no write", true, Case::Same, false, false, false, "orig"},
      {"dirty, changed by page, disk as baseline: write", true, Case::Same, true, true, false, "page"},
      {"dirty, disk changed by others: skipped", true, Case::OtherParty, true, false, true, "other"},
      {"dirty, disk changed to the page's copy: no write", true, Case::Changed, true, false, false, "page"},
      {"not dirty, no disk copy: nothing", false, Case::Gone, true, false, false, nullptr},
      {"not dirty, differing: nothing", false, Case::OtherParty, true, false, false, "other"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The folder and the app are both reset, since a baseline left in the app by the row before
    // would decide this one.
    fs::remove_all(local());
    fresh_app();
    open_library();
    const Json orig = make_map("m1", "T", 1);
    // Keeps a second map on disk and in the store, so the folder is not empty even in the rows
    // where m1's file is gone.
    Json filler = make_map("m2", "Filler");
    ASSERT_TRUE(save(make_store({orig, filler})).ok);
    Json page = orig;
    // Changes a node's text and not the title, so the file stays T.opalwright in all rows.
    if (c.page_changed) page["nodes"]["r"]["text"] = "page";
    Json on_disk = orig;
    if (c.disk == Case::Changed) on_disk = page;
    if (c.disk == Case::OtherParty) on_disk["nodes"]["r"]["text"] = "other";
    if (c.disk == Case::Gone) fs::remove(local() / "T.opalwright");
    else if (c.disk != Case::Same) write_map(local(), "T.opalwright", on_disk);
    // The rows that are not dirty name the filler instead. Its disk copy equals the page's, so it
    // adds nothing to written or skipped.
    auto r = save(make_store({page, filler}), c.dirty ? Json::array({"m1"}) : Json::array({"m2"}), Json::array());
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.value["written"], c.written ? 1 : 0);
    EXPECT_EQ(r.value["skipped"], c.skipped ? Json::array({"m1"}) : Json::array());
    if (c.file_name_after == nullptr) {
      EXPECT_FALSE(fs::exists(local() / "T.opalwright"));
      EXPECT_EQ(index().files.at("m1").file, "T.opalwright");  // the entry still names the missing file
    } else {
      // The root node's text starts out as the title, so an untouched map reads "T".
      const std::string expected = std::string(c.file_name_after) == "orig" ? "T" : c.file_name_after;
      EXPECT_EQ(file_map("T.opalwright")["nodes"]["r"]["text"], expected);
    }
  }
}

TEST_F(LibrarySave, BaselineFollowsAnEqualDiskCopy) {
  // Never scanned: the disk copy differs, so a dirty map is skipped; once the
  // disk copy equals the page's, the baseline advances and later edits write.
  write_map(local(), "T.opalwright", make_map("m1", "T", 1));
  Json page = make_map("m1", "T", 2);
  // The app has no baseline for m1 and so cannot tell a page edit from a change made by another
  // program; it leaves the file as it is and reports the map.
  auto first = save(make_store({page}), Json::array({"m1"}), Json::array());
  EXPECT_EQ(first.value["skipped"], Json::array({"m1"}));
  EXPECT_EQ(file_map("T.opalwright")["modified"], 1);
  write_map(local(), "T.opalwright", page);
  // The dirty list is empty, yet the equal copies are still noticed and become the baseline.
  auto equal = save(make_store({page}), Json::array(), Json::array());
  EXPECT_EQ(equal.value["written"], 0);
  page["modified"] = 3;
  // Now the disk has 2 and so has the baseline, while the page has 3: a plain edit by the page, so
  // it is written.
  auto edit = save(make_store({page}), Json::array({"m1"}), Json::array());
  EXPECT_EQ(edit.value["written"], 1);
  EXPECT_EQ(file_map("T.opalwright")["modified"], 3);
}

TEST_F(LibrarySave, RenamesFollowTitlesAndAvoidClashes) {
  ASSERT_TRUE(save(make_store({make_map("m1", "Plan"), make_map("m2", "Budget"), make_map("m3", "Fixed")})).ok);
  library::Index idx = index();
  // A false flag pins the name: the file is no longer renamed after its title.
  idx.files["m3"].tracks_title = false;
  // The next save takes the flag from this file, with no restart of the app in between.
  write_file(local() / ".opalwright-library.json", library::index_text(idx));

  // m1 becomes Budget: the name is taken by m2, so "Budget 2"; m3 keeps its
  // name whatever its title.
  auto r = save(make_store({make_map("m1", "Budget", 2), make_map("m2", "Budget"), make_map("m3", "Other", 2)}),
                Json::array({"m1", "m3"}), Json::array());
  ASSERT_TRUE(r.ok) << r.error;
  // "Budget 2" comes before "Budget." because a space sorts before a dot.
  EXPECT_EQ(map_names(), (std::vector<std::string>{"Budget 2.opalwright", "Budget.opalwright", "Fixed.opalwright"}));
  EXPECT_EQ(file_map("Budget 2.opalwright")["name"], "Budget");
  EXPECT_EQ(file_map("Fixed.opalwright")["name"], "Other");
  // The flag stays true with the number added, as "Budget 2" still counts as following the title
  // "Budget".
  EXPECT_EQ(index().files.at("m1"), (library::FileEntry{"Budget 2.opalwright", true}));
  EXPECT_EQ(backups().size(), 1u);  // the index changed once since the first save
}

TEST_F(LibrarySave, NewMapsWithOneStemAndAnActiveMapOutsideTheStore) {
  auto r = save(make_store({make_map("b", "Same?"), make_map("a", "Same")}, "zz"));
  ASSERT_TRUE(r.ok) << r.error;
  // Both titles clean to "Same". The plain name goes to a although b was passed first, so names
  // are given out in the order of the ids.
  EXPECT_EQ(index().files.at("a").file, "Same.opalwright");
  EXPECT_EQ(index().files.at("b").file, "Same 2.opalwright");
  // "zz" is not in the store, so the index falls back to a map that is.
  EXPECT_EQ(index().active_map_id, "a");
}

TEST_F(LibrarySave, AMapWhoseIdDiffersFromItsKeyIsSavedUnderTheKey) {
  Json m = make_map("other", "Plan");
  Json store = make_store({});
  // The key says m1 while the map inside says "other".
  store["maps"]["m1"] = m;
  // Saved several times because a lookup by the inner id would not find the file again, and each
  // round could add a "Plan 2" or "Plan 3".
  for (int i = 0; i < 3; ++i) {
    auto r = save(store);
    ASSERT_TRUE(r.ok) << r.error;
  }
  EXPECT_EQ(map_names(), (std::vector<std::string>{"Plan.opalwright"}));
  // The id in the file is the key, so later lookups by key find it.
  EXPECT_EQ(file_map("Plan.opalwright")["id"], "m1");
  Json missing_id = make_map("x", "Plan");
  // A map with no id at all is treated the same way and keeps the same file.
  missing_id.erase("id");
  store["maps"]["m1"] = missing_id;
  ASSERT_TRUE(save(store).ok);
  EXPECT_EQ(map_names(), (std::vector<std::string>{"Plan.opalwright"}));
}

TEST_F(LibrarySave, UnreadableFilesAndFilesOfOtherMaps) {
  ASSERT_TRUE(save(make_store({make_map("m1", "A"), make_map("m2", "B")})).ok);
  // m1's file is damaged: skipped, its entry and bytes kept.
  write_file(local() / "A.opalwright", "{damaged");
  // m2's entry names a file that holds another map: m2 gets a new file.
  write_map(local(), "B.opalwright", make_map("m9", "Nine"));
  auto r = save(make_store({make_map("m1", "A", 5), make_map("m2", "B", 5)}), Json::array({"m1", "m2"}),
                Json::array());
  ASSERT_TRUE(r.ok) << r.error;
  // m2 is not listed: it was written, just under another name.
  EXPECT_EQ(r.value["skipped"], Json::array({"m1"}));
  EXPECT_EQ(read_file(local() / "A.opalwright"), "{damaged");
  EXPECT_EQ(file_map("B.opalwright")["id"], "m9");
  // "B" is still taken by m9's file, so m2 moves on to the next number and its entry follows.
  EXPECT_EQ(index().files.at("m2").file, "B 2.opalwright");
  EXPECT_EQ(file_map("B 2.opalwright")["id"], "m2");
}

TEST_F(LibrarySave, NewMapsNextToADamagedFileAreSavedAndTheFileIsLeftAlone) {
  // Named as the first map's title would be: the new map takes another name.
  write_file(local() / "First.opalwright", "nope");
  auto r = save(make_store({make_map("a", "First"), make_map("b", "Second")}));
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(read_file(local() / "First.opalwright"), "nope");
  // A file in the way takes up its name even when no map can be read from it.
  EXPECT_EQ(file_map("First 2.opalwright")["id"], "a");
  EXPECT_EQ(file_map("Second.opalwright")["id"], "b");
}

TEST_F(LibrarySave, WithoutDirtyIdsEveryMapCountsAndNothingIsDeleted) {
  ASSERT_TRUE(save(make_store({make_map("m1", "A"), make_map("m2", "B")})).ok);
  // The null dirty list makes the sent map count as changed and switches deleting off, so m2's id
  // in the deleted list has no effect. Of the two maps on disk one is missing from the save, which
  // the guard lets pass.
  auto r = save(make_store({make_map("m1", "A", 9)}), nullptr, Json::array({"m2"}));
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value["written"], 1);
  EXPECT_TRUE(fs::exists(local() / "B.opalwright"));
}

TEST_F(LibrarySave, AFileInTheWayOfTheFolderIsTheSystemsError) {
  // Makes the parent only, so that a plain file can stand where the folder belongs.
  fs::create_directories(local().parent_path());
  write_file(local(), "not a folder");
  auto r = save(make_store({make_map("m1", "A")}));
  ASSERT_FALSE(r.ok);
  // The text comes from the operating system, so the test asks only that there is one.
  EXPECT_FALSE(r.error.empty());
}

}  // namespace

namespace {

class LibraryPartialSave : public library_testing::LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    open_library();
  }
  /// library_save of a store holding only `sent`, with `mapIds` naming every map the page holds.
  Reply partial(const std::vector<Json>& sent, const std::vector<std::string>& held, const std::string& active,
                Json deleted = Json::array()) {
    // The store holds nothing but the sent maps; the others appear in the call by id alone.
    Json store = make_store(sent, active);
    Json dirty = Json::array();
    // Each map that is sent counts as changed.
    for (const auto& m : sent) dirty.push_back(m["id"]);
    return call("library_save",
                {{"store", store.dump()}, {"dirtyIds", dirty}, {"deletedIds", deleted}, {"mapIds", held}});
  }
};

TEST_F(LibraryPartialSave, OneChangedMapIsWrittenAndTheOthersStayByteForByte) {
  std::vector<Json> three = {make_map("m1", "A"), make_map("m2", "B"), make_map("m3", "C")};
  ASSERT_TRUE(save(make_store(three, "m2")).ok);
  const std::string a = read_file(local() / "A.opalwright");
  const std::string c = read_file(local() / "C.opalwright");
  // One map is sent where three are on disk. Counted by the store alone that would be 3 - 1 = 2
  // dropped maps and a refusal; the held ids bring it to 0.
  auto r = partial({make_map("m2", "B", 2000)}, {"m1", "m2", "m3"}, "m2");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value["written"], 1);
  EXPECT_EQ(read_file(local() / "A.opalwright"), a);
  EXPECT_EQ(read_file(local() / "C.opalwright"), c);
  // The same bytes as a whole-store save of the same library would give.
  EXPECT_EQ(read_file(local() / "B.opalwright"), library::map_file_text(make_map("m2", "B", 2000)));
  const std::string index_after_partial = read_file(local() / ".opalwright-library.json");
  // Nothing is dirty here, so a difference in the index could come only from how the two kinds of
  // save build it.
  ASSERT_TRUE(save(make_store({three[0], make_map("m2", "B", 2000), three[2]}, "m2"), Json::array(), Json::array()).ok);
  EXPECT_EQ(read_file(local() / ".opalwright-library.json"), index_after_partial);
  EXPECT_EQ(library::read_index(local()).active_map_id, "m2");
}

TEST_F(LibraryPartialSave, TheGuardsCountEveryMapThePageHolds) {
  std::vector<Json> five;
  for (int i = 1; i <= 5; ++i) five.push_back(make_map("m" + std::to_string(i), "Map " + std::to_string(i)));
  ASSERT_TRUE(save(make_store(five)).ok);
  const auto before = names(local());
  struct Case {
    const char* what;
    std::vector<Json> sent;
    std::vector<std::string> held;
    Json deleted;
    std::string error;  // "" for accepted
  };
  // Same sums as for whole stores, but with the held ids in place of the sent maps: 5 - 5 = 0
  // passes, 5 - 3 = 2 does not. In the last row no map is sent at all, so m4 can clash only with
  // the held list.
  const std::vector<Case> cases = {
      {"one sent, all five held", {make_map("m1", "Map 1", 3)}, {"m1", "m2", "m3", "m4", "m5"}, Json::array(), ""},
      {"nothing held", {}, {}, Json::array(), "Refusing empty library save while 5 map file(s) remain on disk"},
      {"three held", {make_map("m1", "Map 1", 4)}, {"m1", "m2", "m3"}, Json::array(),
       "Refusing save that would drop 2 maps (disk has 5, save has 3)"},
      {"a deleted id still held", {}, {"m1", "m2", "m3", "m4", "m5"}, Json::array({"m4"}),
       "Refusing to delete map m4 still present in save payload"},
  };
  for (const auto& c : cases) {
    // The accepted row comes first and rewrites Map 1 under its old name, so the names in before
    // still hold for the refusals after it.
    auto r = partial(c.sent, c.held, "m1", c.deleted);
    if (c.error.empty()) {
      EXPECT_TRUE(r.ok) << c.what << ": " << r.error;
    } else {
      EXPECT_EQ(r.error, c.error) << c.what;
      EXPECT_EQ(names(local()), before) << c.what;
    }
  }
  // A pointer stays refused however it is sent.
  auto pointer = call("library_save", {{"store", R"({"libraryMode":true,"maps":{}})"},
                                       {"dirtyIds", Json::array()},
                                       {"mapIds", Json::array({"m1"})}});
  EXPECT_EQ(pointer.error, "Refusing to save local storage pointer as library data");
}

}  // namespace
