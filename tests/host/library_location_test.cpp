/*
 * Tests where the library folder lies and what happens when it moves, mostly by sending commands
 * through the fixture's bridge and then checking both the reply and the files on disk. Prefs
 * select a location, which falls back to the local folder when it cannot be used. A move copies
 * maps into the new folder, settles clashes of id and name there, and leaves the old folder as it
 * was. The library has to be opened before commands that use it, and prefs have to be on disk
 * before that.
 */
#include <gtest/gtest.h>

#include "library/index_file.hpp"
#include "library_fixture.hpp"

namespace {

using namespace library_testing;

class LibraryLocation : public LibraryTest {
 protected:
  fs::path cloud() const { return home_ / "Library" / "Mobile Documents" / "com~apple~CloudDocs"; }
  // Prefs are written first so that opening the library finds them, and the new app is needed
  // because the library state is registered once per app. An empty string writes nothing, but it
  // does not remove a prefs file that is already there.
  void reopen_with_prefs(const std::string& prefs) {
    if (!prefs.empty()) write_file(data() / "prefs.json", prefs);
    fresh_app();
    open_library();
  }
  Json status() {
    auto r = call("library_status");
    // EXPECT is used because ASSERT works only in functions returning void; on failure the caller
    // gets a null value.
    EXPECT_TRUE(r.ok) << r.error;
    return r.value;
  }
  std::vector<std::string> visible(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& n : names(folder)) {
      // Hidden entries other than the index are dropped, so comparisons do not depend on any
      // further dot files in the folder. A folder that does not exist gives an empty list, as
      // names() ignores the error.
      if (n[0] != '.' || n == ".opalwright-library.json") out.push_back(n);
    }
    return out;
  }
};

TEST_F(LibraryLocation, KindsAndFallBacks) {
  struct Case {
    const char* what;
    bool cloud_present;
    std::string prefs;  // "" for no file
    // kind is the location in effect, preference the one asked for. They differ after a fallback:
    // icloud without a cloud folder reports kind local, preference icloud.
    std::string kind, preference;
    std::string folder;  // relative to home, or absolute
    bool migrated;
  };
  // Has to stay absent from the disk, because the loop expects "missing" for this case too.
  const std::string custom = "/tmp/opalwright-custom-never-made";
  // Prefs that cannot be parsed are dropped as a whole: the "Local" case says migrated true, yet
  // status reports false. The default is then the cloud folder if present, otherwise Documents.
  const std::vector<Case> cases = {
      {"defaults with the cloud folder", true, "", "icloud", "icloud",
       "Library/Mobile Documents/com~apple~CloudDocs/Opalwright", false},
      {"defaults without it", false, "", "local", "local", "Documents/Opalwright", false},
      {"icloud while absent", false, R"({"location":"icloud","migrated":true})", "local", "icloud",
       "Documents/Opalwright", true},
      {"custom without a path", false, R"({"location":"custom","customPath":""})", "local", "custom",
       "Documents/Opalwright", false},
      {"custom", false, R"({"location":"custom","customPath":")" + custom + "\"}", "custom", "custom", custom, false},
      {"capital letter: defaults", false, R"({"location":"Local","migrated":true})", "local", "local",
       "Documents/Opalwright", false},
      {"no location: defaults", true, R"({"migrated":true})", "icloud", "icloud",
       "Library/Mobile Documents/com~apple~CloudDocs/Opalwright", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The data folder lies under home, so this also clears the prefs of the case before.
    fs::remove_all(home_);
    fs::create_directories(home_);
    if (c.cloud_present) fs::create_directories(cloud());
    reopen_with_prefs(c.prefs);
    const Json s = status();
    EXPECT_EQ(s["kind"], c.kind);
    EXPECT_EQ(s["preference"], c.preference);
    const fs::path folder = c.folder[0] == '/' ? fs::path(c.folder) : home_ / c.folder;
    EXPECT_EQ(s["path"], folder.string());
    EXPECT_EQ(s["icloudAvailable"], c.cloud_present);
    EXPECT_EQ(s["migrated"], c.migrated);
    // Only the parent folders are ever made, so the library folder is missing in each case.
    // Missing still counts as readable, without an accessError, and asking for the status does not
    // create it.
    EXPECT_EQ(s["missing"], true);
    EXPECT_EQ(s["readable"], true);
    EXPECT_FALSE(s.contains("accessError"));
    EXPECT_EQ(s["onDiskMapFiles"], 0);
  }
  EXPECT_FALSE(fs::exists(data() / "prefs.json") && read_file(data() / "prefs.json").empty());
}

