// Faults in the middle of an import, on real servers: the server stopped after some rows, the connection
// cut while the COMMIT is on its way or its answer lost or held, and values past the server's own limits.
// Each ends in a box or in the row's own line; a failed import leaves nothing in the table, closes the
// connection, and the next import works; a COMMIT whose answer was lost shows what the server says it did,
// or that its outcome is unknown, checked against the table. A server that is stopped is one of the test's own; the
// shared ones are only reached through a relay that cuts its own connection.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "db/row_import.h"
#include "db/TextToDatabase.h"
#include "db/access/open_database.h"
#include "tests/db/server_fixtures.h"
#include "tests/db/PgSchema.h"
#include "tests/db/MariaDbDatabase.h"
#include "tests/db/WatchedConnection.h"
#include "tests/support/CuttingProxy.h"
#include "tests/support/database_kind_printer.h"
#include "tests/support/RecordingMessages.h"
#include "tests/support/ThrowawayServer.h"
#include "tests/support/TempDir.h"
#include "tests/support/NumberRows.h"

namespace {

using Cells = std::vector<std::optional<std::string>>;

struct ServerCase {
  DatabaseKind kind;  // PostgreSQL or MySQL
  ThrowawayServer::Kind server;
};

void PrintTo(const ServerCase& c, std::ostream* out) { *out << display_name(c.kind); }

std::string case_name(const ::testing::TestParamInfo<ServerCase>& info) {
  return info.param.kind == DatabaseKind::kMysql ? "MariaDB" : std::string(display_name(info.param.kind));
}

const ServerCase kServerCases[] = {{DatabaseKind::kPostgres, ThrowawayServer::Kind::kPostgres},
                                   {DatabaseKind::kMysql, ThrowawayServer::Kind::kMariaDb}};


size_t row_count(DatabaseKind kind, const std::string& text, const std::string& table) {
  const auto rows = open_database(kind, text)->query("SELECT COUNT(*) FROM " + table);
  return std::stoul(*rows.at(0).at(0));
}

void expect_import_box(const std::vector<RecordedBox>& boxes) {
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, "Erro");
  EXPECT_EQ(boxes[0].text.rfind("Erro ao importar dados: ", 0), 0u) << boxes[0].text;
  EXPECT_GT(boxes[0].text.size(), std::string("Erro ao importar dados: ").size()) << "the client's reason is missing";
}

// A second import of the same rows through a new importer goes through whole.
void expect_next_import_works(const std::string& text, DatabaseKind kind, const std::string& table, const Rows& rows) {
  RecordingMessages messages;
  TextToDatabase importer(text, messages);
  ASSERT_EQ(importer.db_type, kind);
  EXPECT_TRUE(importer.insert_data(table, {{"a", 0}}, &rows, true));
  EXPECT_EQ(messages.boxes,
            (std::vector<RecordedBox>{{"Resultado da Importação",
                                       "Importação concluída para " + std::string(display_name(kind)) +
                                           "!\n\nLinhas importadas com sucesso: " + std::to_string(rows.size())}}));
  EXPECT_EQ(row_count(kind, text, table), rows.size());
}

class ServerStopped : public ::testing::TestWithParam<ServerCase> {};

// PostgreSQL ends every session at its fast shutdown; MariaDB is killed outright. Row 2,500 of 3,000 comes
// after many whole pipelined passes on PostgreSQL and after 2,500 single inserts on MariaDB.
TEST_P(ServerStopped, MidImportShowsTheBoxKeepsNothingAndTheNextImportWorks) {
  const ServerCase& c = GetParam();
  ThrowawayServer server(c.server);
  const std::string text = server.connection_text();
  open_database(c.kind, text)->execute("CREATE TABLE t (a INTEGER)");
  const Rows rows = numbered_rows(3000);

  RecordingMessages messages;
  WatchedConnection connection(open_database(c.kind, text), 2500, [&] { server.stop(); });
  EXPECT_FALSE(import_rows(connection, {c.kind, "t", {{"a", 0}}, &rows, true}, messages));
  expect_import_box(messages.boxes);
  EXPECT_GE(connection.closes, 1);

  server.start();
  EXPECT_EQ(row_count(c.kind, text, "t"), 0u);
  expect_next_import_works(text, c.kind, "t", rows);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ServerStopped, ::testing::ValuesIn(kServerCases), case_name);

