/*
 * Checks how a snapshot from the page is decoded and applied to the native menu. A sync decodes
 * the value, sets the enabled and checked states, compares a signature of the lists, rebuilds the
 * recent maps and tabs if it changed, restores their marks and finally sets the ready flag. The
 * tests read the result from the fake menu and from the shared menu state. Several of them break
 * the sync at a chosen point to pin this order, because a retry depends on how far the failed
 * attempt got.
 */
#include <gtest/gtest.h>

#include "app_menu/menu_state.hpp"
#include "menu_fixture.hpp"

namespace {

using shell::Json;
using testing_support::MenuFixture;

// Builds the object form of a snapshot. A brace list such as {"undo"} turns into a JSON array of
// strings. The parameters are taken by value so that null can be replaced; this is done for the
// first two only, so callers write out Json::array() for empty recent maps or tabs.
Json snapshot(Json enabled, Json checked, Json recent = Json::array(), Json tabs = Json::array(),
              std::string active = "") {
  // `{}` reads as JSON null; here it means an empty list.
  if (enabled.is_null()) enabled = Json::array();
  if (checked.is_null()) checked = Json::array();
  return Json{{"enabled", enabled}, {"checked", checked}, {"recent", recent}, {"tabs", tabs}, {"activeId", active}};
}

Json doc(const std::string& id, const std::string& name) { return Json{{"id", id}, {"name", name}}; }

/// "name*" for a marked entry, "name-" for a disabled one.
std::vector<std::string> list(MenuFixture& f, const char* submenu) {
  std::vector<std::string> out;
  for (auto r : f.entry(submenu).children) {
    const auto& e = f.menus().entries.at(r);
    // Both markers can stand together, the mark first: "Alpha*-" is an entry that is marked and
    // disabled.
    out.push_back(e.id + "=" + e.text + (e.checked ? "*" : "") + (e.enabled ? "" : "-"));
  }
  return out;
}

TEST(MenuSnapshot, DecodesObjectAndArrayForms) {
  const Json object = snapshot({"undo"}, {"library"}, Json::array({doc("m1", "Plan")}), Json::array({doc("m2", "Trip")}), "m2");
  // The array form carries the same five values by position: enabled, checked, recent, tabs,
  // active id. Json::array is spelled out around the entries because the JSON library reads a
  // plain brace list of string pairs as an object.
  const Json array = Json::array({{"undo"}, {"library"}, Json::array({{"m1", "Plan"}}), Json::array({{"m2", "Trip"}}), "m2"});
  for (const Json& form : {object, array}) {
    auto s = app_menu::decode_snapshot(form);
    ASSERT_TRUE(s.ok()) << s.error();
    EXPECT_EQ(s->enabled, std::vector<std::string>{"undo"});
    EXPECT_EQ(s->checked, std::vector<std::string>{"library"});
    // The size is asserted before the entry is read, since indexing an empty vector is undefined.
    ASSERT_EQ(s->recent.size(), 1u);
    EXPECT_EQ(s->recent[0].id, "m1");
    EXPECT_EQ(s->recent[0].name, "Plan");
    EXPECT_EQ(s->tabs[0].name, "Trip");
    EXPECT_EQ(s->activeId, "m2");
  }
  // Keys other than the fields are ignored.
  Json extra = object;
  extra["more"] = 1;
  EXPECT_TRUE(app_menu::decode_snapshot(extra).ok());
}

TEST(MenuSnapshot, RefusalsNameTheFault) {
  Json no_active = snapshot({}, {});
  no_active.erase("activeId");
  Json numeric_id = snapshot({}, {}, Json::array({Json{{"id", 7}, {"name", "x"}}}));
  Json entry_no_name = snapshot({}, {}, Json::array(), Json::array({Json{{"id", "a"}}}));
  // The messages are compared word for word. An array that is too short is reported with its
  // length, while one with too many elements gives "fewer elements in array"; this holds for the
  // snapshot and for a single entry. A wrong type is reported with the value found and what was
  // expected.
  const std::vector<std::pair<Json, std::string>> cases = {
      {no_active, "missing field `activeId`"},
      {Json(5), "invalid type: integer `5`, expected struct MenuSnapshot"},
      {Json("x"), "invalid type: string \"x\", expected struct MenuSnapshot"},
      {Json::array({Json::array(), Json::array(), Json::array()}), "invalid length 3, expected struct MenuSnapshot with 5 elements"},
      {Json::array({Json::array(), Json::array(), Json::array(), Json::array(), "", 1}), "fewer elements in array"},
      {snapshot("undo", {}), "invalid type: string \"undo\", expected a sequence"},
      {snapshot({1}, {}), "invalid type: integer `1`, expected a string"},
      {numeric_id, "invalid type: integer `7`, expected a string"},
      {entry_no_name, "missing field `name`"},
      {snapshot({}, {}, Json::array({Json::array({"a"})})), "invalid length 1, expected struct DocumentEntry with 2 elements"},
      {snapshot({}, {}, Json::array({Json::array({"a", "b", "c"})})), "fewer elements in array"},
      {snapshot({}, {}, Json::array({true})), "invalid type: boolean `true`, expected struct DocumentEntry"},
  };
  for (const auto& [value, message] : cases) {
    auto s = app_menu::decode_snapshot(value);
    ASSERT_FALSE(s.ok()) << value.dump();
    EXPECT_EQ(s.error(), message) << value.dump();
  }
}

TEST(MenuSync, EnablesAndMarksExactlyTheNamedItems) {
  MenuFixture f;
  // The list holds "undo" twice and the unknown id "nothing"; neither makes the sync fail.
  // "view-map" is enabled but not marked, and "view-classic" is the reverse, so the two states are
  // shown to be independent.
  auto a = f.sync(snapshot({"undo", "quit", "library", "view-map", "menu-new-map", "nothing", "undo"},
                           {"library", "view-classic", "shape:oval"}));
  ASSERT_TRUE(a.ok) << a.error;
  EXPECT_TRUE(a.value.is_null());
  EXPECT_TRUE(f.entry("menu-undo").enabled);
  EXPECT_TRUE(f.entry("menu-quit").enabled);
  EXPECT_FALSE(f.entry("menu-new-map").enabled) << "an id with the native prefix names no item";
  EXPECT_FALSE(f.entry("menu-redo").enabled);
  EXPECT_TRUE(f.entry("menu-library").enabled);
  EXPECT_TRUE(f.entry("menu-library").checked);
  EXPECT_TRUE(f.entry("menu-view-map").enabled);
  EXPECT_FALSE(f.entry("menu-view-map").checked);
  // Marked while disabled, as under a modal overlay.
  EXPECT_TRUE(f.entry("menu-view-classic").checked);
  EXPECT_FALSE(f.entry("menu-view-classic").enabled);
  EXPECT_TRUE(f.entry("menu-shape:oval").checked);
  // Host-run and standard items are left alone.
  EXPECT_TRUE(f.entry("check-updates").enabled);
  EXPECT_TRUE(f.entry("map-scale-fit").enabled);
  EXPECT_TRUE(f.entry("contrast-crisp").checked);
  EXPECT_TRUE(f.state().ready.load());

  // A later snapshot takes back what it no longer names, Quit included.
  ASSERT_TRUE(f.sync(snapshot({"redo"}, {})).ok);
  EXPECT_FALSE(f.entry("menu-undo").enabled);
  EXPECT_FALSE(f.entry("menu-quit").enabled);
  EXPECT_FALSE(f.entry("menu-library").checked);
}

TEST(MenuSync, ListsAreRebuiltOnlyWhenTheirSignatureChanges) {
  MenuFixture f;
  const Json recent = Json::array({doc("a", "Alpha"), doc("b", "Beta")});
  const Json tabs = Json::array({doc("b", "Beta")});
  ASSERT_TRUE(f.sync(snapshot({"open-map"}, {}, recent, tabs, "b")).ok);
  EXPECT_EQ(list(f, "native-recent"), (std::vector<std::string>{"menu-open-map:a=Alpha", "menu-open-map:b=Beta*"}));
  EXPECT_EQ(list(f, "native-tabs"), (std::vector<std::string>{"menu-open-map:b=Beta*"}));
  // The signature is JSON text made of the recent maps, the tabs, the active id and whether
  // "open-map" is enabled. A change in any of these four parts rebuilds both lists; enabling
  // "undo", as the next sync does, is not part of it.
  EXPECT_EQ(*f.state().list_signature.with([](std::string& s) { return s; }),
            R"([[{"id":"a","name":"Alpha"},{"id":"b","name":"Beta"}],[{"id":"b","name":"Beta"}],"b",true])");
  // The fake counts the entries it creates, so an unchanged count shows that the lists were not
  // rebuilt.
  const int created = f.menus().created;

  // Typing or selecting changes only the item states: no entry is recreated.
  // A click toggled a mark natively; the sync puts the marks back, in both lists: choosing the
  // current map's entry (which takes its mark off) leaves it marked.
  f.menus().entries.at(f.entry("native-recent").children[0]).checked = true;
  f.menus().entries.at(f.entry("native-recent").children[1]).checked = false;
  f.menus().entries.at(f.entry("native-tabs").children[0]).checked = false;
  ASSERT_TRUE(f.sync(snapshot({"open-map", "undo"}, {}, recent, tabs, "b")).ok);
  EXPECT_EQ(f.menus().created, created);
  EXPECT_EQ(list(f, "native-recent"), (std::vector<std::string>{"menu-open-map:a=Alpha", "menu-open-map:b=Beta*"}));
  EXPECT_EQ(list(f, "native-tabs"), (std::vector<std::string>{"menu-open-map:b=Beta*"}));

  // Another active map: both lists are rebuilt and marked anew.
  ASSERT_TRUE(f.sync(snapshot({"open-map"}, {}, recent, tabs, "a")).ok);
  // Two recent entries and one tab are created again, which makes three.
  EXPECT_EQ(f.menus().created, created + 3);
  EXPECT_EQ(list(f, "native-recent"), (std::vector<std::string>{"menu-open-map:a=Alpha*", "menu-open-map:b=Beta"}));
  EXPECT_EQ(list(f, "native-tabs"), (std::vector<std::string>{"menu-open-map:b=Beta"}));

  // A modal overlay takes "open-map" away: every entry is recreated disabled.
  ASSERT_TRUE(f.sync(snapshot({}, {}, recent, tabs, "a")).ok);
  // Dropping "open-map" turns the last part of the signature from true to false, which causes the
  // rebuild. The mark follows the active id alone, so Alpha keeps it while disabled.
  EXPECT_EQ(list(f, "native-recent"), (std::vector<std::string>{"menu-open-map:a=Alpha*-", "menu-open-map:b=Beta-"}));
  ASSERT_TRUE(f.sync(snapshot({"open-map"}, {}, recent, tabs, "")).ok);
  EXPECT_EQ(list(f, "native-recent"), (std::vector<std::string>{"menu-open-map:a=Alpha", "menu-open-map:b=Beta"}))
      << "no active map marks nothing";

  // Emptied lists.
  ASSERT_TRUE(f.sync(snapshot({"open-map"}, {})).ok);
  // Empty lists give a different signature too, so the old entries are removed and not left
  // standing.
  EXPECT_TRUE(list(f, "native-recent").empty());
  EXPECT_TRUE(list(f, "native-tabs").empty());
}

TEST(MenuSync, NamesWithQuotesAreEscapedInTheSignature) {
  MenuFixture f;
  ASSERT_TRUE(f.sync(snapshot({}, {}, Json::array({doc("q", "say \"hi\"\n")}))).ok);
  // The raw string shows the stored escapes, a backslash before each quote and \n as two
  // characters. The menu text checked below keeps the real quotes and line break.
  EXPECT_EQ(*f.state().list_signature.with([](std::string& s) { return s; }),
            R"([[{"id":"q","name":"say \"hi\"\n"}],[],"",false])");
  EXPECT_EQ(list(f, "native-recent"), (std::vector<std::string>{"menu-open-map:q=say \"hi\"\n-"}));
}

