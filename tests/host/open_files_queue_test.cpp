/*
 * Drives the open-file queue through queue_open_files, the list and acknowledge commands and the
 * Opened run event, with a fake app and a log in a temporary state folder. A path that is not
 * blank gets the next number and a log line, and a call with paths sends one wake event, after
 * which the entries can be listed and acknowledged by number. Acknowledging takes an entry off the
 * list, but read_open_file still accepts its path. The queue sits behind a lock that an exception
 * poisons, and the tests also fix what happens then.
 */
#include "open_files/queue.hpp"

#include <gtest/gtest.h>

#include "invoke.hpp"
#include "lib/life_cycle.hpp"
#include "lib/startup.hpp"
#include "temp_home.hpp"

namespace {

namespace fs = std::filesystem;
using open_files::QueuedOpenFile;
using shell::Json;
using testing_support::invoke;
using testing_support::read_file;
using testing_support::ScopedEnv;
using testing_support::TempDir;

class OpenFileQueue : public ::testing::Test {
 protected:
  OpenFileQueue() {
    // The fixture keeps its own share of the state, so tests can reach the lock directly or give
    // the same queue to a second app.
    app_->state().manage(state_);
    (void)app_->create_window(shell::WindowConfig{.label = "main"});
  }

  std::string log() const { return read_file(tmp_ / "state/opalwright/logs/open-queue.log"); }
  std::vector<QueuedOpenFile> listed() {
    auto a = invoke(*app_, "open_files_queue_list");
    EXPECT_TRUE(a.ok) << a.error;
    std::vector<QueuedOpenFile> out;
    for (const auto& e : a.value) {
      EXPECT_EQ(e.size(), 2u) << e.dump();
      out.push_back({e.at("id").get<std::uint64_t>(), e.at("path").get<std::string>()});
    }
    return out;
  }
  std::size_t wakes() const {
    std::size_t n = 0;
    // An event of another name fails the test, so the count stands for wakes alone. A wake carries
    // no paths; they have to be fetched with the list command.
    for (const auto& [name, payload] : app_->events) {
      EXPECT_EQ(name, "opalwright:open-files-wake");
      EXPECT_TRUE(payload.is_null());
      ++n;
    }
    return n;
  }

