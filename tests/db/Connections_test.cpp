// Every client against a real server or file: untyped text parameters, nulls, Unicode and long values in
// and out, the explicit transaction, the client's own failure messages, and the savepoint each offers.
#include <gtest/gtest.h>

#include <functional>

#include "db/access/OdbcConnection.h"
#include "db/access/odbc_connection_string.h"
#include "db/access/SqliteConnection.h"
#include "db/access/open_database.h"
#include "tests/db/server_fixtures.h"
#include "tests/db/PgSchema.h"
#include "tests/db/MariaDbDatabase.h"
#include "tests/support/TempDir.h"

namespace {

// The limit every connect has by default, for the ODBC connections the tests make from a connection string.
ConnectDeadline odbc_deadline() { return ConnectDeadline(kDefaultConnectLimit, "ODBC", "DSN"); }

// A place of the test's own on one client, with the connection text that reaches it.
class Scratch {
 public:
  virtual ~Scratch() = default;
  virtual std::unique_ptr<Connection> connect() const = 0;
  // The text of positional parameter i (1-based).
  virtual std::string parameter(int i) const {
    (void)i;
    return "?";
  }
};

class SqliteScratch : public Scratch {
 public:
  std::unique_ptr<Connection> connect() const override {
    return open_database(DatabaseKind::kSqlite, (dir_ / "t.db").string());
  }

 private:
  TempDir dir_;
};

class PostgresScratch : public Scratch {
 public:
  std::unique_ptr<Connection> connect() const override {
    return open_database(DatabaseKind::kPostgres, schema_.tail());
  }
  std::string parameter(int i) const override { return "$" + std::to_string(i); }

 private:
  PgSchema schema_;
};

class MariaDbScratch : public Scratch {
 public:
  std::unique_ptr<Connection> connect() const override { return open_database(DatabaseKind::kMysql, db_.tail()); }

 private:
  MariaDbDatabase db_;
};

// The SQL Server path through the SQLite ODBC driver, on a file of the test's own.
class OdbcSqliteScratch : public Scratch {
 public:
  std::unique_ptr<Connection> connect() const override {
    return open_database(DatabaseKind::kSqlServer,
                         "mssql_sqlite?Database=" + percent_encode((dir_ / "t.banco").string()));
  }

 private:
  TempDir dir_;
};

class OdbcPostgresScratch : public Scratch {
 public:
  std::unique_ptr<Connection> connect() const override {
    const ServerAddress s = postgres_server();
    return open_database(DatabaseKind::kSqlServer, percent_encode(s.user) + ":" + percent_encode(s.password) +
                                                       "@mssql_pg?" + schema_.odbc_option());
  }

 private:
  PgSchema schema_;
};

class OdbcMariaDbScratch : public Scratch {
 public:
  std::unique_ptr<Connection> connect() const override {
    const ServerAddress s = mariadb_server();
    return open_database(DatabaseKind::kSqlServer, "mssql+odbc://" + percent_encode(s.user) + ":" +
                                                       percent_encode(s.password) +
                                                       "@mmb_mysql?DATABASE=" + db_.name());
  }