// The box of a COMMIT whose outcome the client could not learn, after `accepted` rows went in.
void expect_unknown_outcome_box(const std::vector<RecordedBox>& boxes, DatabaseKind kind, size_t accepted) {
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, "Resultado da Importação");
  const std::string head = "Não se sabe se a importação foi gravada: a confirmação (COMMIT) foi enviada ao " +
                           std::string(display_name(kind)) + ", mas a resposta não chegou (";
  EXPECT_EQ(boxes[0].text.rfind(head, 0), 0u) << boxes[0].text;
  const std::string tail =
      ").\nConfira a tabela t antes de importar de novo: se as linhas já estiverem lá, "
      "importar outra vez grava cada uma duas vezes.\n\nLinhas aceitas pelo banco antes da "
      "confirmação: " +
      std::to_string(accepted);
  ASSERT_GE(boxes[0].text.size(), head.size() + tail.size());
  EXPECT_EQ(boxes[0].text.substr(boxes[0].text.size() - tail.size()), tail) << boxes[0].text;
}

void expect_summary_box(const std::vector<RecordedBox>& boxes, DatabaseKind kind, size_t imported) {
  EXPECT_EQ(boxes, (std::vector<RecordedBox>{{"Resultado da Importação",
                                              "Importação concluída para " + std::string(display_name(kind)) +
                                                  "!\n\nLinhas importadas com sucesso: " + std::to_string(imported)}}));
}

// What the box said after a COMMIT whose answer did not come back.
enum class Told { kSummary, kFailure, kUnknown };

// A table t (a INTEGER) on the shared PostgreSQL and MariaDB, and the texts that reach it through a relay
// that acts on the first COMMIT as `cut` and `pass_bytes` say (in clear), and directly.
class RelayedServers {
 public:
  RelayedServers(CuttingProxy::Cut cut, const std::string& mysql_options = "", size_t pass_bytes = 0)
      : pg_(postgres_server()),
        my_(mariadb_server()),
        pg_proxy_(pg_.host, pg_.port, "COMMIT", cut, pass_bytes),
        my_proxy_(my_.host, my_.port, "COMMIT", cut, pass_bytes) {
    schema_.execute("CREATE TABLE t (a INTEGER)");
    database_.execute("CREATE TABLE t (a INTEGER)");
    ServerAddress pg_relayed = pg_, my_relayed = my_;
    pg_relayed.port = pg_proxy_.port();
    my_relayed.port = my_proxy_.port();
    my_relayed.database = database_.name();
    // In clear: the relay finds the COMMIT in the bytes it passes.
    pg_text_ =
        "postgresql://" + pg_relayed.url_tail() + "?sslmode=disable&options=-c%20search_path%3D" + schema_.name();
    my_text_ =
        "mysql://" + my_relayed.url_tail() + (mysql_options.empty() ? "?" : mysql_options + "&") + "ssl-mode=DISABLED";
  }
  const std::string& relayed(DatabaseKind kind) const { return kind == DatabaseKind::kPostgres ? pg_text_ : my_text_; }
  std::string direct(DatabaseKind kind) const {
    return kind == DatabaseKind::kPostgres ? "postgresql://" + schema_.tail() : "mysql://" + database_.tail();
  }
  const CuttingProxy& proxy(DatabaseKind kind) const { return kind == DatabaseKind::kPostgres ? pg_proxy_ : my_proxy_; }

 private:
  PgSchema schema_;
  MariaDbDatabase database_;
  ServerAddress pg_, my_;
  CuttingProxy pg_proxy_, my_proxy_;
  std::string pg_text_, my_text_;
};

void expect_told(Told told, const std::vector<RecordedBox>& boxes, DatabaseKind kind, size_t rows) {
  switch (told) {
    case Told::kSummary:
      expect_summary_box(boxes, kind, rows);
      return;
    case Told::kFailure:
      expect_import_box(boxes);
      return;
    case Told::kUnknown:
      expect_unknown_outcome_box(boxes, kind, rows);
      return;
  }
}

struct LostAnswerCase {
  const char* name;
  DatabaseKind kind;
  CuttingProxy::Cut cut;
  Told told;        // what the box says
  size_t in_table;  // what the table holds: the truth the box is checked against
};