  // Members are built in the order they are declared, and env_ takes its value from tmp_, so tmp_
  // must stay above it. XDG_STATE_HOME then leads the log into the temporary folder.
  TempDir tmp_;
  ScopedEnv env_{{"XDG_STATE_HOME", (tmp_ / "state").string()}};
  std::unique_ptr<testing_support::FakeApp> app_ = testing_support::app_with_commands();
  std::shared_ptr<open_files::OpenFileQueueState> state_ = std::make_shared<open_files::OpenFileQueueState>();
};

TEST_F(OpenFileQueue, QueuesNumbersLogsAndWakes) {
  // Three entries are blank and get no number; the last of them, E3 80 80, is the ideographic
  // space U+3000. The leading spaces of a real name are kept.
  open_files::queue_open_files(*app_, {"/maps/a.opml", "  leading.md", "", " \t ", "\xE3\x80\x80", "/maps/b.xmind"});
  open_files::queue_open_files(*app_, {"relative/c.mm"});
  const std::vector<QueuedOpenFile> want = {
      {1, "/maps/a.opml"}, {2, "  leading.md"}, {3, "/maps/b.xmind"}, {4, "relative/c.mm"}};
  EXPECT_EQ(listed(), want);
  EXPECT_EQ(log(),
            "enqueue id=1 path=/maps/a.opml\nenqueue id=2 path=  leading.md\nenqueue id=3 path=/maps/b.xmind\n"
            "enqueue id=4 path=relative/c.mm\n");
  EXPECT_EQ(wakes(), 2u);
  // Listing does not change the queue.
  EXPECT_EQ(listed(), want);
}

TEST_F(OpenFileQueue, BlankPathsStillWakeAndAnEmptyListDoesNothing) {
  open_files::queue_open_files(*app_, {});
  EXPECT_EQ(wakes(), 0u);
  // An empty list leaves no trace on disk either, not even the log's folder.
  EXPECT_FALSE(fs::exists(tmp_ / "state"));

  open_files::queue_open_files(*app_, {"   ", ""});
  EXPECT_TRUE(listed().empty());
  EXPECT_EQ(log(), "");
  EXPECT_EQ(wakes(), 1u);

  // Numbers are given only to queued paths.
  open_files::queue_open_files(*app_, {"/x"});
  EXPECT_EQ(listed(), (std::vector<QueuedOpenFile>{{1, "/x"}}));
}

TEST_F(OpenFileQueue, WithoutTheMainWindowPathsAreQueuedAndLoggedButNoWake) {
  testing_support::FakeApp bare;
  // This app shares the fixture's queue but has no window, so listed, which goes through app_,
  // still sees the path.
  bare.state().manage(state_);
  open_files::queue_open_files(bare, {"/early.opml"});
  EXPECT_TRUE(bare.events.empty());
  EXPECT_EQ(listed(), (std::vector<QueuedOpenFile>{{1, "/early.opml"}}));
  EXPECT_EQ(log(), "enqueue id=1 path=/early.opml\n");
}

TEST_F(OpenFileQueue, ALogThatCannotBeWrittenDoesNotStopQueueing) {
  // A plain file where the state folder belongs keeps the log's folders from being made.
  testing_support::write_file(tmp_ / "state", "in the way");
  open_files::queue_open_files(*app_, {"/a"});
  EXPECT_EQ(listed(), (std::vector<QueuedOpenFile>{{1, "/a"}}));
  EXPECT_EQ(wakes(), 1u);
}

TEST_F(OpenFileQueue, OnlyPathsHandedToTheProgramAreRead) {
  const fs::path file = tmp_ / "Trip.opml";
  testing_support::write_file(file, "<opml/>");
  const auto read = [this](const std::string& p) { return invoke(*app_, "read_open_file", {{"path", p}}); };
  const std::string refused = ": it was not opened with Opalwright";

  // The file exists at this point, so the refusal is about the path not having been handed over,
  // not about reading it.
  EXPECT_EQ(read(file.string()).error, "Could not read " + file.string() + refused) << "never queued";
  open_files::queue_open_files(*app_, {file.string()});
  EXPECT_TRUE(read(file.string()).ok) << "waiting in the queue";
  ASSERT_EQ(invoke(*app_, "open_files_queue_ack", {{"ids", Json::array({1})}}).value, 1);
  EXPECT_TRUE(read(file.string()).ok) << "acknowledged, so held before";
  // The path is matched exactly: another spelling of the same file is not what was handed over.
  for (const std::string& other : {(tmp_ / "." / "Trip.opml").string(), file.string() + "/", std::string("/etc/passwd")}) {
    EXPECT_EQ(read(other).error, "Could not read " + other + refused) << other;
  }

  // Throwing while the lock is held poisons it, and the read must then fail even for a path it
  // accepted before.
  try {
    (void)state_->queue.with([](open_files::OpenFileQueue&) -> int { throw std::runtime_error("x"); });
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(read(file.string()).error, shell::kPoisonedLock);
}

TEST_F(OpenFileQueue, AcknowledgingRemovesOnlyTheNamedEntries) {
  struct Case {
    const char* what;
    Json ids;
    std::uint64_t removed;
    std::vector<std::uint64_t> left;
  };
  // The result counts entries removed, not ids given: 3, 3 removes one, and 3, 0, 1, 2, 7 removes
  // three because 0 and 7 match nothing. A new queue for each row makes the numbers start at 1
  // again.
  const std::vector<Case> cases = {
      {"the middle one", Json::array({2}), 1, {1, 3}},
      {"an empty list", Json::array(), 0, {1, 2, 3}},
      {"an id never queued", Json::array({99}), 0, {1, 2, 3}},
      {"one id twice", Json::array({3, 3}), 1, {1, 2}},
      {"all, out of order, with strays", Json::array({3, 0, 1, 2, 7}), 3, {}},
  };
  for (const auto& c : cases) {
    auto state = std::make_shared<open_files::OpenFileQueueState>();
    auto app = testing_support::app_with_commands();
    app->state().manage(state);
    open_files::queue_open_files(*app, {"/one", "/two", "/three"});
    auto a = invoke(*app, "open_files_queue_ack", {{"ids", c.ids}});
    ASSERT_TRUE(a.ok) << c.what << ": " << a.error;
    EXPECT_EQ(a.value, Json(c.removed)) << c.what;
    std::vector<std::uint64_t> left;
    for (const auto& e : invoke(*app, "open_files_queue_list").value) left.push_back(e.at("id"));
    EXPECT_EQ(left, c.left) << c.what;
  }
}

TEST_F(OpenFileQueue, NumbersAreNeverReusedAfterAcknowledgement) {
  open_files::queue_open_files(*app_, {"/a", "/b"});
  ASSERT_EQ(invoke(*app_, "open_files_queue_ack", {{"ids", {1, 2}}}).value, Json(2));
  open_files::queue_open_files(*app_, {"/a"});
  // The same path comes back as 3, so a late acknowledgement of 1 could not remove the new entry.
  EXPECT_EQ(listed(), (std::vector<QueuedOpenFile>{{3, "/a"}}));
}

TEST_F(OpenFileQueue, BadIdsAreRefusedByTheBridge) {
  open_files::queue_open_files(*app_, {"/a"});
  // A plain string, a negative number, a fraction and a string inside a list are refused before
  // the queue is touched. The comparison stops after the prefix, so the rest of the message may
  // change freely.
  for (const Json& ids : {Json("1"), Json::array({-1}), Json::array({1.5}), Json::array({"1"})}) {
    auto a = invoke(*app_, "open_files_queue_ack", {{"ids", ids}});
    EXPECT_EQ(a.error.rfind("invalid args `ids` for command `open_files_queue_ack`: ", 0), 0u) << a.error;
  }
  EXPECT_EQ(listed().size(), 1u);
}

TEST_F(OpenFileQueue, APoisonedLockFailsTheCommandsAndStopsQueueing) {
  open_files::queue_open_files(*app_, {"/a"});
  try {
    (void)state_->queue.with([](open_files::OpenFileQueue& q) {
      // Clearing before the throw leaves the queue changed halfway through an operation, and the
      // commands below must report the lock instead of an empty list.
      q.entries.clear();
      throw std::runtime_error("failed inside");
    });
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(invoke(*app_, "open_files_queue_list").error, shell::kPoisonedLock);
  EXPECT_EQ(invoke(*app_, "open_files_queue_ack", {{"ids", {1}}}).error, shell::kPoisonedLock);
  // An empty acknowledgement needs no lock.
  EXPECT_EQ(invoke(*app_, "open_files_queue_ack", {{"ids", Json::array()}}).value, Json(0));
  // A death test runs the call in a child process, so this one goes on. Unlike the commands, which
  // answer with an error, queueing on a poisoned lock ends the program.
  EXPECT_DEATH(open_files::queue_open_files(*app_, {"/b"}), "open file queue lock poisoned");
}

TEST(OpenFileQueueCommands, AnUnregisteredQueueIsAnErrorNotACrash) {
  // No queue is registered with this app, so the commands must notice the failed lookup before
  // they use its result.
  auto app = testing_support::app_with_commands();
  EXPECT_EQ(invoke(*app, "open_files_queue_list").error, "The open-file queue is not available");
  EXPECT_EQ(invoke(*app, "open_files_queue_ack", {{"ids", {1}}}).error, "The open-file queue is not available");
}

TEST_F(OpenFileQueue, AnOpenedRunEventQueuesItsFileAddresses) {
  // Five addresses give two paths. The foreign ones are dropped before numbering, so the numbers
  // run 1, 2 without a gap.
  shell::RunEvent event{shell::RunEvent::Kind::Opened, "",
                        {"file:///home/u/Plan%20B.opml", "https://example.com/x.opml", "file://server/share/y.md",
                         "file://localhost/tmp/z.mm", "mailto:someone@example.com"}};
  life_cycle::handle_run_event(*app_, event);
  EXPECT_EQ(listed(), (std::vector<QueuedOpenFile>{{1, "/home/u/Plan B.opml"}, {2, "/tmp/z.mm"}}));
  EXPECT_EQ(wakes(), 1u);

  // An event whose addresses are all foreign queues nothing and wakes no one.
  shell::RunEvent foreign{shell::RunEvent::Kind::Opened, "", {"https://example.com/a"}};
  life_cycle::handle_run_event(*app_, foreign);
  EXPECT_EQ(wakes(), 1u);
}

}  // namespace