TEST_F(LibraryLocation, AccessStates) {
  open_library();
  fs::create_directories(local().parent_path());
  write_file(local(), "file");
  Json s = status();
  // A plain file in the folder's place is reported as missing too, but unlike a true absence it is
  // not readable and carries a message.
  EXPECT_EQ(s["missing"], true);
  EXPECT_EQ(s["readable"], false);
  EXPECT_EQ(s["accessError"], "The library location is not a folder.");
  // The file has to go first, or write_map could not create a folder of the same name.
  fs::remove(local());
  write_map(local(), "A.opalwright", make_map("m1", "A"));
  write_map(local(), "B.opalwright", make_map("m1", "B"));  // two files, one id
  s = status();
  EXPECT_EQ(s["readable"], true);
  // The count is of files, not of distinct ids, so two files holding m1 give 2.
  EXPECT_EQ(s["onDiskMapFiles"], 2);
  EXPECT_EQ(s["displayPath"], "~/Documents/Opalwright");
  write_file(local() / "C.opalwright", "{");
  s = status();
  // One unreadable file does not lock the library: it is named instead.
  EXPECT_EQ(s["readable"], true);
  EXPECT_FALSE(s.contains("accessError"));
  // The unreadable file is counted as well: A, B and C make 3.
  EXPECT_EQ(s["onDiskMapFiles"], 3);
  EXPECT_EQ(s["unreadableFiles"], Json::array({"C.opalwright"}));
}

TEST(LibraryDisplayPath, TildeForTheHomeFolder) {
  // Home matches only at a path boundary, so /Users/ab is not inside /Users/a. Slashes at the end
  // of home are ignored, and with / as home each absolute path falls under it.
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      {"/Users/a", "/Users/a", "~"},
      {"/Users/a", "/Users/a/Documents/Opalwright", "~/Documents/Opalwright"},
      {"/Users/a", "/Users/ab/x", "/Users/ab/x"},
      {"/Users/a/", "/Users/a/Documents/Opalwright", "~/Documents/Opalwright"},
      {"/Users/a//", "/Users/a", "~"},
      {"/", "/srv/maps", "~/srv/maps"},
      {"/Users/a", "/elsewhere", "/elsewhere"},
  };
  for (const auto& [home, path, shown] : cases) EXPECT_EQ(library::display_path(home, path), shown) << home << " " << path;
}

TEST_F(LibraryLocation, MovingCopiesAndNeverTouchesTheOldFolder) {
  open_library();
  ASSERT_TRUE(save(make_store({make_map("m1", "Plan", 10), make_map("m2", "Budget", 10)}, "m2")).ok);
  // Taken after the save and before the move, to show that the move neither adds nor removes a
  // name in the old folder.
  const auto old_before = names(local());
  const fs::path custom = root_ / "custom" / "Maps";

  auto moved = call("library_set_location", {{"kind", "custom"}, {"customPath", custom.string()}});
  ASSERT_TRUE(moved.ok) << moved.error;
  EXPECT_EQ(moved.value["kind"], "custom");
  EXPECT_EQ(moved.value["path"], custom.string());
  EXPECT_EQ(visible(custom), (std::vector<std::string>{".opalwright-library.json", "Budget.opalwright", "Plan.opalwright"}));
  // No name clashed in the empty target, so the copied index matches the old one byte for byte.
  EXPECT_EQ(read_file(custom / ".opalwright-library.json"), read_file(local() / ".opalwright-library.json"));
  EXPECT_EQ(names(local()), old_before);
  EXPECT_EQ(read_file(data() / "prefs.json"),
            "{\n  \"location\": \"custom\",\n  \"customPath\": \"" + custom.string() + "\",\n  \"migrated\": false\n}");

  // Back to local: Documents holds an older m1 and a newer m2; the custom
  // folder has a map of its own whose name is taken in Documents.
  write_map(custom, "Plan.opalwright", make_map("m1", "Plan", 20));
  write_map(custom, "Budget.opalwright", make_map("m2", "Budget", 5));
  write_map(custom, "Extra.opalwright", make_map("m3", "Extra", 1));
  write_map(local(), "Extra.opalwright", make_map("m4", "Someone else", 1));
  auto back = call("library_set_location", {{"kind", "local"}, {"customPath", nullptr}});
  ASSERT_TRUE(back.ok) << back.error;
  EXPECT_EQ(back.value["kind"], "local");
  // For an id present on both sides the later modified value wins: m1 arrives with 20 and replaces
  // 10, while m2 arrives with 5 and the 10 already there stays.
  EXPECT_EQ(Json::parse(read_file(local() / "Plan.opalwright"))["map"]["modified"], 20);
  EXPECT_EQ(Json::parse(read_file(local() / "Budget.opalwright"))["map"]["modified"], 10);
  // m3 is new to Documents, but Extra.opalwright belongs to m4 there. The copy takes the next free
  // name instead of overwriting another map.
  EXPECT_EQ(Json::parse(read_file(local() / "Extra 2.opalwright"))["map"]["id"], "m3");
  EXPECT_EQ(Json::parse(read_file(local() / "Extra.opalwright"))["map"]["id"], "m4");
  // The custom path is remembered when switching back.
  EXPECT_NE(read_file(data() / "prefs.json").find(custom.string()), std::string::npos);

  // Same folder again: nothing copied, prefs rewritten, status answered.
  auto same = call("library_set_location", {{"kind", "local"}});
  ASSERT_TRUE(same.ok);
}