// The answer to COMMIT is lost with the connection. PostgreSQL is asked on a new connection what became of
// the transaction and tells the truth: committed when the server had the COMMIT, undone when it never saw
// it. MariaDB keeps nothing another session could ask, so its box says the outcome is unknown either way.
const LostAnswerCase kLostAnswerCases[] = {
    {"PostgreSQLCommitted", DatabaseKind::kPostgres, CuttingProxy::Cut::kAnswer, Told::kSummary, 1500},
    {"PostgreSQLNeverSeen", DatabaseKind::kPostgres, CuttingProxy::Cut::kBeforeServer, Told::kFailure, 0},
    {"MariaDBCommitted", DatabaseKind::kMysql, CuttingProxy::Cut::kAnswer, Told::kUnknown, 1500},
    {"MariaDBNeverSeen", DatabaseKind::kMysql, CuttingProxy::Cut::kBeforeServer, Told::kUnknown, 0},
};

class LostCommitAnswer : public ::testing::TestWithParam<LostAnswerCase> {};

TEST_P(LostCommitAnswer, TheBoxTellsWhatTheTableHoldsOrThatItIsUnknown) {
  const LostAnswerCase& c = GetParam();
  const RelayedServers servers(c.cut, "?read_timeout=30&write_timeout=30");
  const Rows rows = numbered_rows(1500);
  RecordingMessages messages;
  WatchedConnection connection(open_database(c.kind, servers.relayed(c.kind)));
  EXPECT_EQ(import_rows(connection, {c.kind, "t", {{"a", 0}}, &rows, true}, messages), c.told == Told::kSummary);
  EXPECT_TRUE(servers.proxy(c.kind).cut());
  EXPECT_EQ(servers.proxy(c.kind).answer_kept_back(), c.cut == CuttingProxy::Cut::kAnswer);
  expect_told(c.told, messages.boxes, c.kind, rows.size());
  if (c.told == Told::kFailure) {
    EXPECT_NE(messages.boxes.at(0).text.find("o PostgreSQL informou que desfez a transação: nada foi gravado"),
              std::string::npos)
        << messages.boxes[0].text;
  }
  EXPECT_GE(connection.closes, 1);
  EXPECT_EQ(row_count(c.kind, servers.direct(c.kind), "t"), c.in_table);
  if (c.in_table == 0) expect_next_import_works(servers.relayed(c.kind), c.kind, "t", rows);
}

