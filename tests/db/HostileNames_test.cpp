// Table and column names that hold every quote character, brackets, ';', '--', line breaks and non-Latin
// letters, on every kind: the structure reader gives them back exactly and an import fills them, with
// cells of SQL text stored as text. And a password of ODBC separators through psqlODBC.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "db/DatabaseInspector.h"
#include "db/access/identifiers.h"
#include "db/TextToDatabase.h"
#include "db/access/open_database.h"
#include "tests/db/server_fixtures.h"
#include "tests/db/PgSchema.h"
#include "tests/db/MariaDbDatabase.h"
#include "tests/support/database_kind_printer.h"
#include "tests/support/RecordingMessages.h"
#include "tests/support/system_files.h"
#include "tests/support/TempDir.h"

namespace {

// See keep_odbc_installer_loaded (tests/support/system_files.h).
const bool kOdbcInstKept = keep_odbc_installer_loaded();

// Each column name shows one hazard; the values are SQL text that must arrive as plain text.
struct HostileColumn {
  std::string name, value;
};

const std::vector<HostileColumn> kColumns = {
    {"aspas \"duplas\"", "'); DROP TABLE t; --"},
    {"aspas 'simples'", "x' OR '1'='1"},
    {"crase `um`", "`; DELETE FROM t; `"},
    {"colchete [dois] ]]", "]; SELECT 1; --["},
    {"ponto;e--traço", "1; --"},
    {"linha\nnova\r\nvolta", "a\nb"},
    {"Ωμέγα Имя 名前", "/* nada */ NULL"},
};

// A table name with all of it at once, short enough for PostgreSQL's 63 bytes with a prefix of 11.
const std::string kTableName = "T \"a\" 'b' `c` [d];--\nЯ表";

// The Debian SQLite ODBC driver stands for SQL Server here, and it takes less than SQL Server would:
// - it has only the narrow API, so the driver manager narrows our statement text one UTF-16 unit to one
//   byte ("Я" becomes "/", and a name of Latin-1 letters comes back cut short);
// - its own scan of the statement (for '?' and for a second statement) knows no brackets: a ';' inside
//   a bracketed name is "only one SQL statement allowed", and a lone quote hides the parameters;
// - the SQLite engine reads a bracketed name up to its first ']', knowing no doubling.
// So through it the names keep the quotes in pairs, backticks, '[', '--', '/*' and line breaks.
std::vector<HostileColumn> for_the_narrow_sqlite_driver(std::vector<HostileColumn> columns) {
  for (HostileColumn& c : columns) {
    std::erase(c.name, ']');
    if (c.name.starts_with("ponto")) c.name = "ponto e--traco /*";
    if (c.name.starts_with("Ωμέγα")) c.name = "sem letras de fora";
  }
  return columns;
}

class HostileNames : public ::testing::Test {
 protected:
  // Creates the table, reads the structure as the window would, imports one row and reads it back.
  void check(DatabaseKind kind, const std::string& text, DatabaseKind ddl_kind, const std::string& table,
             const std::vector<HostileColumn>& made = kColumns) {
    SCOPED_TRACE(std::string(display_name(kind)) + " " + text);
    std::string ddl = "CREATE TABLE " + quote_identifier(ddl_kind, table) + " (";
    std::string select = "SELECT ";
    for (size_t k = 0; k < made.size(); ++k) {
      ddl += (k ? ", " : "") + quote_identifier(ddl_kind, made[k].name) + " VARCHAR(40)";
      select += (k ? ", " : "") + quote_identifier(ddl_kind, made[k].name);
    }
    open_database(kind, text)->execute(ddl + ")");

    RecordingMessages messages;
    DatabaseInspector inspector(text, messages);
    ASSERT_EQ(inspector.db_type, kind);
    const TableStructure structure = inspector.get_table_structure();
    ASSERT_EQ(messages.boxes.size(), 0u) << messages.boxes[0].text;
    const std::vector<Column>* columns = structure.find(table);
    ASSERT_NE(columns, nullptr) << "the table was not read back under its own name";
    std::vector<std::string> read_names, made_names;
    for (const Column& column : *columns) read_names.push_back(column.name);
    for (const HostileColumn& c : made) made_names.push_back(c.name);
    EXPECT_EQ(read_names, made_names);

    // The file holds the columns in reverse order, so each name must reach its own value.
    FieldMapping mapping;
    std::vector<std::optional<std::string>> cells(made.size());
    TextRow stored;
    for (size_t k = 0; k < made.size(); ++k) {
      mapping.emplace_back(made[k].name, made.size() - 1 - k);
      cells[made.size() - 1 - k] = made[k].value;
      stored.push_back(made[k].value);
    }
    const Rows rows = Rows::from_cells({cells});
    TextToDatabase importer(text, messages);
    EXPECT_TRUE(importer.insert_data(table, mapping, &rows, true));
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.boxes[0].text,
              "Importação concluída para " + std::string(display_name(kind)) + "!\n\nLinhas importadas com sucesso: 1");
    EXPECT_EQ(open_database(kind, text)->query(select + " FROM " + quote_identifier(ddl_kind, table)),
              (std::vector<TextRow>{stored}));
  }
};