TEST(MenuSync, TheArrayFormIsAppliedLikeTheObjectForm) {
  MenuFixture f;
  auto a = f.sync(Json::array({{"open-map", "save"}, Json::array(), Json::array({{"m", "Map"}}), Json::array(), "m"}));
  ASSERT_TRUE(a.ok) << a.error;
  EXPECT_TRUE(f.entry("menu-save").enabled);
  // The entry has no trailing "-" because "open-map" is among the enabled ids, and it is marked
  // because "m" is the active id.
  EXPECT_EQ(list(f, "native-recent"), (std::vector<std::string>{"menu-open-map:m=Map*"}));
}

TEST(MenuSync, ARefusedSnapshotChangesNothing) {
  MenuFixture f;
  ASSERT_TRUE(f.sync(snapshot({"undo"}, {})).ok);
  // The first sync set ready. It is cleared here so that a refused snapshot setting it again would
  // be noticed.
  f.state().ready.store(false);
  Json bad = snapshot({"redo"}, {});
  bad.erase("activeId");
  auto a = f.sync(bad);
  // The decoder's message arrives with the names of the argument and the command in front.
  EXPECT_EQ(a.error, "invalid args `snapshot` for command `sync_app_menu`: missing field `activeId`");
  EXPECT_TRUE(f.entry("menu-undo").enabled);
  EXPECT_FALSE(f.entry("menu-redo").enabled);
  EXPECT_FALSE(f.state().ready.load());
  EXPECT_EQ(f.sync(Json(nullptr)).error, "invalid args `snapshot` for command `sync_app_menu`: invalid type: null, expected struct MenuSnapshot");
}

