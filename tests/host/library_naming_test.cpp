/*
 * Pins down how map titles become file names and how files are found again. The first three tests
 * need no folder: they clean titles, decide whether a file's stem still follows its title, and
 * refuse names that could leave the folder. The fixture tests then work on real files below root_,
 * where the choice of a name depends on what already lies in the folder and on the path a map may
 * keep.
 */
#include <gtest/gtest.h>

#include "library/naming.hpp"
#include "library_fixture.hpp"

namespace {

using namespace library_testing;

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// The expected stems amount to this: a forbidden or control character turns into a space, runs of
// spaces shrink to one, and spaces and dots go from both ends. "  Plan: Q3/Q4?  " thus ends as
// "Plan Q3 Q4", and a title with nothing left gets the fallback name.
TEST(LibraryNaming, SanitizeTitles) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"  Plan: Q3/Q4?  ", "Plan Q3 Q4"},
      {"...Notes...", "Notes"},
      {"a\tb\nc", "a b c"},
      {"", "Untitled map"},
      {"     ", "Untitled map"},
      {"....", "Untitled map"},
      {"?", "Untitled map"},
      {"a\"b*c<d>e\\f|g", "a b c d e f g"},
      {"x\x7f" "y\xc2\x85z", "x y z"},                    // DEL and NEL
      {"a\xe3\x80\x80" "b\xc2\xa0" "c", "a b c"},         // ideographic and no-break spaces
      {". . a . .", "a"},
      {repeat("\xc3\xa9", 100), repeat("\xc3\xa9", 80)},  // 80 characters, 160 bytes
      {repeat("a", 79) + " bcd", repeat("a", 79)},         // the cut leaves a space, stripped again
      {repeat("a", 79) + ".bcd", repeat("a", 79)},
  };
  for (const auto& [title, stem] : cases) EXPECT_EQ(library::sanitize_title(title), stem) << title;
}

TEST(LibraryNaming, TitleTracking) {
  // Each row is stem, title, expected answer. A stem follows its title when it equals the cleaned
  // title, or adds one space and a number from 2 to 4294967295, the largest unsigned 32-bit value,
  // with no sign or leading zero.
  const std::vector<std::tuple<std::string, std::string, bool>> cases = {
      {"Plan", "Plan", true},           {"Plan 2", "Plan", true},   {"Plan 4294967295", "Plan", true},
      {"Plan 1", "Plan", false},        {"Plan 02", "Plan", false}, {"Plan +2", "Plan", false},
      {"Plan2", "Plan", false},         {"Plan 4294967296", "Plan", false}, {"plan", "Plan", false},
      {"Plan Q3", "Plan: Q3", true},    {"Plan ", "Plan", false},   {"Untitled map 3", "  ", true},
      {"Plan 2 2", "Plan", false},
  };
  for (const auto& [stem, title, tracks] : cases) {
    EXPECT_EQ(library::filename_tracks_title(stem, title), tracks) << stem << " / " << title;
  }
}

TEST(LibraryNaming, SafeNames) {
  // The NUL case passes its length of 3, since a string built from the bare literal would stop at
  // "a" and be accepted.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"a.opalwright", true}, {".hidden", true}, {" ", true},        {"", false},
      {".", false},           {"..", false},     {"a/b", false},     {"a\\b", false},
      {std::string("a\0b", 3), false},           {"/abs", false},    {"...", true},
  };
  for (const auto& [name, safe] : cases) EXPECT_EQ(library::safe_file_name(name), safe) << name;
  EXPECT_EQ(*library::file_name("/x/Plan.opalwright"), "Plan.opalwright");
  // These end in a parent step, a byte that is not valid UTF-8, an empty name and a single dot.
  for (const char* bad : {"/x/..", "/x/\xff.opalwright", "/x/", "/x/."}) {
    auto r = library::file_name(bad);
    ASSERT_FALSE(r.ok()) << bad;
    EXPECT_EQ(r.error(), "Invalid file name");
  }
}

class LibraryNames : public LibraryTest {};

TEST_F(LibraryNames, FreeNamesAndTheKeptPath) {
  const fs::path f = root_ / "lib";
  fs::create_directories(f);
  EXPECT_EQ(library::unique_file_name(f, "Plan", std::nullopt), "Plan.opalwright");
  write_file(f / "Plan.opalwright", "x");
  EXPECT_EQ(library::unique_file_name(f, "Plan", std::nullopt), "Plan 2.opalwright");
  // The third argument is the path the map already has, so its own file does not push it on to
  // "Plan 2".
  EXPECT_EQ(library::unique_file_name(f, "Plan", f / "Plan.opalwright"), "Plan.opalwright");
  // keep is compared as a path: another spelling of the name is not it.
  EXPECT_EQ(library::unique_file_name(f, "Plan", f / "plan.opalwright"), "Plan 2.opalwright");
  EXPECT_EQ(library::unique_file_name(f, "Plan", fs::path(f.string() + "//") / "Plan.opalwright"), "Plan.opalwright");
  fs::create_directories(f / "Plan 2.opalwright");  // anything in the way counts
  EXPECT_EQ(library::unique_file_name(f, "Plan", std::nullopt), "Plan 3.opalwright");
}

TEST_F(LibraryNames, AllNumberedNamesTakenGivesANonce) {
  const fs::path f = root_ / "lib";
  fs::create_directories(f);
  write_file(f / "P.opalwright", "");
  // Together with the plain "P" this uses up the numbers 2 to 10000.
  for (int n = 2; n <= 10000; ++n) write_file(f / ("P " + std::to_string(n) + ".opalwright"), "");
  const std::string name = library::unique_file_name(f, "P", std::nullopt);
  ASSERT_EQ(name.rfind("P ", 0), 0u);
  // 2 is the length of "P " and 11 that of ".opalwright", which leaves the part between them.
  const std::string digits = name.substr(2, name.size() - 2 - 11);
  EXPECT_EQ(name.substr(name.size() - 11), ".opalwright");
  EXPECT_FALSE(digits.empty());
  // An unsigned 64-bit value has at most 20 decimal digits.
  EXPECT_LE(digits.size(), 20u);
  EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos) << name;
  EXPECT_FALSE(fs::exists(f / name));
}

TEST_F(LibraryNames, FindByIdPassesOverADamagedFile) {
  const fs::path f = root_ / "lib";
  write_map(f, "a.opalwright", make_map("m1", "A"));
  write_file(f / "b.opalwright", "damaged");
  auto found = library::find_file_for_id(f, "m1");
  ASSERT_TRUE(found.ok());
  // The first star opens the result, the second the optional path inside it.
  EXPECT_EQ(**found, f / "a.opalwright");
  // An id that is not found is a success without a value, not an error.
  auto missing = library::find_file_for_id(f, "m2");
  ASSERT_TRUE(missing.ok()) << missing.error();
  EXPECT_FALSE(missing->has_value());
}

}  // namespace
