/*
 * Feeds page titles to `selftest_status` and checks what it prints and which exit code it asks
 * for. A gate lets one verdict through: the title is printed, followed by any detail, and the code
 * goes to a callback, which here records it instead of ending the process. The last case only
 * searches the text of the reporter script.
 */
#include "diagnostics/selftest_gate.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace {

struct Run {
  std::string err;
  std::vector<int> exits;
};

TEST(SelftestGate, VerdictsPrintAndExit) {
  struct Case {
    std::string title;
    std::optional<std::string> detail;
    std::string err;
    std::vector<int> exits;
  };
  // A pass is recognised ahead of a failure: the title holding both exits with 0. An empty detail
  // prints no extra line, just like an absent one. Titles with no verdict, among them SELFTEST
  // PASS without its colon, print nothing yet still return ok.
  const std::vector<Case> cases = {
      {"SELFTEST PASS: 270 checks", "SELFTEST PASS: 270 checks", "SELFTEST PASS: 270 checks\nSELFTEST PASS: 270 checks\n", {0}},
      {"SELFTEST FAIL", "SELFTEST FAIL\ntab cursor is the arrow\nno runtime error",
       "SELFTEST FAIL\nSELFTEST FAIL\ntab cursor is the arrow\nno runtime error\n", {1}},
      {"SELFTEST FAIL", "", "SELFTEST FAIL\n", {1}},
      {"SELFTEST FAIL", std::nullopt, "SELFTEST FAIL\n", {1}},
      {"SELFTEST PASS: 3 checks / SELFTEST FAIL", std::nullopt, "SELFTEST PASS: 3 checks / SELFTEST FAIL\n", {0}},
      {"Opalwright — Classic & Organic v0.3.0", "x", "", {}},
      {"SELFTEST PASS", "no colon", "", {}},
  };
  for (const auto& c : cases) {
    // A gate accepts one verdict, so each row needs its own.
    diagnostics::SelftestGate gate;
    std::ostringstream err;
    std::vector<int> exits;
    auto status = diagnostics::selftest_status(gate, c.title, c.detail, err, [&](int code) { exits.push_back(code); });
    EXPECT_TRUE(status.ok());
    EXPECT_EQ(err.str(), c.err) << c.title;
    EXPECT_EQ(exits, c.exits) << c.title;
  }
}

TEST(SelftestGate, OnlyTheFirstVerdictCounts) {
  diagnostics::SelftestGate gate;
  std::ostringstream err;
  std::vector<int> exits;
  auto record = [&](int code) { exits.push_back(code); };
  // An ordinary title does not use up the gate, so the failure after it still counts.
  ASSERT_TRUE(diagnostics::selftest_status(gate, "interim", std::nullopt, err, record).ok());
  ASSERT_TRUE(diagnostics::selftest_status(gate, "SELFTEST FAIL", std::nullopt, err, record).ok());
  ASSERT_TRUE(diagnostics::selftest_status(gate, "SELFTEST PASS: 1 checks", std::nullopt, err, record).ok());
  EXPECT_EQ(exits, std::vector<int>{1});
  EXPECT_EQ(err.str(), "SELFTEST FAIL\n");
}

TEST(SelftestGate, PoisonedGateAnswersWithTheLockText) {
  diagnostics::SelftestGate gate;
  std::ostringstream err;
  // The exception reaches the caller and leaves the gate poisoned, so the next call gets an error
  // status even though its own callback is harmless.
  EXPECT_THROW(diagnostics::selftest_status(gate, "SELFTEST FAIL", std::nullopt, err,
                                            [](int) { throw std::runtime_error("exit failed"); }),
               std::runtime_error);
  auto status = diagnostics::selftest_status(gate, "SELFTEST PASS: 1 checks", std::nullopt, err, [](int) {});
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "poisoned lock: another task failed inside");
}

TEST(SelftestGate, ReporterPollsTheTitleAndCallsTheGate) {
  const std::string& script = diagnostics::selftest_reporter_script();
  EXPECT_NE(script.find("selftest_status"), std::string::npos);
  EXPECT_NE(script.find("setTimeout(poll, 400)"), std::string::npos);
  EXPECT_NE(script.find("setTimeout(poll, 300)"), std::string::npos);
  // The reporter never fakes computed styles.
  EXPECT_EQ(script.find("getComputedStyle"), std::string::npos);
}

}  // namespace