 private:
  MariaDbDatabase db_;
};

struct ClientCase {
  const char* name;
  std::function<std::unique_ptr<Scratch>()> make;
};

void PrintTo(const ClientCase& c, std::ostream* out) { *out << c.name; }

class Clients : public testing::TestWithParam<ClientCase> {
 protected:
  void SetUp() override { scratch_ = GetParam().make(); }
  std::string p(int i) const { return scratch_->parameter(i); }
  std::unique_ptr<Scratch> scratch_;
};

std::string long_text() {
  std::string s;
  while (s.size() < 12000) s += "ação, café e pão; ";
  return s;
}

int64_t count_rows(Connection& connection, const std::string& table) {
  return std::stoll(connection.query("SELECT COUNT(*) FROM " + table).at(0).at(0).value());
}

// A text holding U+0000 is stored whole, or refused by a client that says it does not store one: never cut.
TEST_P(Clients, TextWithANulIsStoredWholeOrRefused) {
  const auto connection = scratch_->connect();
  connection->execute("CREATE TABLE t (n INTEGER, s VARCHAR(100))");
  using namespace std::string_literals;
  const std::string value = "a\0b\0"s;
  auto insert = connection->prepare("INSERT INTO t (n, s) VALUES (" + p(1) + ", " + p(2) + ")", 2);
  const std::vector<Value> values = {"1", value};
  if (connection->stores_nul_in_text()) {
    EXPECT_EQ(insert->execute(values), StoredRows(1));
    EXPECT_EQ(connection->query("SELECT s FROM t"), (std::vector<TextRow>{{value}}));
  } else {
    EXPECT_THROW(insert->execute(values), DatabaseError);
    EXPECT_THROW(connection->query("SELECT s FROM t WHERE s = " + p(1), std::vector<Value>{value}), DatabaseError);
    EXPECT_EQ(count_rows(*connection, "t"), 0);
  }
}

TEST_P(Clients, UntypedTextParametersNullsUnicodeAndLongValuesRoundTrip) {
  const auto connection = scratch_->connect();
  connection->execute("CREATE TABLE t (n INTEGER, s VARCHAR(100), x TEXT)");
  const std::string unicode = "São Paulo — ção 😀 日本";
  const std::string text = long_text();
  auto insert = connection->prepare("INSERT INTO t (n, s, x) VALUES (" + p(1) + ", " + p(2) + ", " + p(3) + ")", 3);
  insert->execute(std::vector<Value>{"42", unicode, text});
  insert->execute(std::vector<Value>{std::nullopt, std::nullopt, ""});

  const std::vector<Value> key = {"42"};
  const std::vector<TextRow> found = connection->query("SELECT n, s, x FROM t WHERE n = " + p(1), key);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0], (TextRow{"42", unicode, text}));
  const std::vector<TextRow> nulls = connection->query("SELECT n, s, x FROM t WHERE n IS NULL");
  ASSERT_EQ(nulls.size(), 1u);
  EXPECT_EQ(nulls[0], (TextRow{std::nullopt, std::nullopt, ""}));
  EXPECT_EQ(connection->query("SELECT s FROM t WHERE s = " + p(1), std::vector<Value>{unicode}).size(), 1u);
}

TEST_P(Clients, CommitKeepsAndRollbackDiscards) {
  {
    const auto connection = scratch_->connect();
    connection->execute("CREATE TABLE t (n INTEGER)");
    auto insert = connection->prepare("INSERT INTO t (n) VALUES (" + p(1) + ")", 1);
    connection->begin();
    insert->execute(std::vector<Value>{"1"});
    connection->rollback();
    connection->begin();
    insert->execute(std::vector<Value>{"2"});
    connection->commit();
    connection->begin();
    insert->execute(std::vector<Value>{"3"});
    // Closed without a commit: the last row is lost.
    insert.reset();
    connection->close();
  }
  const auto fresh = scratch_->connect();
  EXPECT_EQ(fresh->query("SELECT n FROM t"), (std::vector<TextRow>{{"2"}}));
}

TEST_P(Clients, FailuresCarryTheClientMessageAndLeaveTheConnectionUsable) {
  const auto connection = scratch_->connect();
  try {
    connection->query("SELECT * FROM tabela_que_nao_existe");
    FAIL() << "no exception";
  } catch (const DatabaseError& e) {
    const std::string message = e.what();
    EXPECT_NE(message.find("tabela_que_nao_existe"), std::string::npos) << message;
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
  }
  EXPECT_EQ(connection->query("SELECT 1"), (std::vector<TextRow>{{"1"}}));
  connection->execute("CREATE TABLE t (n INTEGER)");
  auto insert = connection->prepare("INSERT INTO t (n) VALUES (" + p(1) + ")", 1);
  EXPECT_THROW(insert->execute(std::vector<Value>{"1", "2"}), DatabaseError);
  EXPECT_THROW(connection->prepare("INSERT INTO t (n) VALUES (" + p(1) + ")", 2), DatabaseError);
  EXPECT_EQ(count_rows(*connection, "t"), 0);
}

TEST_P(Clients, ClosedConnectionRefusesWork) {
  const auto connection = scratch_->connect();
  connection->close();
  connection->close();
  EXPECT_THROW(connection->query("SELECT 1"), DatabaseError);
}

