// The pipelined MariaDB import on the test server and on servers of the tests' own: every row reported once
// and in order with its own outcome while many are in flight, the table holding exactly the rows reported
// as inserted; every row failing with the longest message a server sends, on narrow and on wide rows; a
// deadlock and a lock wait timeout that ends the transaction in the middle of the pipeline; a cancel while the
// client writes to a frozen server. Those on wide rows, failing rows and the ends of a transaction run in clear
// and over TLS, where answers read ahead also wait in the TLS layer.
#include <mysql.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/Rows.h"
#include "db/access/MysqlConnection.h"
#include "db/access/mysql_pipeline.h"
#include "db/access/open_database.h"
#include "db/row_import.h"
#include "tests/db/InFlightRows.h"
#include "tests/db/MariaDbDatabase.h"
#include "tests/db/WatchedConnection.h"
#include "tests/support/PressingProgress.h"
#include "tests/support/RecordingMessages.h"
#include "tests/support/ThrowawayServer.h"

namespace {

using Cells = InFlightRows::Cells;
using Clock = std::chrono::steady_clock;

// A connection to a database of the test's own, inside an open transaction as an import has it; `query`
// holds the connection text's options.
struct Session {
  explicit Session(const std::string& query = "")
      : connection(DatabaseUrl::parse("mysql://" + database.tail() + query)) {}
  MariaDbDatabase database;
  MysqlConnection connection;

