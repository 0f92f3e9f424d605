// A cancel while a server does not answer at all: a server of the test's own frozen with SIGSTOP in the
// middle of an import, and a listener that takes the connection and never speaks during the connect. The
// wait ends within 2 s of the press, and once the server runs again the table holds nothing of the import.
// A press during the commit, which cannot be undone once sent, is not taken. Without a press, the URL's own
// connect_timeout ends the connect, in place of the caller's limit.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/Progress.h"
#include "common/Rows.h"
#include "db/TextToDatabase.h"
#include "db/access/open_database.h"
#include "tests/support/NumberRows.h"
#include "tests/support/PressingProgress.h"
#include "tests/support/RecordingMessages.h"
#include "tests/support/SilentListener.h"
#include "tests/support/ThrowawayServer.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPressLimit = std::chrono::milliseconds(2000);
// How long the waits run before the press: long enough that the client is surely stuck in one.
constexpr auto kWaitBeforePress = std::chrono::milliseconds(300);

// Freezes the server once `at` rows are in and arms the press.
class FreezingOutcomes : public RowOutcomes {
 public:
  FreezingOutcomes(ThrowawayServer& server, PressingProgress& progress, size_t at)
      : server_(server), progress_(progress), at_(at) {}
  void row_inserted(size_t i) override {
    if (i + 1 == at_) {
      server_.freeze();
      progress_.armed = Clock::now();
    }
  }
  void row_failed(size_t i, const std::string& message) override { ADD_FAILURE() << "row " << i << ": " << message; }

 private:
  ThrowawayServer& server_;
  PressingProgress& progress_;
  size_t at_;
};

struct FrozenCase {
  const char* name;
  ThrowawayServer::Kind kind;
  DatabaseKind db_kind;
  const char* create;
  const char* insert;
};

const FrozenCase kFrozenCases[] = {
    {"PostgreSQL", ThrowawayServer::Kind::kPostgres, DatabaseKind::kPostgres, "CREATE TABLE t (v INTEGER)",
     "INSERT INTO t (v) VALUES ($1)"},
    {"MariaDB", ThrowawayServer::Kind::kMariaDb, DatabaseKind::kMysql, "CREATE TABLE t (v INTEGER)",
     "INSERT INTO t (v) VALUES (?)"},
};

class CancelFrozenServer : public testing::TestWithParam<FrozenCase> {};

TEST_P(CancelFrozenServer, EndsWithinTwoSecondsAndLeavesNothing) {
  const FrozenCase& c = GetParam();
  ThrowawayServer server(c.kind);
  open_database(c.db_kind, server.connection_text())->execute(c.create);

  PressingProgress progress(kWaitBeforePress);
  FreezingOutcomes outcomes(server, progress, 1500);
  std::unique_ptr<Connection> connection = open_database(c.db_kind, server.connection_text(), progress);
  connection->begin();
  EXPECT_THROW(connection->insert_rows(c.insert, 1, NumberRows(100000), outcomes), OperationCancelled);
  // What the import does after a cancel.
  connection->rollback();
  connection->close();
  const auto latency = Clock::now() - progress.pressed;
  EXPECT_LT(latency, kPressLimit) << std::chrono::duration_cast<std::chrono::milliseconds>(latency).count() << " ms";
  ASSERT_TRUE(progress.armed) << "the server was never frozen";

  server.thaw();
  // The import's session ends on the server once it runs again; only then is its transaction surely gone.
  EXPECT_EQ(server.wait_for_other_sessions_to_end(), 0);
  EXPECT_EQ(open_database(c.db_kind, server.connection_text())->query("SELECT count(*) FROM t").at(0).at(0), "0");
}

// Once COMMIT is sent the import holds the cancel: the server is frozen in the phase after the rows, so the
// COMMIT goes to a server that answers nothing; a press during that wait is not taken, the commit ends once
// the server runs again, and the summary is the normal one.
class PressingDuringCommit : public Progress {
 public:
  explicit PressingDuringCommit(ThrowawayServer& server) : server_(server) {}
  void begin_phase(std::string_view, ProgressUnit unit, uint64_t) override {
    if (unit == ProgressUnit::kRows) {
      rows_phase_seen_ = true;
    } else if (rows_phase_seen_ && !frozen_at) {
      server_.freeze();
      frozen_at = Clock::now();
    }
  }
  void advance(uint64_t, uint64_t) override { throw_if_cancelled(); }
  // Every wait after the freeze presses Cancel; the server runs again kWaitBeforePress later.
  void wait_slice() override {
    if (frozen_at) {
      cancelled_ = true;
      if (cancel_held()) ++held_slices;
      if (!thawed && Clock::now() - *frozen_at >= kWaitBeforePress) {
        server_.thaw();
        thawed = true;
      }
    }
    throw_if_cancelled();
  }
  bool cancelled() const override { return cancelled_; }