TEST(MenuSync, AFailingMenuOperationStopsTheSyncWithoutReady) {
  const Json recent = Json::array({doc("a", "Alpha")});
  for (const char* op : {"enabled", "checked", "items", "remove", "create", "append"}) {
    MenuFixture f;
    ASSERT_TRUE(f.sync(snapshot({"open-map"}, {}, recent, recent, "a")).ok);
    f.state().ready.store(false);
    f.menus().fail_on = op;
    // The recent map and the active id both differ from the first sync, so this one has to set
    // states, remove old entries and create new ones. That way it reaches whichever operation was
    // told to fail.
    auto a = f.sync(snapshot({"open-map"}, {}, Json::array({doc("b", "Beta")}), recent, "b"));
    EXPECT_EQ(a.error, "menu broke") << op;
    EXPECT_FALSE(f.state().ready.load()) << op;
    // The new signature was stored before the lists were touched: the same
    // snapshot again does not rebuild them, but still restores the marks.
    f.menus().fail_on.clear();
    const int created = f.menus().created;
    ASSERT_TRUE(f.sync(snapshot({"open-map"}, {}, Json::array({doc("b", "Beta")}), recent, "b")).ok);
    if (std::string(op) == "enabled" || std::string(op) == "checked") {
      // These two operations already fail while the item states are set, before the signature is
      // stored. The retry therefore sees a change and creates one recent entry and one tab, two in
      // all.
      EXPECT_EQ(f.menus().created, created + 2) << op << ": failed before the signature, so rebuilt now";
    } else {
      EXPECT_EQ(f.menus().created, created) << op;
    }
    // The retry ran to its end, and that is what sets the flag, whether or not the lists were
    // rebuilt.
    EXPECT_TRUE(f.state().ready.load());
  }
}