  void import(const std::string& sql, size_t parameters, InFlightRows& rows, const MysqlPipelineDepth& limits = {}) {
    insert_rows_pipelined(connection, connection.handle(), sql, parameters, rows, rows, limits);
  }
  std::vector<size_t> ids(const std::string& table = "t") {
    std::vector<size_t> out;
    for (const TextRow& row : connection.query("SELECT id FROM " + table + " ORDER BY id"))
      out.push_back(std::stoul(*row.at(0)));
    return out;
  }
};

constexpr const char* kTable = "CREATE TABLE t (n INTEGER, code VARCHAR(5) NOT NULL, id INTEGER PRIMARY KEY)";
constexpr const char* kInsert = "INSERT INTO t (n, code, id) VALUES (?, ?, ?)";

// Row i is good unless `bad(i)`; a bad row fails in one of four ways: no integer, a null where none may be,
// a text too long, and the id of row 0 again.
std::vector<Cells> typed_rows(size_t count, const std::function<bool(size_t)>& bad) {
  std::vector<Cells> rows;
  for (size_t i = 0; i < count; ++i) {
    Cells row{std::to_string(i * 7), "c" + std::to_string(i % 1000), std::to_string(i)};
    if (bad(i)) {
      switch (i % 4) {
        case 0:
          row[0] = "abc";
          break;
        case 1:
          row[1] = std::nullopt;
          break;
        case 2:
          row[1] = "longo demais";
          break;
        case 3:
          row[2] = "0";
          break;
      }
    }
    rows.push_back(row);
  }
  return rows;
}

TEST(MariaDBPipeline, KeepsEveryGoodRowWhateverFailsAroundIt) {
  const MysqlPipelineDepth defaults;
  struct Case {
    const char* name;
    size_t rows;
    MysqlPipelineDepth limits;
    std::function<bool(size_t)> bad;
    std::set<size_t> unbuildable;
    size_t most_in_flight;  // what the limits allow these rows; 0: what the socket allows
  } cases[] = {
      {"no failure, default limits", 3000, defaults, [](size_t) { return false; }, {}, 0},
      {"first and last rows", 40, {7, defaults.bytes_in_flight}, [](size_t i) { return i == 1 || i == 39; }, {}, 7},
      {"runs of failures across windows",
       60,
       {5, defaults.bytes_in_flight},
       [](size_t i) { return (i >= 3 && i <= 9) || i == 14 || i == 15; },
       {},
       5},
      {"every row", 30, {4, defaults.bytes_in_flight}, [](size_t i) { return i > 0; }, {}, 4},
      {"every other row, one in flight", 11, {1, defaults.bytes_in_flight}, [](size_t i) { return i % 2 == 1; }, {}, 1},
      {"rows without values among failed rows",
       50,
       {6, defaults.bytes_in_flight},
       [](size_t i) { return i % 9 == 5; },
       {2, 4, 6, 7, 49},
       6},
      {"a byte limit under one row: one at a time", 20, {100, 1}, [](size_t i) { return i == 10; }, {}, 1},
      {"38 interleaved, default limits", 3000, defaults, [](size_t i) { return i % 80 == 13; }, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session s;
    s.connection.execute(kTable);
    s.connection.begin();
    InFlightRows rows(typed_rows(c.rows, c.bad), c.unbuildable);
    s.import(kInsert, 3, rows, c.limits);
    s.connection.commit();
    ASSERT_EQ(rows.by_row.size(), c.rows);
    for (size_t i = 0; i < c.rows; ++i)
      EXPECT_EQ(rows.by_row[i].has_value(), c.bad(i) || c.unbuildable.count(i) > 0) << "row " << i;
    EXPECT_EQ(s.ids(), rows.inserted());
    EXPECT_EQ(rows.most_in_flight, c.most_in_flight ? c.most_in_flight : mysql_rows_in_flight(s.connection.handle()));
  }
}

TEST(MariaDBPipeline, ReportsEachRowsOwnOutcomeWithTheServersMessage) {
  Session s;
  s.connection.execute(kTable);
  s.connection.execute("INSERT INTO t VALUES (1, 'a', 0)");
  s.connection.begin();
  InFlightRows rows({{"abc", "b", "1"},
                     {"2", std::nullopt, "2"},
                     {"3", "longo demais", "3"},
                     {"4", "d", "0"},
                     {"5", "e", "5"},
                     {"6", "f", "0"}});
  // INSERT IGNORE turns every failure into a warning: the duplicate key then changes no row.
  s.import("INSERT INTO t (n, code, id) VALUES (?, ?, ?)", 3, rows);
  InFlightRows ignored({{"7", "g", "0"}, {"8", "h", "8"}});
  s.import("INSERT IGNORE INTO t (n, code, id) VALUES (?, ?, ?)", 3, ignored);
  s.connection.commit();
  const std::vector<std::optional<std::string>> expected{
      "Incorrect integer value: 'abc' for column `" + s.database.name() + "`.`t`.`n` at row 1",
      "Column 'code' cannot be null",
      "Data too long for column 'code' at row 1",
      "Duplicate entry '0' for key 'PRIMARY'",
      std::nullopt,
      "Duplicate entry '0' for key 'PRIMARY'"};
  EXPECT_EQ(rows.by_row, expected);
  EXPECT_EQ(ignored.by_row, (std::vector<std::optional<std::string>>{kRowNotStored, std::nullopt}));
  EXPECT_EQ(s.ids(), (std::vector<size_t>{0, 5, 8}));
}

// Every row gives 200 three-byte characters to an integer column whose name has 64 of them, in a table of a
// 64-character name: the server's message quotes the start of the value and names the column, about 450
// bytes, close to the 512 a server's message has at most, so the answers in flight are about as large as they
// get. With no bound on what is in flight, the 25,000 rows of 2 KB outgrow the sockets' buffers both ways
// (about 50 MB of executes against 11 MB of answers): the client then waits to write while the server waits to
// write answers nobody reads, until the server's net_write_timeout ends the session. Wide rows (100 columns of
// 1 KB) keep the client's writes waiting for the server to read while those answers come back. Narrow rows (the
// value alone) are bounded by the answers alone: as many rows as the socket's receive buffer holds answers of
// the largest size are in flight.
// In clear, or over TLS (which REQUIRED makes sure of); the servers of the tests' own take the test
// servers' certificate.
struct Channel {
  const char* name;
  const char* ssl_mode;
};

void PrintTo(const Channel& channel, std::ostream* out) { *out << channel.name; }

class MariaDBPipelineOver : public ::testing::TestWithParam<Channel> {
 protected:
  // `text` with the channel's ssl-mode among its options.
  static std::string over(const std::string& text) {
    return text + (text.find('?') == std::string::npos ? "?" : "&") + "ssl-mode=" + GetParam().ssl_mode;
  }
  static std::string server_options(const std::string& options = "") {
    if (std::string(GetParam().ssl_mode) == "DISABLED") return options;
    const std::string tls = required_env("MMB_TEST_SERVERS_DIR") + "/mariadb/tls/";
    return options + " --ssl-cert=" + tls + "server.pem --ssl-key=" + tls + "server.key";
  }
  // Fails the test unless the connection is as the channel says.
  static void expect_channel(const Connection& connection) {
    EXPECT_EQ(connection.security().channel, std::string(GetParam().ssl_mode) == "DISABLED"
                                                 ? ConnectionSecurity::Channel::kClear
                                                 : ConnectionSecurity::Channel::kEncrypted);
  }
};

TEST_P(MariaDBPipelineOver, EveryRowFailingWithLongMessagesOnLongAndWideRows) {
  std::string name, value;
  for (int i = 0; i < 64; ++i) name += "\xE2\x82\xAC";  // €
  for (int i = 0; i < 200; ++i) value += "\xE2\x82\xAC";
  struct Case {
    const char* name;
    size_t columns, rows, width;
    bool at_the_answers_bound;
  } cases[] = {
      {"25,000 rows of 2 KB", 2, 25000, 2000, false}, {"wide", 100, 300, 1024, false}, {"narrow", 1, 10000, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session s(over(""));
    expect_channel(s.connection);
    const std::string table(64, 't');
    std::string create = "CREATE TABLE " + table + " (`" + name + "` INTEGER",
                insert = "INSERT INTO " + table + " VALUES (?";
    for (size_t n = 1; n < c.columns; ++n) {
      create += ", c" + std::to_string(n) + " TEXT";
      insert += ", ?";
    }
    s.connection.execute(create + ")");
    std::vector<Cells> cells;
    for (size_t i = 0; i < c.rows; ++i) {
      Cells row{value};
      for (size_t n = 1; n < c.columns; ++n) row.push_back(std::string(c.width, static_cast<char>('a' + n % 26)));
      cells.push_back(row);
    }
    s.connection.begin();
    InFlightRows rows(std::move(cells));
    s.import(insert + ")", c.columns, rows);
    s.connection.commit();
    ASSERT_EQ(rows.by_row.size(), c.rows);
    ASSERT_TRUE(rows.by_row[0]);
    const std::string message = *rows.by_row[0];
    EXPECT_EQ(message.rfind("Incorrect integer value: '" + value.substr(0, 30), 0), 0u) << message;
    EXPECT_GE(message.size(), 440u);
    for (size_t i = 1; i < c.rows; ++i) ASSERT_EQ(rows.by_row[i], message) << "row " << i;
    EXPECT_GT(rows.most_in_flight, 1u);
    if (c.at_the_answers_bound) {
      EXPECT_EQ(rows.most_in_flight, mysql_rows_in_flight(s.connection.handle()));
    }
    EXPECT_EQ(s.connection.query("SELECT COUNT(*) FROM " + table).at(0).at(0), "0");
  }
}

TEST_P(MariaDBPipelineOver, StoresWideRowsWhole) {
  Session s(over(""));
  expect_channel(s.connection);
  std::string create = "CREATE TABLE t (id INTEGER PRIMARY KEY", insert = "INSERT INTO t VALUES (?", whole = "1";
  for (int k = 1; k < 100; ++k) {
    const std::string column = "c" + std::to_string(k);
    create += ", " + column + " TEXT";
    insert += ", ?";
    whole += " AND " + column + " = REPEAT(CHAR(97 + (id + " + std::to_string(k) + ") % 26), 1024)";
  }
  s.connection.execute(create + ")");
  std::vector<Cells> cells;
  for (size_t i = 0; i < 300; ++i) {
    Cells row{std::to_string(i)};
    for (size_t k = 1; k < 100; ++k) row.push_back(std::string(1024, static_cast<char>('a' + (i + k) % 26)));
    cells.push_back(row);
  }
  s.connection.begin();
  InFlightRows rows(cells);
  s.import(insert + ")", 100, rows);
  s.connection.commit();
  EXPECT_EQ(rows.inserted().size(), 300u);
  EXPECT_GT(rows.most_in_flight, 1u);
  EXPECT_EQ(s.connection.query("SELECT COUNT(*) FROM t WHERE " + whole).at(0).at(0), "300");
}

// A second session of the test's own, through the client library's blocking calls.
class OtherSession {
 public:
  explicit OtherSession(const MariaDbDatabase& database) : conn_(mysql_init(nullptr)) {
    const ServerAddress s = mariadb_server();
    if (!mysql_real_connect(conn_, s.host.c_str(), s.user.c_str(), s.password.c_str(), database.name().c_str(),
                            static_cast<unsigned>(std::stoul(s.port)), nullptr, 0))
      throw std::runtime_error(mysql_error(conn_));
  }
  ~OtherSession() { mysql_close(conn_); }
  OtherSession(const OtherSession&) = delete;
  OtherSession& operator=(const OtherSession&) = delete;

  void run(const std::string& sql) {
    if (mysql_real_query(conn_, sql.data(), sql.size()) != 0) throw std::runtime_error(mysql_error(conn_));
  }
  // Sends `sql` and returns at once; finish() reads its answer.
  void send(const std::string& sql) {
    if (mysql_send_query(conn_, sql.data(), sql.size()) != 0) throw std::runtime_error(mysql_error(conn_));
  }
  void finish() {
    if (mysql_read_query_result(conn_) != 0) throw std::runtime_error(mysql_error(conn_));
  }

 private:
  MYSQL* conn_;
};

// Waits, for at most 2 s, until the server has run a row of the transaction of the session `connection_id`, so
// that the key of its first row is held before another session asks for it: a loaded server can run the other
// session's statement first, and the import's first row then waits for that key itself until the lock wait
// timeout. (Over TLS the rows may reach the server only once the import goes on; then the wait ends at its
// limit, as the test ran before.)
void wait_for_rows_of(const MariaDbDatabase& database, const std::string& connection_id) {
  const std::unique_ptr<Connection> watcher = open_database(DatabaseKind::kMysql, "mysql://" + database.tail());
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (std::chrono::steady_clock::now() < until) {
    const std::vector<TextRow> rows = watcher->query(
        "SELECT COUNT(*) FROM information_schema.INNODB_TRX WHERE trx_rows_modified > 0 AND trx_mysql_thread_id = " +
            connection_id,
        {});
    if (rows.at(0).at(0) != std::optional<std::string>("0")) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Another session holds the key of row 600 in a transaction heavier than the import's, and once the import
// has sent row 599 and the server has run its first rows, it asks for the key of row 1, which the import
// holds: the server rolls the import back as the deadlock's victim while the rows after 600 are in flight.
// Those reach the server after the transaction ended; the import fails with its box, and nothing of it is
// left in the table.
TEST_P(MariaDBPipelineOver, ADeadlockMidPipelineFailsTheImportAndLeavesNothing) {
  MariaDbDatabase database;
  database.execute("CREATE TABLE t (id INTEGER PRIMARY KEY, v VARCHAR(20))");
  database.execute("CREATE TABLE weight (id INTEGER PRIMARY KEY)");
  OtherSession other(database);
  other.run("START TRANSACTION");
  other.run("INSERT INTO weight SELECT seq FROM seq_1_to_20000");
  other.run("INSERT INTO t VALUES (600, 'outra sessão')");

  std::vector<Cells> cells;
  for (size_t id = 1; id <= 2000; ++id) cells.push_back({std::to_string(id), "linha " + std::to_string(id)});
  const Rows rows = Rows::from_cells(cells);
  RecordingMessages messages;
  std::string import_session;
  WatchedConnection connection(open_database(DatabaseKind::kMysql, over("mysql://" + database.tail())), 599, [&] {
    wait_for_rows_of(database, import_session);
    other.send("INSERT INTO t VALUES (1, 'outra sessão')");
  });
  import_session = connection.query("SELECT CONNECTION_ID()", {}).at(0).at(0).value_or("");
  expect_channel(connection);
  EXPECT_FALSE(import_rows(connection, {DatabaseKind::kMysql, "t", {{"id", 0}, {"v", 1}}, &rows, true}, messages));
  other.finish();
  other.run("ROLLBACK");

  EXPECT_EQ(messages.boxes,
            (std::vector<RecordedBox>{{"Erro",
                                       "Erro ao importar dados: Deadlock found when trying to get lock; try "
                                       "restarting transaction (a transação foi desfeita pelo servidor: "
                                       "SAVEPOINT mmb_guard does not exist)"}}));
  ASSERT_EQ(connection.first_failed_row, 599u);
  EXPECT_GT(connection.asked_at_first_failure, 700u) << "no rows were in flight after the deadlock";
  EXPECT_EQ(open_database(DatabaseKind::kMysql, "mysql://" + database.tail())->query("SELECT COUNT(*) FROM t"),
            (std::vector<TextRow>{{"0"}}));
}

// Another session holds the key of row 600. Under innodb_rollback_on_timeout the import's wait for it ends in
// a lock wait timeout that rolls the whole transaction back while the rows after it are in flight: they reach
// the server after the transaction ended, the import fails with its box, and nothing of it is left in the table.
TEST_P(MariaDBPipelineOver, ALockWaitTimeoutThatRollsBackMidPipelineFailsTheImportAndLeavesNothing) {
  ThrowawayServer server(ThrowawayServer::Kind::kMariaDb,
                         server_options("--innodb-rollback-on-timeout=1 --innodb-lock-wait-timeout=1"));
  const std::unique_ptr<Connection> other = open_database(DatabaseKind::kMysql, server.connection_text());
  other->execute("CREATE TABLE t (id INTEGER PRIMARY KEY, v VARCHAR(20))");
  other->begin();
  other->execute("INSERT INTO t VALUES (600, 'outra sessão')");

  std::vector<Cells> cells;
  for (size_t id = 1; id <= 2000; ++id) cells.push_back({std::to_string(id), "linha " + std::to_string(id)});
  const Rows rows = Rows::from_cells(cells);
  RecordingMessages messages;
  WatchedConnection connection(open_database(DatabaseKind::kMysql, over(server.connection_text())));
  expect_channel(connection);
  EXPECT_FALSE(import_rows(connection, {DatabaseKind::kMysql, "t", {{"id", 0}, {"v", 1}}, &rows, true}, messages));
  other->rollback();

  EXPECT_EQ(messages.boxes, (std::vector<RecordedBox>{{"Erro",
                                                       "Erro ao importar dados: Lock wait timeout exceeded; try "
                                                       "restarting transaction (a transação foi desfeita pelo "
                                                       "servidor: SAVEPOINT mmb_guard does not exist)"}}));
  ASSERT_EQ(connection.first_failed_row, 599u);
  EXPECT_GT(connection.asked_at_first_failure, 700u) << "no rows were in flight after the timeout";
  EXPECT_EQ(open_database(DatabaseKind::kMysql, server.connection_text())->query("SELECT COUNT(*) FROM t"),
            (std::vector<TextRow>{{"0"}}));
}

// Freezes the server once `at` rows are reported and arms the press.
class FreezingRows : public InFlightRows {
 public:
  FreezingRows(std::vector<Cells> cells, ThrowawayServer& server, PressingProgress& progress, size_t at)
      : InFlightRows(std::move(cells)), server_(server), progress_(progress), at_(at) {}
  void row_inserted(size_t i) override {
    InFlightRows::row_inserted(i);
    if (i + 1 == at_) {
      server_.freeze();
      progress_.armed = Clock::now();
    }
  }

 private:
  ThrowawayServer& server_;
  PressingProgress& progress_;
  size_t at_;
};

// Wide rows with a budget of 64 MiB of executes keep the client writing: the server is frozen with up to 12 MB
// in flight (124 rows), more than the sockets' buffers usually take, and the press, 300 ms after the freeze,
// ends the wait within 2 s; after the server runs again the table holds nothing. Over TLS the client's writes
// go through OpenSSL, which writes to the socket itself: on a blocking socket they would block there.
TEST_P(MariaDBPipelineOver, ACancelWhileWritingToAFrozenServerEndsWithinTwoSeconds) {
  ThrowawayServer server(ThrowawayServer::Kind::kMariaDb, server_options());
  std::string create = "CREATE TABLE t (id INTEGER", insert = "INSERT INTO t VALUES (?";
  for (int k = 1; k < 100; ++k) {
    create += ", c" + std::to_string(k) + " TEXT";
    insert += ", ?";
  }
  open_database(DatabaseKind::kMysql, server.connection_text())->execute(create + ")");
  std::vector<Cells> cells(600, Cells(100, std::string(1024, 'x')));
  for (size_t i = 0; i < cells.size(); ++i) cells[i][0] = std::to_string(i);

  PressingProgress progress(std::chrono::milliseconds(300));
  FreezingRows rows(std::move(cells), server, progress, 100);
  MysqlConnection connection(DatabaseUrl::parse(over(server.connection_text())), progress);
  expect_channel(connection);
  connection.begin();
  const MysqlPipelineDepth wide_budget{124, size_t{64} << 20};
  EXPECT_THROW(
      insert_rows_pipelined(connection, connection.handle(), insert + ")", 100, rows, rows, wide_budget, progress),
      OperationCancelled);
  connection.rollback();
  connection.close();
  ASSERT_TRUE(progress.armed) << "the server was never frozen";
  // A client blocked in a write to the frozen server tells no wait slice, so the press comes late too.
  EXPECT_LT(progress.pressed - *progress.armed, std::chrono::seconds(1)) << "the client's writes blocked";
  EXPECT_LT(Clock::now() - progress.pressed, std::chrono::seconds(2));
  EXPECT_GT(rows.most_in_flight, 1u);

  server.thaw();
  EXPECT_EQ(server.wait_for_other_sessions_to_end(), 0);
  EXPECT_EQ(open_database(DatabaseKind::kMysql, server.connection_text())->query("SELECT count(*) FROM t"),
            (std::vector<TextRow>{{"0"}}));
}

INSTANTIATE_TEST_SUITE_P(Channels, MariaDBPipelineOver,
                         ::testing::Values(Channel{"Clear", "DISABLED"}, Channel{"Tls", "REQUIRED"}),
                         [](const ::testing::TestParamInfo<Channel>& info) { return std::string(info.param.name); });

}  // namespace