TEST_F(LibraryLocation, TheCopiedIndexNeverNamesAnotherMapsFile) {
  open_library();
  ASSERT_TRUE(save(make_store({make_map("m1", "Plan", 10)}, "m1")).ok);
  const fs::path custom = root_ / "custom";
  // The target already uses the name that the old index records for m1. Copying that entry
  // unchanged would tie m1 to the file of m9.
  write_map(custom, "Plan.opalwright", make_map("m9", "Theirs", 1));
  ASSERT_TRUE(call("library_set_location", {{"kind", "custom"}, {"customPath", custom.string()}}).ok);
  const library::Index index = library::read_index(custom);
  ASSERT_EQ(index.files.count("m1"), 1u);
  // The index follows the name the copy really got.
  EXPECT_EQ(index.files.at("m1").file, "Plan 2.opalwright");
  EXPECT_EQ(Json::parse(read_file(custom / "Plan 2.opalwright"))["map"]["id"], "m1");
  EXPECT_EQ(Json::parse(read_file(custom / "Plan.opalwright"))["map"]["id"], "m9");
  // A save in the new folder leaves the other map's file alone.
  auto r = save(make_store({make_map("m1", "Plan", 11), make_map("m9", "Theirs", 1)}, "m1"), Json::array({"m1"}),
                Json::array());
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(Json::parse(read_file(custom / "Plan.opalwright"))["map"]["id"], "m9");
}

TEST_F(LibraryLocation, AMoveLeavesUnreadableFilesWhereTheyAreAndUntouched) {
  open_library();
  ASSERT_TRUE(save(make_store({make_map("m1", "A"), make_map("m2", "B")})).ok);
  write_file(local() / "Torn.opalwright", "{\"map\":");
  const fs::path other = root_ / "other";
  write_map(other, "X.opalwright", make_map("x", "X"));
  // Its content gives no id to compare, yet its name still counts as taken, so m1 goes to "A
  // 2.opalwright".
  write_file(other / "A.opalwright", "{");  // where m1's copy would go
  auto moved = call("library_set_location", {{"kind", "custom"}, {"customPath", other.string()}});
  ASSERT_TRUE(moved.ok) << moved.error;
  // The reply describes the new folder, so Torn.opalwright, which stayed behind, is not in the
  // list.
  EXPECT_EQ(moved.value["unreadableFiles"], Json::array({"A.opalwright"}));
  EXPECT_EQ(read_file(other / "A.opalwright"), "{");
  EXPECT_FALSE(fs::exists(other / "Torn.opalwright"));
  EXPECT_EQ(read_file(local() / "Torn.opalwright"), "{\"map\":");
  EXPECT_EQ(Json::parse(read_file(other / "A 2.opalwright"))["map"]["id"], "m1");
  EXPECT_EQ(Json::parse(read_file(other / "B.opalwright"))["map"]["id"], "m2");
}

TEST_F(LibraryLocation, RefusalsChangeNothing) {
  open_library();
  write_file(root_ / "a-file", "x");
  save(make_store({make_map("m1", "A")}));
  struct Case {
    Json args;
    std::string error;
  };
  // The cloud case is refused because this home has no cloud folder. A custom location needs a
  // non-empty path that is not a plain file, and kinds are case-sensitive.
  const std::vector<Case> cases = {
      {{{"kind", "icloud"}}, "iCloud Drive is not available on this Mac."},
      {{{"kind", "custom"}}, "Choose a folder for the library."},
      {{{"kind", "custom"}, {"customPath", ""}}, "Choose a folder for the library."},
      {{{"kind", "custom"}, {"customPath", (root_ / "a-file").string()}}, "The library location needs to be a folder."},
      {{{"kind", "Local"}}, "Unknown library location"},
  };
  for (const auto& c : cases) {
    auto r = call("library_set_location", c.args);
    ASSERT_FALSE(r.ok) << c.args.dump();
    EXPECT_EQ(r.error, c.error);
    // Checks the prefs in memory after each refusal; the check after the loop covers the disk,
    // where no prefs file may have appeared.
    EXPECT_EQ(lib().prefs().location, library::LocationKind::Local);
  }
  EXPECT_FALSE(fs::exists(data() / "prefs.json"));
}

