/*
 * Pins how a group of maps and a separate set of lists become one JSON store text, and how such
 * text is judged when it is read back. compose_store mends lists that disagree with the maps, and
 * its output is also compared character by character. The save check accepts or gives an error
 * text, while the pointer and older-store checks answer yes or no and take unparsable text as no.
 */
#include "library/store.hpp"

#include <gtest/gtest.h>

#include "library_fixture.hpp"

namespace {

using library::Json;
using library_testing::make_map;

Json composed(const std::map<std::string, Json>& maps, const library::IndexLists& index) {
  return Json::parse(library::compose_store(maps, index));
}

TEST(LibraryStore, ComposeChoosesTrashTabsAndActiveMap) {
  const Json a = make_map("a", "A"), b = make_map("b", "B"), c = make_map("c", "C");
  // The row that uses this copy does not list b in its trash, so the map's own trashedAt is what
  // puts it there.
  Json b_trashed = b;
  b_trashed["trashedAt"] = 5;
  struct Case {
    const char* what;
    std::map<std::string, Json> maps;
    library::IndexLists index;
    std::string active;
    std::vector<std::string> tabs, favorites, trash;
  };
  // Index values are the active id, tabs, favorites and trash. In the second row the trash a, a, b
  // covers both maps, so both entries for a go and b stays. In the fifth row a is active and
  // trashed: it leaves the tabs a, c, b and the favorites a, b, and the first tab left, c, becomes
  // active.
  const std::vector<Case> cases = {
      {"trash of every map frees the first", {{"a", a}, {"b", b}}, {"", {}, {}, {"a", "b"}}, "a", {"a"}, {}, {"b"}},
      {"repeated ids cannot trash every map", {{"a", a}, {"b", b}}, {"", {}, {}, {"a", "a", "b"}}, "a", {"a"}, {},
       {"b"}},
      {"repeats stay while a map is free", {{"a", a}, {"b", b}, {"c", c}}, {"c", {"c"}, {}, {"a", "a"}}, "c", {"c"},
       {}, {"a", "a"}},
      {"gone ids drop, trashedAt joins", {{"a", a}, {"b", b_trashed}}, {"", {}, {}, {"zz"}}, "a", {"a"}, {}, {"b"}},
      {"trashed active falls to first tab", {{"a", a}, {"b", b}, {"c", c}}, {"a", {"a", "c", "b"}, {"a", "b"}, {"a"}},
       "c", {"c", "b"}, {"b"}, {"a"}},
      {"trashed active without tabs: first live map", {{"a", a}, {"b", b}}, {"a", {}, {}, {"a"}}, "b", {"b"}, {},
       {"a"}},
      {"active missing from tabs is left to the page", {{"a", a}, {"b", b}}, {"b", {"a"}, {}, {}}, "b", {"a"}, {}, {}},
      {"no maps", {}, {"x", {"x"}, {"x"}, {"x"}}, "", {}, {}, {}},
  };
  for (const auto& c : cases) {
    const Json s = composed(c.maps, c.index);
    EXPECT_EQ(s["activeMapId"], c.active) << c.what;
    EXPECT_EQ(s["openTabs"], Json(c.tabs)) << c.what;
    EXPECT_EQ(s["favorites"], Json(c.favorites)) << c.what;
    EXPECT_EQ(s["trash"], Json(c.trash)) << c.what;
    EXPECT_EQ(s["maps"].size(), c.maps.size()) << c.what;
    EXPECT_EQ(s["version"], 1) << c.what;
  }
}

TEST(LibraryStore, ComposedTextIsCompactAndSorted) {
  // Keys arrive out of order in the map and in its node and must come out sorted. The zoom must
  // stay 1.0 and not shrink to 1, since the whole text is compared.
  Json m = Json::parse(R"({"rootId":"r","id":"m1","nodes":{"r":{"text":"x","id":"r"}},"zoom":1.0})");
  const std::string text = library::compose_store({{"m1", m}}, {"m1", {"m1"}, {}, {}});
  EXPECT_EQ(text,
            R"({"activeMapId":"m1","favorites":[],"maps":{"m1":{"id":"m1","nodes":{"r":{"id":"r","text":"x"}},)"
            R"("rootId":"r","zoom":1.0}},"openTabs":["m1"],"trash":[],"version":1})");
  EXPECT_EQ(library::empty_library_store(),
            R"({"activeMapId":"","favorites":[],"maps":{},"openTabs":[],"trash":[],"version":1})");
}

TEST(LibraryStore, SaveChecks) {
  struct Case {
    std::string text;
    std::string error;  // "" when accepted
  };
  // A storageRole of local-pointer is refused even with a map present, but libraryMode is refused
  // when maps is empty and accepted in the last row, which has one. The root must be a string
  // naming a node: the number 7 fails although a node "7" exists. Of the two bad maps b and a, a
  // is reported, whatever their order in the text.
  const std::vector<Case> cases = {
      {"not json", "Invalid library data"},
      {R"({"maps":[]})", "Invalid library data"},
      {R"({"version":1})", "Invalid library data"},
      {R"([1,2])", "Invalid library data"},
      {R"({"storageRole":"local-pointer","maps":{"a":{}}})", "Refusing to save local storage pointer as library data"},
      {R"({"libraryMode":true,"maps":{}})", "Refusing to save local storage pointer as library data"},
      {R"({"maps":{"m1":{"rootId":"r","nodes":{}}}})", "Map m1 is missing its root"},
      {R"({"maps":{"m1":{"rootId":"r"}}})", "Map m1 is missing its nodes"},
      {R"({"maps":{"m1":{"rootId":7,"nodes":{"7":{}}}}})", "Map m1 is missing its root"},
      {R"({"maps":{"m1":{"rootId":"r","nodes":[]}}})", "Map m1 is missing its nodes"},
      {R"({"maps":{"b":{"rootId":"r"},"a":{"rootId":"q","nodes":{}}}})", "Map a is missing its root"},
      {R"({"maps":{}})", ""},
      {R"({"libraryMode":true,"maps":{"m1":{"rootId":"r","nodes":{"r":{}}}}})", ""},
  };
  for (const auto& c : cases) {
    auto r = library::parse_store_for_save(c.text);
    if (c.error.empty()) {
      EXPECT_TRUE(r.ok()) << c.text << ": " << (r.ok() ? "" : r.error());
    } else {
      ASSERT_FALSE(r.ok()) << c.text;
      EXPECT_EQ(r.error(), c.error) << c.text;
    }
  }
}

TEST(LibraryStore, PointersAndOlderStores) {
  // libraryMode counts when it is the boolean true and there are no maps, whether maps is empty or
  // absent. The string "yes" does not count.
  const std::vector<std::pair<std::string, bool>> pointers = {
      {R"({"libraryMode":true,"maps":{}})", true},
      {R"({"libraryMode":true})", true},
      {R"({"storageRole":"local-pointer","maps":{"a":{}}})", true},
      {R"({"libraryMode":"yes"})", false},
      {R"({"libraryMode":true,"maps":{"a":{}}})", false},
      {R"({"storageRole":"other"})", false},
      {"{", false},
      {"[]", false},
  };
  for (const auto& [text, pointer] : pointers) EXPECT_EQ(library::store_json_is_pointer(text), pointer) << text;

  // White space around the text does no harm, but maps must be an object with an entry in it: an
  // array holding 1 does not pass.
  const std::vector<std::pair<std::optional<std::string>, bool>> legacy = {
      {std::nullopt, false},
      {"   \n\t ", false},
      {"not json", false},
      {R"({"storageRole":"local-pointer","maps":{"a":{}}})", false},
      {R"({"maps":{}})", false},
      {R"({"maps":[1]})", false},
      {R"(  {"maps":{"m1":{"rootId":"r","nodes":{"r":{}}}}}  )", true},
  };
  for (const auto& [text, has] : legacy) EXPECT_EQ(library::legacy_payload_has_maps(text), has) << text.value_or("<none>");
}

TEST(LibraryStore, StringArrayKeepsStringsInOrder) {
  // The number and the null are skipped and the second b is kept. A value that is a plain string,
  // or is absent, gives an empty list.
  const Json v = Json::parse(R"({"openTabs":["b",1,"a",null,"b"],"trash":"x"})");
  EXPECT_EQ(library::string_array(v, "openTabs"), (std::vector<std::string>{"b", "a", "b"}));
  EXPECT_TRUE(library::string_array(v, "trash").empty());
  EXPECT_TRUE(library::string_array(v, "favorites").empty());
}

}  // namespace