  std::optional<Clock::time_point> frozen_at;
  bool thawed = false;
  int held_slices = 0;

 private:
  ThrowawayServer& server_;
  bool rows_phase_seen_ = false;
  bool cancelled_ = false;
};

TEST_P(CancelFrozenServer, APressDuringTheCommitIsNotTakenAndTheRowsAreCommitted) {
  const FrozenCase& c = GetParam();
  ThrowawayServer server(c.kind);
  open_database(c.db_kind, server.connection_text())->execute(c.create);

  PressingDuringCommit progress(server);
  RecordingMessages messages;
  const Rows rows = Rows::from_cells({{"1"}, {"2"}, {"3"}});
  TextToDatabase importer(server.connection_text(), messages, progress);
  EXPECT_TRUE(importer.insert_data("t", {{"v", 0}}, &rows, true));
  ASSERT_TRUE(progress.frozen_at) << "no phase followed the rows";
  EXPECT_TRUE(progress.thawed) << "the commit never waited on the frozen server";
  EXPECT_GE(progress.held_slices, 2);
  EXPECT_TRUE(progress.cancelled());
  ASSERT_EQ(messages.boxes.size(), 1u);
  EXPECT_EQ(messages.boxes[0].title, "Resultado da Importação");
  EXPECT_EQ(messages.boxes[0].text, "Importação concluída para " + std::string(display_name(c.db_kind)) +
                                        "!\n\nLinhas importadas com sucesso: 3");
  EXPECT_EQ(open_database(c.db_kind, server.connection_text())->query("SELECT count(*) FROM t").at(0).at(0), "3");
}

INSTANTIATE_TEST_SUITE_P(Servers, CancelFrozenServer, testing::ValuesIn(kFrozenCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct SilentCase {
  const char* name;
  DatabaseKind db_kind;
  const char* url_head;
};

const SilentCase kSilentCases[] = {
    {"PostgreSQL", DatabaseKind::kPostgres, "postgresql://u@127.0.0.1:"},
    {"MySQL", DatabaseKind::kMysql, "mysql://u@127.0.0.1:"},
};

class CancelSilentConnect : public testing::TestWithParam<SilentCase> {};

TEST_P(CancelSilentConnect, EndsWithinTwoSecondsOfThePress) {
  const SilentCase& c = GetParam();
  SilentListener listener;
  PressingProgress progress(kWaitBeforePress);
  progress.press_after_slices = 10;
  progress.armed = Clock::now();
  EXPECT_THROW(open_database(c.db_kind, c.url_head + listener.port() + "/db", progress), OperationCancelled);
  EXPECT_LT(Clock::now() - progress.pressed, kPressLimit);
  // The connect waited in slices, each told to the progress.
  EXPECT_GE(progress.slices, 10);
}

// Without a press the connection's own connect_timeout still ends the wait.
TEST_P(CancelSilentConnect, ConnectTimeoutEndsTheWaitWithoutAPress) {
  const SilentCase& c = GetParam();
  SilentListener listener;
  PressingProgress progress(kWaitBeforePress);  // never armed
  const auto start = Clock::now();
  EXPECT_THROW(open_database(c.db_kind, c.url_head + listener.port() + "/db?connect_timeout=2", progress),
               DatabaseError);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(6));
  EXPECT_FALSE(progress.cancelled());
}

// The connection's own connect_timeout wins over the caller's limit, both ways.
TEST_P(CancelSilentConnect, ConnectTimeoutWinsOverTheLimit) {
  const SilentCase& c = GetParam();
  SilentListener listener;
  const auto start = Clock::now();
  try {
    open_database(c.db_kind, c.url_head + listener.port() + "/db?connect_timeout=3", Progress::none(),
                  std::chrono::seconds(1));
    FAIL() << "the connect to a silent server succeeded";
  } catch (const ServerSilent& e) {
    EXPECT_EQ(e.limit(), std::chrono::seconds(3));
    EXPECT_TRUE(std::string(e.what()).ends_with(" não respondeu em 3 s")) << e.what();
  }
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(2950));
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
}

// connect_timeout=0 is no limit: only the press ends the wait, long after the caller's limit.
TEST_P(CancelSilentConnect, ConnectTimeoutZeroIsNoLimit) {
  const SilentCase& c = GetParam();
  SilentListener listener;
  PressingProgress progress(std::chrono::seconds(3));
  progress.armed = Clock::now();
  EXPECT_THROW(open_database(c.db_kind, c.url_head + listener.port() + "/db?connect_timeout=0", progress,
                             std::chrono::seconds(1)),
               OperationCancelled);
  EXPECT_GE(progress.pressed - *progress.armed, std::chrono::seconds(3));
}

INSTANTIATE_TEST_SUITE_P(Clients, CancelSilentConnect, testing::ValuesIn(kSilentCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