TEST_F(LibraryLocation, SwitchingAwayFromAMissingFolderOnlyChangesPrefs) {
  open_library();
  const fs::path custom = root_ / "later";
  auto r = call("library_set_location", {{"kind", "custom"}, {"customPath", custom.string()}});
  ASSERT_TRUE(r.ok) << r.error;
  // The local folder was never made, so there is nothing to copy, and the move succeeds without
  // creating the target either.
  EXPECT_FALSE(fs::exists(custom));
  EXPECT_EQ(r.value["missing"], true);
}

TEST_F(LibraryLocation, PickingAFolder) {
  std::string prompt;
  // One answer per call, in order: a path ending in a slash, a cancelled chooser, a path that is
  // blank apart from a slash, and a failure.
  std::vector<shell::Result<std::optional<std::string>>> answers = {
      std::optional<std::string>("/home/a/Maps/"), std::optional<std::string>(), std::optional<std::string>("  /  "),
      shell::fail("No display for the folder chooser")};
  std::size_t next = 0;
  // The captured locals have to outlive the calls below. at() throws if the chooser is opened more
  // often than there are answers.
  desktop_->pick_folder = [&](const std::string& p) {
    prompt = p;
    return answers.at(next++);
  };
  // The slash at the end is trimmed. No library has been opened in this test, so the command works
  // without one.
  EXPECT_EQ(call("library_pick_folder").value, "/home/a/Maps");
  EXPECT_EQ(prompt, "Choose an Opalwright library folder");
  EXPECT_TRUE(call("library_pick_folder").value.is_null());
  // Spaces around a lone slash leave no usable path, so the answer is null, the same as for a
  // cancelled chooser.
  EXPECT_TRUE(call("library_pick_folder").value.is_null());
  EXPECT_EQ(call("library_pick_folder").error, "No display for the folder chooser");
}

TEST_F(LibraryLocation, RevealingTheFolder) {
  open_library();
  std::vector<std::string> opened;
  // Captured by reference, so assigning to it later changes what the launcher answers.
  shell::Result<bool> answer = true;
  desktop_->open_uri = [&](const std::string& uri) {
    opened.push_back(uri);
    return answer;
  };
  EXPECT_EQ(call("library_reveal").error, "The library folder is missing.");
  fs::create_directories(local() / "with space");
  ASSERT_TRUE(call("library_set_location", {{"kind", "custom"}, {"customPath", (local() / "with space").string()}}).ok);
  auto ok = call("library_reveal");
  ASSERT_TRUE(ok.ok) << ok.error;
  EXPECT_TRUE(ok.value.is_null());
  // A single entry also shows that the earlier call, made while the folder was missing, never
  // reached the launcher.
  ASSERT_EQ(opened.size(), 1u);
  // The path becomes a URI, so its space has to appear as %20; the message below shows the plain
  // path.
  EXPECT_EQ(opened[0], "file://" + (local() / "with%20space").string());
  // Nothing to show it with, or no launcher at all: the user is told so, with the folder.
  const std::string none = "No program could show the library folder ~/Documents/Opalwright/with space.";
  answer = false;
  EXPECT_EQ(call("library_reveal").error, none);
  // The launcher's own error text is not passed on: a failure and a plain false give the user the
  // same message.
  answer = shell::fail("Failed to execute child process \"gio\"");
  EXPECT_EQ(call("library_reveal").error, none);
}

TEST_F(LibraryLocation, APoisonedLockAnswersEveryLockingCommand) {
  open_library();
  try {
    (void)state_->library.with([](library::Library&) -> int { throw std::runtime_error("boom"); });
  } catch (const std::runtime_error&) {
    // The failure inside the lock is what poisons it.
  }
  // library_pick_folder is not among these, since it does not need the library.
  const std::vector<std::pair<std::string, Json>> commands = {
      {"library_status", Json::object()},
      {"library_scan", Json::object()},
      {"library_migrate", Json::object()},
      {"library_reveal", Json::object()},
      {"library_set_location", {{"kind", "local"}}},
      {"library_save", {{"store", make_store({make_map("m1", "A")}).dump()}}},
  };
  for (const auto& [name, args] : commands) {
    EXPECT_EQ(call(name, args).error, "poisoned lock: another task failed inside") << name;
  }
  // The list includes a save that would otherwise create the folder, so its absence shows that the
  // refusal comes before any write there.
  EXPECT_FALSE(fs::exists(local()));
}

}  // namespace
