// Structure reading on the test PostgreSQL and MariaDB servers: the default schema only, base tables only,
// names that need quoting, type texts, and the login failures that reach the error box.
#include <gtest/gtest.h>

#include "db/DatabaseInspector.h"
#include "tests/db/server_fixtures.h"
#include "tests/db/PgSchema.h"
#include "tests/db/MariaDbDatabase.h"
#include "tests/support/RefusingPort.h"
#include "tests/support/RecordingMessages.h"

namespace {

using Columns = std::vector<Column>;
using Entries = std::vector<std::pair<std::string, Columns>>;

Entries entries(const TableStructure& structure) { return {structure.begin(), structure.end()}; }

TEST(PostgresStructure, ListsBaseTablesOfTheDefaultSchemaOnly) {
  PgSchema schema, other;
  schema.execute(R"(
    CREATE TABLE "Zé ""aspas"" e espaço" (id INTEGER, "nome completo" VARCHAR(50), preço NUMERIC(10,2),
                                          nota TEXT, quando TIMESTAMP(3), feito BOOLEAN);
    CREATE TABLE "Agenda" ("x" CHAR(2));
    CREATE TABLE sem_colunas ();
    CREATE TABLE caído (a INTEGER, b INTEGER, c INTEGER);
    ALTER TABLE caído DROP COLUMN b;
    CREATE VIEW visão AS SELECT 1 AS um;
    CREATE SEQUENCE contador;)");
  other.execute("CREATE TABLE fora (a INTEGER)");

  RecordingMessages messages;
  DatabaseInspector inspector("postgresql://" + schema.tail(), messages);
  EXPECT_EQ(display_name(inspector.db_type), "PostgreSQL");
  // Tables by the byte order of their names, columns by position.
  const Entries expected = {
      {"Agenda", {{"x", "character(2)"}}},
      {"Zé \"aspas\" e espaço",
       {{"id", "integer"},
        {"nome completo", "character varying(50)"},
        {"preço", "numeric(10,2)"},
        {"nota", "text"},
        {"quando", "timestamp(3) without time zone"},
        {"feito", "boolean"}}},
      {"caído", {{"a", "integer"}, {"c", "integer"}}},
      {"sem_colunas", {}},
  };
  EXPECT_EQ(entries(inspector.get_table_structure()), expected);
  EXPECT_TRUE(messages.boxes.empty());
}

TEST(PostgresStructure, TablesOnlyOutsideTheDefaultSchemaGiveAnEmptyStructure) {
  PgSchema schema, other;
  other.execute("CREATE TABLE fora (a INTEGER)");
  RecordingMessages messages;
  // Keyword-free: found by the probe.
  DatabaseInspector inspector(schema.tail(), messages);
  EXPECT_EQ(display_name(inspector.db_type), "PostgreSQL");
  EXPECT_TRUE(inspector.get_table_structure().empty());
  EXPECT_TRUE(messages.boxes.empty());
}

TEST(MariaDbStructure, ListsBaseTablesOfTheDatabaseWithColumnTypes) {
  MariaDbDatabase db, other;
  db.execute(
      "CREATE TABLE `Zé \"aspas\" ``crase`` e espaço` (id INTEGER, `nome completo` VARCHAR(50), "
      "preço NUMERIC(10,2), nota TEXT, tipo ENUM('a','b'))");
  db.execute("CREATE TABLE `Agenda` (x CHAR(2) NOT NULL)");
  db.execute("CREATE VIEW visão AS SELECT 1 AS um");
  other.execute("CREATE TABLE fora (a INTEGER)");

  RecordingMessages messages;
  DatabaseInspector inspector("mysql://" + db.tail(), messages);
  EXPECT_EQ(display_name(inspector.db_type), "MySQL");
  const Entries expected = {
      {"Agenda", {{"x", "char(2)"}}},
      {"Zé \"aspas\" `crase` e espaço",
       {{"id", "int(11)"},
        {"nome completo", "varchar(50)"},
        {"preço", "decimal(10,2)"},
        {"nota", "text"},
        {"tipo", "enum('a','b')"}}},
  };
  EXPECT_EQ(entries(inspector.get_table_structure()), expected);
  EXPECT_TRUE(messages.boxes.empty());
}

TEST(MariaDbStructure, KeywordFreeTextIsFoundByTheProbeAndRead) {
  MariaDbDatabase db;
  db.execute("CREATE TABLE t (a INTEGER)");
  RecordingMessages messages;
  DatabaseInspector inspector(db.tail(), messages);
  EXPECT_EQ(display_name(inspector.db_type), "MySQL");
  EXPECT_EQ(entries(inspector.get_table_structure()), (Entries{{"t", {{"a", "int(11)"}}}}));
  EXPECT_TRUE(messages.boxes.empty());
}

// A refused login shows the client's own message in the box. The wrong password carries reserved
// characters, percent-encoded, so the text still parses.
TEST(ServerStructure, RefusedLoginShowsTheClientMessage) {
  const ServerAddress pg = postgres_server(), my = mariadb_server();
  ServerAddress bad_pg = pg, bad_my = my;
  bad_pg.password = bad_my.password = "a@b:c/d#e%f?g";
  // libpq's default (sslmode=prefer) tries again in clear after a login over TLS was refused, and names
  // both attempts, one line each (joined in the box).
  const std::string pg_refused = "connection to server at \"127.0.0.1\", port " + pg.port +
                                 " failed: FATAL:  password authentication failed for user \"" + pg.user + "\"";
  struct Case {
    std::string text, kind, message;
  } cases[] = {
      {"postgresql://" + bad_pg.url_tail(), "PostgreSQL", pg_refused + " " + pg_refused},
      {"postgresql://" + bad_pg.url_tail() + "?sslmode=disable", "PostgreSQL", pg_refused},
      {"mysql://" + bad_my.url_tail(), "MySQL",
       "Access denied for user '" + my.user + "'@'127.0.0.1' (using password: YES)"},
      {"postgresql://" + pg.user + ":" + percent_encode(pg.password) + "@127.0.0.1:" + pg.port + "/nao_existe_db",
       "PostgreSQL",
       "connection to server at \"127.0.0.1\", port " + pg.port +
           " failed: FATAL:  database \"nao_existe_db\" "
           "does not exist"},
      {"mysql://" + my.user + ":" + percent_encode(my.password) + "@127.0.0.1:" + my.port + "/nao_existe_db", "MySQL",
       "Unknown database 'nao_existe_db'"},
      {"postgresql://u:p@127.0.0.1:porta/db", "PostgreSQL", "URL de banco de dados inválida: porta \"porta\""},
  };
  for (const Case& c : cases) {
    RecordingMessages messages;
    DatabaseInspector inspector(c.text, messages);
    EXPECT_EQ(display_name(inspector.db_type), c.kind);
    EXPECT_TRUE(inspector.get_table_structure().empty());
    const std::vector<RecordedBox> expected = {{"Erro", "Erro ao acessar o banco de dados: " + c.message}};
    EXPECT_EQ(messages.boxes, expected) << c.text;
  }
}

TEST(ServerStructure, ClosedPortShowsTheConnectionFailure) {
  const RefusingPort refusing;
  const std::string& port = refusing.port();
  RecordingMessages messages;
  DatabaseInspector inspector("postgresql://u:p@127.0.0.1:" + port + "/db", messages);
  EXPECT_TRUE(inspector.get_table_structure().empty());
  ASSERT_EQ(messages.boxes.size(), 1u);
  EXPECT_EQ(messages.boxes[0].text, "Erro ao acessar o banco de dados: connection to server at \"127.0.0.1\", port " +
                                        port +
                                        " failed: Connection refused Is the server running on that host "
                                        "and accepting TCP/IP connections?");
}

}  // namespace