TEST_F(HostileNames, SQLite) {
  TempDir dir;
  check(DatabaseKind::kSqlite, (dir / "nomes.db").string(), DatabaseKind::kSqlite, kTableName);
}

TEST_F(HostileNames, PostgreSQL) {
  PgSchema schema;
  check(DatabaseKind::kPostgres, "postgresql://" + schema.tail(), DatabaseKind::kPostgres, kTableName);
}

TEST_F(HostileNames, MariaDB) {
  MariaDbDatabase database;
  check(DatabaseKind::kMysql, "mysql://" + database.tail(), DatabaseKind::kMysql, kTableName);
}

// The SQL Server kind quotes with brackets, doubling ']'; here the SQLite driver stands for SQL Server.
TEST_F(HostileNames, SqlServerKindThroughTheSqliteDriver) {
  check(DatabaseKind::kSqlServer, "mssql_sqlite", DatabaseKind::kSqlite, unique_name("T \"a\" 'b' `c` [d --\n"),
        for_the_narrow_sqlite_driver(kColumns));
}

// The ODBC structure reader with Unicode drivers in front of the servers: every name comes back whole.
// (Neither server takes the SQL Server kind's brackets, so nothing is imported this way.)
TEST_F(HostileNames, OdbcStructureReaderThroughUnicodeDrivers) {
  PgSchema schema;
  MariaDbDatabase database;
  std::string pg_ddl = "CREATE TABLE " + quote_identifier(DatabaseKind::kPostgres, kTableName) + " (",
              my_ddl = "CREATE TABLE " + quote_identifier(DatabaseKind::kMysql, kTableName) + " (";
  std::vector<Column> expected;
  for (size_t k = 0; k < kColumns.size(); ++k) {
    pg_ddl += (k ? ", " : "") + quote_identifier(DatabaseKind::kPostgres, kColumns[k].name) + " INTEGER";
    my_ddl += (k ? ", " : "") + quote_identifier(DatabaseKind::kMysql, kColumns[k].name) + " INTEGER";
  }
  schema.execute(pg_ddl + ")");
  database.execute(my_ddl + ")");
  const auto credentials = [](const ServerAddress& s) {
    return percent_encode(s.user) + ":" + percent_encode(s.password);
  };
  struct Case {
    std::string text;
    DatabaseKind kind;
  } cases[] = {
      {credentials(postgres_server()) + "@mssql_pg?" + schema.odbc_option(), DatabaseKind::kSqlServer},
      {"mssql+odbc://" + credentials(mariadb_server()) + "@mmb_mysql?DATABASE=" + database.name(),
       DatabaseKind::kSqlServer},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    RecordingMessages messages;
    DatabaseInspector inspector(c.text, messages);
    EXPECT_EQ(inspector.db_type, c.kind);
    const TableStructure structure = inspector.get_table_structure();
    ASSERT_EQ(messages.boxes.size(), 0u) << messages.boxes[0].text;
    EXPECT_EQ(structure.names(), std::vector<std::string>{kTableName});
    const std::vector<Column>* columns = structure.find(kTableName);
    ASSERT_NE(columns, nullptr);
    std::vector<std::string> names;
    for (const Column& column : *columns) names.push_back(column.name);
    std::vector<std::string> made;
    for (const HostileColumn& column : kColumns) made.push_back(column.name);
    EXPECT_EQ(names, made);
  }
}

// psqlODBC (DatabaseInspector_odbc_test.cpp has MariaDB's driver): the braced PWD reaches the driver
// whole, as the password and nothing else; the "UID=" inside it changes no user. The role is made by the
// test servers' superuser over their socket, since the test user may not make roles.
TEST(OdbcPassword, SeparatorsReachPsqlOdbcAsThePasswordOnly) {
  const ServerAddress s = postgres_server();
  const std::string socket = percent_encode(required_env("MMB_TEST_SERVERS_DIR") + "/pg/sock");
  const auto superuser = [&] {
    return open_database(DatabaseKind::kPostgres, "postgresql://postgres@" + socket + ":" + s.port + "/" + s.database);
  };
  const std::string role = unique_name("mmb_chave"), password = "a;b}c{d=e;UID=" + s.user + "}";
  superuser()->execute("CREATE ROLE " + role + " LOGIN PASSWORD 'a;b}c{d=e;UID=" + s.user + "}'");
  struct DropRole {
    std::function<std::unique_ptr<Connection>()> superuser;
    std::string role;
    ~DropRole() {
      try {
        superuser()->execute("DROP ROLE " + role);
      } catch (...) {
      }
    }
  } drop{superuser, role};
  for (const std::string& text : {role + ":" + percent_encode(password) + "@mssql_pg",
                                  "mssql+odbc://" + role + ":" + percent_encode(password) + "@" + s.host + "/" +
                                      s.database + "?driver=PostgreSQL+Unicode&Port=" + s.port}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(open_database(DatabaseKind::kSqlServer, text)->query("SELECT current_user"),
              (std::vector<TextRow>{{role}}));
  }
}

}  // namespace