// build_insert_sql writes the markers that the connection answers: they must be the ones its server takes.
TEST_P(Clients, AnswersTheParameterMarkerOfItsClient) {
  const auto connection = scratch_->connect();
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(connection->parameter_marker(i - 1), p(i)) << i;
  EXPECT_EQ(connection->query("SELECT " + connection->parameter_marker(0), std::vector<Value>{"x"}),
            (std::vector<TextRow>{{"x"}}));
}

INSTANTIATE_TEST_SUITE_P(
    All, Clients,
    testing::Values(ClientCase{"SQLite", [] { return std::make_unique<SqliteScratch>(); }},
                    ClientCase{"PostgreSQL", [] { return std::make_unique<PostgresScratch>(); }},
                    ClientCase{"MariaDB", [] { return std::make_unique<MariaDbScratch>(); }},
                    ClientCase{"OdbcSQLite", [] { return std::make_unique<OdbcSqliteScratch>(); }},
                    ClientCase{"OdbcPostgreSQL", [] { return std::make_unique<OdbcPostgresScratch>(); }},
                    ClientCase{"OdbcMariaDB", [] { return std::make_unique<OdbcMariaDbScratch>(); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PostgresClient, CommitOfAnAbortedTransactionThrowsAndKeepsNothing) {
  PostgresScratch scratch;
  const auto connection = scratch.connect();
  connection->execute("CREATE TABLE t (n INTEGER)");
  connection->begin();
  connection->execute("INSERT INTO t VALUES (1)");
  EXPECT_THROW(connection->execute("INSERT INTO t VALUES ('x')"), DatabaseError);
  try {
    connection->commit();
    FAIL() << "commit reported success";
  } catch (const DatabaseError& e) {
    EXPECT_STREQ(e.what(),
                 "o PostgreSQL desfez a transação em vez de confirmá-la (um comando dentro dela falhou); nada foi "
                 "gravado");
  }
  EXPECT_EQ(count_rows(*connection, "t"), 0);
}

TEST(PostgresClient, PreparedStatementsSurviveOtherQueriesBetweenExecutes) {
  PostgresScratch scratch;
  const auto connection = scratch.connect();
  connection->execute("CREATE TABLE t (n INTEGER, s TEXT)");
  auto first = connection->prepare("INSERT INTO t VALUES ($1, $2)", 2);
  auto second = connection->prepare("INSERT INTO t VALUES ($1, 'b')", 1);
  first->execute(std::vector<Value>{"1", "a"});
  connection->query("SELECT $1::text", std::vector<Value>{"x"});
  second->execute(std::vector<Value>{"2"});
  first->execute(std::vector<Value>{"3", std::nullopt});
  EXPECT_EQ(connection->query("SELECT n, s FROM t ORDER BY n"),
            (std::vector<TextRow>{{"1", "a"}, {"2", "b"}, {"3", std::nullopt}}));
  // '42.0' is no integer to PostgreSQL: the server's own message comes back on one line.
  try {
    first->execute(std::vector<Value>{"42.0", "c"});
    FAIL() << "no exception";
  } catch (const DatabaseError& e) {
    EXPECT_STREQ(
        e.what(),
        "ERROR:  invalid input syntax for type integer: \"42.0\" CONTEXT:  unnamed portal parameter $1 = '...'");
  }
}

TEST(OdbcClient, CommitOfAnAbortedPostgresTransactionThrowsEvenWhenTheDriverWouldNot) {
  PgSchema schema;
  schema.execute("CREATE TABLE t (n INTEGER)");
  const ServerAddress s = postgres_server();
  // Protocol=7.4-0: psqlODBC keeps no savepoint of its own, and reports the commit of an aborted
  // transaction as a success.
  OdbcConnection connection("DSN=mssql_pg;UID=" + s.user + ";PWD=" + odbc_value(s.password) +
                                ";Protocol=7.4-0;ConnSettings=SET search_path TO " + schema.name(),
                            odbc_deadline());
  connection.begin();
  connection.execute("INSERT INTO t VALUES (1)");
  EXPECT_THROW(connection.execute("INSERT INTO t VALUES ('x')"), DatabaseError);
  EXPECT_THROW(connection.commit(), DatabaseError);
  EXPECT_EQ(count_rows(connection, "t"), 0);
}

// The savepoint each row-by-row client offers around a row, seen through the protected hook (PostgreSQL's
// import is pipelined, with savepoints of its own: ImportPipeline_test; MariaDB's is pipelined with none, its
// server undoing a failed statement alone: MariaDbPipeline_test).
template <class Client>
struct Peek : Client {
  using Client::Client;
  using Client::row_savepoint;
};

TEST(RowSavepoint, FollowsTheServerBehindEachClient) {
  const SavepointSql postgres{"SAVEPOINT mmb_row", "ROLLBACK TO SAVEPOINT mmb_row", "RELEASE SAVEPOINT mmb_row"};
  auto same = [](const std::optional<SavepointSql>& a, const std::optional<SavepointSql>& b) {
    return a.has_value() == b.has_value() &&
           (!a || (a->set == b->set && a->rollback_to == b->rollback_to && a->release == b->release));
  };
  TempDir dir;
  EXPECT_FALSE(Peek<SqliteConnection>((dir / "a.db").string()).row_savepoint());

  const ServerAddress pg = postgres_server(), my = mariadb_server();
  struct Case {
    std::string connection_string, dbms;
    OdbcServer server;
    std::optional<SavepointSql> savepoint;
  } cases[] = {
      {"DSN=mssql_sqlite;Database=" + (dir / "b.banco").string(), "SQLite", OdbcServer::kSqlite, std::nullopt},
      {"DSN=mssql_pg;UID=" + pg.user + ";PWD=" + odbc_value(pg.password), "PostgreSQL", OdbcServer::kPostgres,
       postgres},
      {"DSN=mmb_mysql;UID=" + my.user + ";PWD=" + odbc_value(my.password), "", OdbcServer::kMysql, std::nullopt},
  };
  for (const Case& c : cases) {
    Peek<OdbcConnection> connection(c.connection_string, odbc_deadline());
    if (!c.dbms.empty()) {
      EXPECT_EQ(connection.dbms_name(), c.dbms);
    }
    EXPECT_EQ(connection.server(), c.server) << connection.dbms_name();
    EXPECT_TRUE(same(connection.row_savepoint(), c.savepoint)) << connection.dbms_name();
  }
}

TEST(MysqlClient, RefusesAnUnknownOptionAndAcceptsTheTimeouts) {
  const std::string tail = mariadb_server().url_tail();
  try {
    open_database(DatabaseKind::kMysql, tail + "?sslmode=require");
    FAIL() << "no exception";
  } catch (const DatabaseError& e) {
    EXPECT_STREQ(e.what(), "opção de conexão MySQL desconhecida: \"sslmode\"");
  }
  EXPECT_THROW(open_database(DatabaseKind::kMysql, tail + "?connect_timeout=dez"), DatabaseError);
  EXPECT_EQ(open_database(DatabaseKind::kMysql, tail + "?connect_timeout=10&read_timeout=10")->query("SELECT 1"),
            (std::vector<TextRow>{{"1"}}));
}

TEST(OpenDatabase, TextWithASchemeIsUsedAsItStands) {
  const std::string pg = "postgresql://" + postgres_server().url_tail();
  const std::string my = "mysql://" + mariadb_server().url_tail();
  // The kind's scheme is not put in front a second time; the text's own scheme names the client.
  EXPECT_EQ(
      open_database(DatabaseKind::kPostgres, pg)->query("SELECT current_setting('server_version_num') IS NOT NULL"),
      (std::vector<TextRow>{{"t"}}));
  EXPECT_EQ(open_database(DatabaseKind::kPostgres, my)->query("SELECT @@version_comment IS NOT NULL"),
            (std::vector<TextRow>{{"1"}}));
  try {
    open_database(DatabaseKind::kOracle, "jdbc:oracle:thin:@h:1521/x");
    FAIL() << "no exception";
  } catch (const DatabaseError& e) {
    EXPECT_STREQ(e.what(), "URL de banco de dados inválida: falta o esquema, como postgresql://");
  }
  try {
    open_database(DatabaseKind::kOracle, "redis://h/0");
    FAIL() << "no exception";
  } catch (const DatabaseError& e) {
    EXPECT_STREQ(e.what(),
                 "esquema de URL não suportado: \"redis://\" (use postgresql://, mysql://, "
                 "mssql+odbc://, oracle+odbc:// ou sqlite:///)");
  }
}

}  // namespace