TEST(MenuSync, APoisonedSignatureLockFailsAfterTheItemStates) {
  MenuFixture f;
  try {
    (void)f.state().list_signature.with([](std::string&) -> int { throw std::runtime_error("boom"); });
  } catch (const std::runtime_error&) {
  }
  auto a = f.sync(snapshot({"undo"}, {"library"}, Json::array({doc("a", "A")})));
  EXPECT_EQ(a.error, shell::kPoisonedLock);
  // The item states are set before the lock is taken, so they hold although the sync fails. The
  // lists depend on the signature behind the lock and stay empty.
  EXPECT_TRUE(f.entry("menu-undo").enabled);
  EXPECT_TRUE(f.entry("menu-library").checked);
  EXPECT_TRUE(list(f, "native-recent").empty());
  // The flag stays down after a partial sync, so Quit still exits directly.
  EXPECT_FALSE(f.state().ready.load());
}

TEST(MenuSync, TheSameSnapshotTwiceKeepsReadyAndChangesNothing) {
  MenuFixture f;
  const Json s = snapshot({"open-map", "undo"}, {"focus"}, Json::array({doc("a", "A")}), Json::array(), "a");
  ASSERT_TRUE(f.sync(s).ok);
  const auto before = list(f, "native-recent");
  const int created = f.menus().created;
  ASSERT_TRUE(f.sync(s).ok);
  EXPECT_EQ(list(f, "native-recent"), before);
  // The second signature equals the stored one, so no entry is created again.
  EXPECT_EQ(f.menus().created, created);
  EXPECT_TRUE(f.state().ready.load());
}

TEST(MenuSync, APageLoadClearsReadyButKeepsTheSignature) {
  MenuFixture f;
  ASSERT_TRUE(f.sync(snapshot({}, {}, Json::array({doc("a", "A")}))).ok);
  app_menu::on_main_page_load(*f.app);
  // The newly loaded page has not reported its state yet. Until it syncs, Quit must not be handed
  // to it.
  EXPECT_FALSE(app_menu::is_ready(*f.app));
  // The signature still describes the entries in the menu, so an equal snapshot from the new page
  // needs no rebuild.
  EXPECT_NE(*f.state().list_signature.with([](std::string& s) { return s; }), "");
  ASSERT_TRUE(f.sync(snapshot({}, {}, Json::array({doc("a", "A")}))).ok);
  EXPECT_TRUE(app_menu::is_ready(*f.app));
}

}  // namespace