INSTANTIATE_TEST_SUITE_P(Relayed, LostCommitAnswer, ::testing::ValuesIn(kLostAnswerCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Stops waiting for a held step once the user may (Progress::may_stop_waiting), as the window's "Parar de
// esperar" does, and keeps when.
class StoppingProgress : public Progress {
 public:
  explicit StoppingProgress(std::chrono::milliseconds patience) { set_hold_patience(patience); }
  void begin_phase(std::string_view, ProgressUnit, uint64_t) override {}
  void advance(uint64_t, uint64_t) override {}
  void wait_slice() override {
    if (cancel_held() && !stopped_at && may_stop_waiting()) {
      stopped_at = std::chrono::steady_clock::now();
      held_when_stopped = held_for();
      stop_waiting();
    }
    Progress::wait_slice();
  }
  bool cancelled() const override { return false; }

  std::optional<std::chrono::steady_clock::time_point> stopped_at;
  std::chrono::milliseconds held_when_stopped{0};
};

struct HeldAnswerCase {
  const char* name;
  DatabaseKind kind;
  Told told;
  size_t pass_bytes;  // of the answer, passed on before the relay holds the rest
};

// The relay holds the answer to COMMIT, whole or from a byte in its middle, and the client has no read
// time-out: the commit waits until the user stops waiting after the patience. PostgreSQL is then asked and
// says the rows were committed; MariaDB's outcome is unknown. Both tables hold every row. PostgreSQL's answer
// is CommandComplete (12 bytes) and ReadyForQuery (6); MariaDB's an OK packet (a 4-byte header and 7).
const HeldAnswerCase kHeldAnswerCases[] = {
    {"PostgreSQL", DatabaseKind::kPostgres, Told::kSummary, 0},
    {"PostgreSQLInALength", DatabaseKind::kPostgres, Told::kSummary, 3},
    {"PostgreSQLInReadyForQuery", DatabaseKind::kPostgres, Told::kSummary, 14},
    {"MariaDB", DatabaseKind::kMysql, Told::kUnknown, 0},
    {"MariaDBInTheHeader", DatabaseKind::kMysql, Told::kUnknown, 2},
    {"MariaDBInTheOk", DatabaseKind::kMysql, Told::kUnknown, 6},
};

class HeldCommitAnswer : public ::testing::TestWithParam<HeldAnswerCase> {};

TEST_P(HeldCommitAnswer, StoppingTheWaitAfterThePatienceAsksTheServer) {
  const HeldAnswerCase& c = GetParam();
  constexpr auto kPatience = std::chrono::milliseconds(700);
  const RelayedServers servers(CuttingProxy::Cut::kHoldAnswer, "", c.pass_bytes);
  const Rows rows = numbered_rows(1500);
  StoppingProgress progress(kPatience);
  RecordingMessages messages;
  WatchedConnection connection(open_database(c.kind, servers.relayed(c.kind), progress));
  EXPECT_EQ(import_rows(connection, {c.kind, "t", {{"a", 0}}, &rows, true}, messages, progress),
            c.told == Told::kSummary);
  ASSERT_TRUE(progress.stopped_at) << "the commit never waited past its patience";
  EXPECT_GE(progress.held_when_stopped, kPatience);
  EXPECT_LT(std::chrono::steady_clock::now() - *progress.stopped_at,
            PostgresConnection::kCommitSettleTime + std::chrono::seconds(2));
  EXPECT_TRUE(servers.proxy(c.kind).answer_kept_back());
  expect_told(c.told, messages.boxes, c.kind, rows.size());
  if (c.told == Told::kUnknown) {
    EXPECT_NE(messages.boxes.at(0).text.find("a espera pela resposta do MySQL à confirmação (COMMIT) foi interrompida"),
              std::string::npos)
        << messages.boxes[0].text;
  }
  EXPECT_EQ(row_count(c.kind, servers.direct(c.kind), "t"), rows.size());
}

INSTANTIATE_TEST_SUITE_P(Relayed, HeldCommitAnswer, ::testing::ValuesIn(kHeldAnswerCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A 10 MB text into VARCHAR(5) fails its own row with the server's message, which does not repeat the
// value; the rows around it go in.
TEST(ServerLimits, TenMegabytesIntoVarcharFiveFailsItsOwnRow) {
  PgSchema schema;
  MariaDbDatabase database;
  struct Case {
    DatabaseKind kind;
    std::string text, message;
    std::function<void(const std::string&)> execute;
  } cases[] = {
      {DatabaseKind::kPostgres, "postgresql://" + schema.tail(), "ERROR:  value too long for type character varying(5)",
       [&](const std::string& sql) { schema.execute(sql); }},
      {DatabaseKind::kMysql, "mysql://" + database.tail(), "Data too long for column 'v' at row 1",
       [&](const std::string& sql) { database.execute(sql); }},
  };
  const Rows rows = Rows::from_cells({{"2", "ok"}, {"3", std::string(10 * 1024 * 1024, 'x')}, {"4", "fim"}});
  for (const Case& c : cases) {
    SCOPED_TRACE(display_name(c.kind));
    c.execute("CREATE TABLE t (linha INTEGER, v VARCHAR(5))");
    RecordingMessages messages;
    TextToDatabase importer(c.text, messages);
    EXPECT_TRUE(importer.insert_data("t", {{"linha", 0}, {"v", 1}}, &rows, true));
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.boxes[0].text.substr(0, 4096),
              "Importação concluída para " + std::string(display_name(c.kind)) +
                  "!\n\nLinhas importadas com sucesso: 2\nLinhas com erro: 1\nLinha 3: " + c.message);
    EXPECT_EQ(open_database(c.kind, c.text)->query("SELECT linha, v FROM t ORDER BY linha"),
              (std::vector<TextRow>{{"2", "ok"}, {"4", "fim"}}));
  }
}

// PostgreSQL quotes the whole of a text it cannot make an integer: 10 MB in one row line would keep the
// box from appearing for minutes. The line is cut after kMaxMessageChars characters; MariaDB cuts its own.
TEST(ServerLimits, AMessageThatQuotesTenMegabytesIsCutShort) {
  PgSchema schema;
  MariaDbDatabase database;
  schema.execute("CREATE TABLE t (n INTEGER)");
  database.execute("CREATE TABLE t (n INTEGER)");
  const std::string value = "ç" + std::string(10 * 1024 * 1024, 'x');
  const Rows rows = Rows::from_cells({{"1"}, {value}});
  const std::string pg_quote = "ERROR:  invalid input syntax for type integer: \"";
  const std::string pg_line = pg_quote + value.substr(0, 2 + kMaxMessageChars - 1 - pg_quote.size()) + "…";
  struct Case {
    DatabaseKind kind;
    std::string text, line_start;
    size_t max_line_bytes;
  } cases[] = {
      {DatabaseKind::kPostgres, "postgresql://" + schema.tail(), pg_line, pg_line.size()},
      {DatabaseKind::kMysql, "mysql://" + database.tail(), "Incorrect integer value: 'çxxx", 2 * kMaxMessageChars},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(display_name(c.kind));
    RecordingMessages messages;
    TextToDatabase importer(c.text, messages);
    EXPECT_TRUE(importer.insert_data("t", {{"n", 0}}, &rows, true));
    ASSERT_EQ(messages.boxes.size(), 1u);
    const std::string head = "Importação concluída para " + std::string(display_name(c.kind)) +
                             "!\n\nLinhas importadas com sucesso: 1\n"
                             "Linhas com erro: 1\nLinha 3: ";
    const std::string& summary = messages.boxes[0].text;
    ASSERT_EQ(summary.rfind(head, 0), 0u) << summary.substr(0, 300);
    const std::string line = summary.substr(head.size());
    EXPECT_EQ(line.rfind(c.line_start, 0), 0u) << line.substr(0, 300);
    EXPECT_LE(line.size(), c.max_line_bytes);
    EXPECT_EQ(messages.boxes[0].details, "Linha 3: " + line);
  }
}

// Byte sequences that are no UTF-8 fail their own rows on every kind, before any server sees them: left
// to the servers, PostgreSQL refuses them, SQLite stores them, MariaDB stores an encoded surrogate and the
// ODBC path turns them into U+FFFD.
TEST(ServerLimits, CellsThatAreNoUtf8FailTheirOwnRowsOnEveryKind) {
  TempDir dir;
  PgSchema schema;
  MariaDbDatabase database;
  const std::string odbc_table = unique_name("utf8");
  struct Case {
    DatabaseKind kind;
    std::string text, table;
  } cases[] = {
      {DatabaseKind::kSqlite, (dir / "base.db").string(), "t"},
      {DatabaseKind::kPostgres, "postgresql://" + schema.tail(), "t"},
      {DatabaseKind::kMysql, "mysql://" + database.tail(), "t"},
      {DatabaseKind::kSqlServer, "mssql_sqlite", odbc_table},
  };
  const Rows rows = Rows::from_cells({
      {"2", "ok"},
      {"3", "\xff\xfe"},      // bytes that never occur in UTF-8
      {"4", "a\xc3"},         // a sequence cut short
      {"5", "\xed\xa0\x80"},  // an encoded surrogate
      {"6", "\xc0\xaf"},      // an overlong '/'
      {"7", "fim"},
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(display_name(c.kind));
    open_database(c.kind, c.text)->execute("CREATE TABLE " + c.table + " (linha INTEGER, v VARCHAR(5))");
    RecordingMessages messages;
    TextToDatabase importer(c.text, messages);
    ASSERT_EQ(importer.db_type, c.kind);
    EXPECT_TRUE(importer.insert_data(c.table, {{"linha", 0}, {"v", 1}}, &rows, true));
    std::string expected = "Importação concluída para " + std::string(display_name(c.kind)) +
                           "!\n\nLinhas importadas com sucesso: 2\n"
                           "Linhas com erro: 4";
    std::string details;
    for (int n = 3; n <= 6; ++n) {
      const std::string line = "Linha " + std::to_string(n) + ": o valor para a coluna v não é um texto UTF-8 válido";
      expected += "\n" + line;
      details += (n > 3 ? "\n" : "") + line;
    }
    EXPECT_EQ(messages.boxes, (std::vector<RecordedBox>{{"Resultado da Importação", expected, details}}));
    EXPECT_EQ(open_database(c.kind, c.text)->query("SELECT linha, v FROM " + c.table + " ORDER BY linha"),
              (std::vector<TextRow>{{"2", "ok"}, {"7", "fim"}}));
  }
}

}  // namespace
