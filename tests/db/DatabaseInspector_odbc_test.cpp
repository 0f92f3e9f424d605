// Structure reading through ODBC with real drivers: the SQL Server kind through the SQLite ODBC driver,
// psqlODBC and MariaDB ODBC, the Oracle kind through a DSN, the driver form of the address, and the failures.
#include <gtest/gtest.h>

#include "db/DatabaseInspector.h"
#include "db/access/SqliteConnection.h"
#include "db/access/open_database.h"
#include "tests/db/server_fixtures.h"
#include "tests/db/PgSchema.h"
#include "tests/db/MariaDbDatabase.h"
#include "tests/support/RecordingMessages.h"
#include "tests/support/TempDir.h"

namespace {

using Columns = std::vector<Column>;
using Entries = std::vector<std::pair<std::string, Columns>>;

Entries entries(const TableStructure& structure) { return {structure.begin(), structure.end()}; }

std::string credentials(const ServerAddress& s) { return percent_encode(s.user) + ":" + percent_encode(s.password); }

struct Reading {
  DatabaseKind db_type;
  Entries tables;
  std::vector<RecordedBox> boxes;
};

Reading read(const std::string& text) {
  RecordingMessages messages;
  DatabaseInspector inspector(text, messages);
  Entries tables = entries(inspector.get_table_structure());
  return {inspector.db_type, std::move(tables), messages.boxes};
}

// The tables of the psqlODBC tests, made in `schema`; `other` holds one that must not be listed.
void make_postgres_tables(const PgSchema& schema, const PgSchema& other) {
  schema.execute(R"(
    CREATE TABLE "Zé ""aspas"" e espaço" (id INTEGER, "nome completo" VARCHAR(50), preço NUMERIC(10,2),
                                          nota TEXT);
    CREATE TABLE "a_b" (x INTEGER);
    CREATE TABLE "aXb" (y INTEGER);
    CREATE VIEW visão AS SELECT 1 AS um;)");
  other.execute("CREATE TABLE fora (a INTEGER)");
}

// "a_b" is also a pattern that matches "aXb": each table must get its own columns only.
const Entries kPostgresThroughOdbc = {
    {"Zé \"aspas\" e espaço",
     {{"id", "INT4"}, {"nome completo", "VARCHAR(50)"}, {"preço", "NUMERIC(10,2)"}, {"nota", "TEXT"}}},
    {"aXb", {{"y", "INT4"}}},
    {"a_b", {{"x", "INT4"}}},
};

TEST(OdbcStructure, SqlServerKindThroughTheSqliteDriver) {
  TempDir dir;
  const auto file = dir / "base.banco";
  SqliteConnection(file.string()).execute(R"(
    CREATE TABLE "Zé ""aspas"" [e] espaço" (id INTEGER PRIMARY KEY AUTOINCREMENT, "nome completo" VARCHAR(50),
                                           preço NUMERIC(10,2), nota TEXT);
    CREATE TABLE b (x INTEGER);
    CREATE VIEW visão AS SELECT 1 AS um;)");
  const Reading reading = read("mssql_sqlite?Database=" + percent_encode(file.string()));
  EXPECT_EQ(display_name(reading.db_type), "SQL Server");
  // The SQLite driver reports the declared type as the type name; like the engine's own catalog it lists
  // sqlite_sequence, whose columns have no declared type.
  const Entries expected = {
      {"Zé \"aspas\" [e] espaço",
       {{"id", "INTEGER"}, {"nome completo", "VARCHAR(50)"}, {"preço", "NUMERIC(10,2)"}, {"nota", "TEXT"}}},
      {"sqlite_sequence", {{"name", ""}, {"seq", ""}}},
      {"b", {{"x", "INTEGER"}}},
  };
  EXPECT_EQ(reading.tables, expected);
  EXPECT_TRUE(reading.boxes.empty());
}

TEST(OdbcStructure, SqlServerKindThroughPsqlOdbcReadsTheDefaultSchemaOnly) {
  PgSchema schema, other;
  make_postgres_tables(schema, other);
  const Reading reading = read(credentials(postgres_server()) + "@mssql_pg?" + schema.odbc_option());
  EXPECT_EQ(display_name(reading.db_type), "SQL Server");
  EXPECT_EQ(reading.tables, kPostgresThroughOdbc);
  EXPECT_TRUE(reading.boxes.empty());
}

TEST(OdbcStructure, OracleKindThroughADsnIsReadByTheGenericReader) {
  PgSchema schema, other;
  make_postgres_tables(schema, other);
  const std::string tail = credentials(postgres_server()) + "@mmb_pg?" + schema.odbc_option();
  const Reading oracle = read("oracle://" + tail);
  EXPECT_EQ(display_name(oracle.db_type), "Oracle");
  EXPECT_EQ(oracle.tables, kPostgresThroughOdbc);
  EXPECT_TRUE(oracle.boxes.empty());
  // oracle+odbc:// holds "odbc", but its scheme decides the kind.
  const Reading oracle_odbc = read("oracle+odbc://" + tail);
  EXPECT_EQ(display_name(oracle_odbc.db_type), "Oracle");
  EXPECT_EQ(oracle_odbc.tables, kPostgresThroughOdbc);
}

TEST(OdbcStructure, DriverFormOfTheAddressConnectsWithoutADsn) {
  PgSchema schema, other;
  make_postgres_tables(schema, other);
  const ServerAddress s = postgres_server();
  // SERVER, DATABASE, UID, PWD and the driver's own Port option; the driver name holds "postgres", but the
  // scheme decides the kind, and sends the text through ODBC.
  const Reading reading = read("mssql+odbc://" + credentials(s) + "@" + s.host + "/" + s.database +
                               "?driver=PostgreSQL+Unicode&Port=" + s.port + "&" + schema.odbc_option());
  EXPECT_EQ(display_name(reading.db_type), "SQL Server");
  EXPECT_EQ(reading.tables, kPostgresThroughOdbc);
  EXPECT_TRUE(reading.boxes.empty());
}

TEST(OdbcStructure, MariaDbDriverListsTheCurrentCatalogOnly) {
  MariaDbDatabase db, other;
  db.execute("CREATE TABLE `Zé \"aspas\" e espaço` (id INTEGER, `nome completo` VARCHAR(50), preço NUMERIC(10,2))");
  db.execute("CREATE VIEW visão AS SELECT 1 AS um");
  other.execute("CREATE TABLE fora (a INTEGER)");
  // The DSN's name holds "mysql", but the scheme decides the kind.
  const Reading reading = read("mssql+odbc://" + credentials(mariadb_server()) + "@mmb_mysql?DATABASE=" + db.name());
  EXPECT_EQ(display_name(reading.db_type), "SQL Server");
  const Entries expected = {
      {"Zé \"aspas\" e espaço", {{"id", "INT"}, {"nome completo", "VARCHAR(50)"}, {"preço", "DECIMAL(10,2)"}}}};
  EXPECT_EQ(reading.tables, expected);
  EXPECT_TRUE(reading.boxes.empty());
}

// A password with ';', '}', '{' and '=' reaches the driver whole, braced, and adds no keyword.
TEST(OdbcConnect, PasswordWithOdbcSeparatorsLogsIn) {
  const ServerAddress s = mariadb_server();
  const std::string user = unique_name("mmb_chave");
  const std::string password = "a;b}c{d=e;UID=root";
  mariadb_admin()->execute("CREATE USER '" + user + "'@'127.0.0.1' IDENTIFIED BY 'a;b}c{d=e;UID=root'");
  struct DropUser {
    std::string user;
    ~DropUser() {
      try {
        mariadb_admin()->execute("DROP USER '" + user + "'@'127.0.0.1'");
      } catch (...) {
      }
    }
  } drop{user};
  const auto connection =
      open_database(DatabaseKind::kSqlServer, percent_encode(user) + ":" + percent_encode(password) + "@" + s.host +
                                                  "/information_schema?driver=MariaDB+Unicode&PORT=" + s.port);
  EXPECT_EQ(connection->query("SELECT CURRENT_USER()"), (std::vector<TextRow>{{user + "@127.0.0.1"}}));
}

TEST(OdbcStructure, FailuresShowTheDriverManagerMessageExceptOnTheGenericPath) {
  const Reading missing_dsn = read("u:p@mssql_nao_existe");
  EXPECT_EQ(display_name(missing_dsn.db_type), "SQL Server");
  EXPECT_TRUE(missing_dsn.tables.empty());
  EXPECT_EQ(missing_dsn.boxes,
            (std::vector<RecordedBox>{{"Erro",
                                       "Erro ao acessar o banco de dados: [unixODBC][Driver Manager]Data "
                                       "source name not found and no default driver specified"}}));

  const Reading missing_driver = read("mssql+odbc://u:p@127.0.0.1:1433/vendas");
  EXPECT_EQ(missing_driver.boxes,
            (std::vector<RecordedBox>{{"Erro",
                                       "Erro ao acessar o banco de dados: [unixODBC][Driver Manager]Can't "
                                       "open lib 'ODBC Driver 18 for SQL Server' : file not found"}}));

  const ServerAddress s = postgres_server();
  const Reading refused = read(percent_encode(s.user) + ":errada@mssql_pg");
  ASSERT_EQ(refused.boxes.size(), 1u);
  EXPECT_NE(refused.boxes[0].text.find("password authentication failed"), std::string::npos) << refused.boxes[0].text;
  EXPECT_EQ(refused.boxes[0].text.find('\n'), std::string::npos) << refused.boxes[0].text;

  for (const char* text : {"oracle://u:p@127.0.0.1:1521/orcl", "oracle://u:p@dsn_inexistente", "oracle://"}) {
    const Reading oracle = read(text);
    EXPECT_EQ(display_name(oracle.db_type), "Oracle") << text;
    EXPECT_TRUE(oracle.tables.empty()) << text;
    EXPECT_TRUE(oracle.boxes.empty()) << text;
  }
}

}  // namespace
