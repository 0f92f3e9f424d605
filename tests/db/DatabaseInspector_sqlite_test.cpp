// Structure reading on SQLite files: names that need quoting, declared types, what counts as a table, and
// the failures that reach the error box.
#include <gtest/gtest.h>

#include "db/DatabaseDetector.h"
#include "db/DatabaseInspector.h"
#include "common/file_names.h"
#include "db/access/SqliteConnection.h"
#include "tests/db/server_fixtures.h"
#include "tests/support/RecordingMessages.h"
#include "tests/support/RefusingPort.h"
#include "tests/support/test_env.h"
#include "tests/support/TempDir.h"
#include "tests/support/ScopedWorkingDir.h"

namespace {

using Columns = std::vector<Column>;

void run_sql(const std::filesystem::path& file, const std::string& sql) {
  SqliteConnection(utf8_of(file)).execute(sql);
}

std::vector<std::pair<std::string, Columns>> entries(const TableStructure& structure) {
  return {structure.begin(), structure.end()};
}

TEST(SqliteStructure, ReadsTablesInCatalogOrderWithQuotedNamesAndDeclaredTypes) {
  TempDir dir;
  const auto file = dir / "base.db";
  run_sql(file, R"(
    CREATE TABLE "clientes ""vip"" ção" (id INTEGER PRIMARY KEY AUTOINCREMENT, "nome completo" VARCHAR(50),
                                         preço NUMERIC(10,2), nota TEXT, livre);
    CREATE TABLE "it's [x]" ("a""b" INTEGER);
    CREATE VIEW visão AS SELECT 1 AS um;
    CREATE INDEX idx ON "it's [x]" ("a""b");
  )");
  RecordingMessages messages;
  DatabaseInspector inspector(file.string(), messages);
  EXPECT_EQ(display_name(inspector.db_type), "SQLite");
  const TableStructure structure = inspector.get_table_structure();
  const std::vector<std::pair<std::string, Columns>> expected = {
      {"clientes \"vip\" ção",
       {{"id", "INTEGER"},
        {"nome completo", "VARCHAR(50)"},
        {"preço", "NUMERIC(10,2)"},
        {"nota", "TEXT"},
        {"livre", ""}}},
      {"sqlite_sequence", {{"name", ""}, {"seq", ""}}},
      {"it's [x]", {{"a\"b", "INTEGER"}}},
  };
  EXPECT_EQ(entries(structure), expected);
  EXPECT_EQ(entries(inspector.tables()), expected);
  EXPECT_TRUE(messages.boxes.empty());
}

// A database whose folder and name hold letters outside ASCII opens by its UTF-8 name, and SQLite makes the
// file under that name, not under its bytes read in another code page (Windows' ANSI one).
TEST(SqliteStructure, AFileInAFolderWithAccentsOpensByItsName) {
  TempDir dir;
  std::filesystem::create_directories(dir / "Usuários/João/Planilhas");
  const std::string path = dir.file("Usuários/João/Planilhas/cadastro ação.db");
  run_sql(path_from_utf8(path), "CREATE TABLE vendas (mês TEXT)");
  EXPECT_TRUE(std::filesystem::is_regular_file(path_from_utf8(path)));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "Usuários/João/Planilhas"), {}), 1);
  RecordingMessages messages;
  DatabaseInspector inspector(path, messages);
  EXPECT_EQ(display_name(inspector.db_type), "SQLite");
  EXPECT_EQ(entries(inspector.get_table_structure()),
            (std::vector<std::pair<std::string, Columns>>{{"vendas", {{"mês", "TEXT"}}}}));
  EXPECT_TRUE(messages.boxes.empty());
}

TEST(SqliteStructure, EmptyDatabaseGivesEmptyStructureWithoutABox) {
  TempDir dir;
  run_sql(dir / "vazio.db", "PRAGMA user_version = 1");
  RecordingMessages messages;
  EXPECT_TRUE(DatabaseInspector((dir / "vazio.db").string(), messages).get_table_structure().empty());
  EXPECT_TRUE(messages.boxes.empty());
}

TEST(SqliteStructure, MissingFileInAnExistingFolderIsCreatedEmpty) {
  TempDir dir;
  const auto file = dir / "novo.sqlite3";
  RecordingMessages messages;
  EXPECT_TRUE(DatabaseInspector(file.string(), messages).get_table_structure().empty());
  EXPECT_TRUE(messages.boxes.empty());
  EXPECT_TRUE(std::filesystem::is_regular_file(file));
}

// No keyword, no file, no server answers: the bare word becomes a new SQLite file in the working folder, and
// the next reading finds that file without probing.
TEST(SqliteStructure, BareWordThatNoProbeReachesBecomesANewFile) {
  TempDir dir;
  ScopedWorkingDir cwd(dir.path());
  RecordingMessages messages;
  DatabaseInspector first("vendas", messages);
  EXPECT_EQ(display_name(first.db_type), "SQLite");
  EXPECT_FALSE(std::filesystem::exists(dir / "vendas"));
  EXPECT_TRUE(first.get_table_structure().empty());
  EXPECT_TRUE(std::filesystem::is_regular_file(dir / "vendas"));
  EXPECT_EQ(display_name(DatabaseDetector::auto_detect_by_connection("vendas")), "SQLite");
  EXPECT_TRUE(messages.boxes.empty());
}

// A text with no kind's hint shaped like a server address (a user, with or without a password, before "@",
// or host:port) that no probe reaches is not opened as a file: the box says that no server answered there, and
// the working folder stays empty, so no password becomes a file's name. (A host name that cannot be looked up:
// NameLookup_test.)
TEST(SqliteStructure, AServerAddressThatNoProbeReachesCreatesNoFile) {
  TempDir dir;
  ScopedWorkingDir cwd(dir.path());
  const RefusingPort refusing;
  const std::string texts[] = {
      "admin:S3cret@localhost:" + refusing.port(),
      "admin@localhost",
      "admin@127.0.0.1:" + refusing.port(),
      "usuario:senha@meu_dsn",
      "admin:S3cret@127.0.0.1:" + refusing.port(),
      "127.0.0.1:" + refusing.port(),
      "admin:S3cret@127.0.0.1:" + refusing.port() + "/vendas",
      "[::1]:" + refusing.port(),
  };
  for (const std::string& text : texts) {
    RecordingMessages messages;
    DatabaseInspector inspector(text, messages);
    EXPECT_EQ(display_name(inspector.db_type), "SQLite") << text;
    EXPECT_TRUE(inspector.get_table_structure().empty()) << text;
    EXPECT_EQ(messages.boxes,
              (std::vector<RecordedBox>{
                  {"Erro",
                   "Erro ao acessar o banco de dados: nenhum servidor respondeu nesse endereço (PostgreSQL e "
                   "MySQL foram tentados); um texto com usuário antes de @ (com ou sem senha), ou com "
                   "host:porta, não é aberto como arquivo SQLite, e nenhum arquivo foi criado"}}))
        << text;
    EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << text;
  }
}

// Only those shapes: an "@" with nothing after it, a colon without a port and an SQLite suffix are still
// paths.
TEST(SqliteStructure, TextsNotShapedLikeAServerAddressStayFiles) {
  TempDir dir;
  ScopedWorkingDir cwd(dir.path());
  for (const std::string text : {"copia@", "vendas:antigas", "ana:x@copia.db"}) {
    RecordingMessages messages;
    EXPECT_TRUE(DatabaseInspector(text, messages).get_table_structure().empty()) << text;
    EXPECT_TRUE(messages.boxes.empty()) << text;
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / text)) << text;
  }
}

struct FailureCase {
  const char* name;
  const char* path;  // inside the scratch folder
  const char* message;
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.path; }

class SqliteStructureFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(SqliteStructureFailure, ShowsTheEngineMessageAndReturnsEmpty) {
  TempDir dir;
  std::filesystem::create_directory(dir / "pasta");
  write_file(dir / "texto.db",
             "isto não é um banco de dados SQLite, só texto comum com mais de cem bytes para "
             "que o SQLite leia um cabeçalho inteiro e o recuse.\n");
  RecordingMessages messages;
  DatabaseInspector inspector((dir / GetParam().path).string(), messages);
  EXPECT_EQ(display_name(inspector.db_type), "SQLite");
  EXPECT_TRUE(inspector.get_table_structure().empty());
  EXPECT_TRUE(inspector.tables().empty());
  const std::vector<RecordedBox> expected = {
      {"Erro", std::string("Erro ao acessar o banco de dados: ") + GetParam().message}};
  EXPECT_EQ(messages.boxes, expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, SqliteStructureFailure,
                         testing::Values(FailureCase{"Folder", "pasta", "unable to open database file"},
                                         FailureCase{"MissingFolder", "nao_existe/base.db",
                                                     "unable to open database file"},
                                         FailureCase{"NotADatabase", "texto.db", "file is not a database"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct SqliteUrlCase {
  const char* name;
  const char* file;  // in the scratch folder
  bool absolute;     // sqlite:////absolute/path, else sqlite:///path relative to the working folder
};

void PrintTo(const SqliteUrlCase& c, std::ostream* out) { *out << c.name; }

class SqliteUrl : public testing::TestWithParam<SqliteUrlCase> {};

// sqlite:///path opens the file at the path, whatever its suffix or its keywords, and makes no file named
// after the text.
TEST_P(SqliteUrl, OpensTheFileAtThePath) {
  TempDir dir;
  ScopedWorkingDir cwd(dir.path());
  std::filesystem::create_directory(dir / "oracle");
  const auto file = dir / GetParam().file;
  run_sql(file, "CREATE TABLE t (a VARCHAR(5))");
  const std::string text =
      std::string("sqlite:///") + (GetParam().absolute ? file.string() : std::string(GetParam().file));
  RecordingMessages messages;
  DatabaseInspector inspector(text, messages);
  EXPECT_EQ(display_name(inspector.db_type), "SQLite");
  const std::vector<std::pair<std::string, Columns>> expected = {{"t", {{"a", "VARCHAR(5)"}}}};
  EXPECT_EQ(entries(inspector.get_table_structure()), expected);
  EXPECT_TRUE(messages.boxes.empty());
  size_t files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) files += entry.is_regular_file();
  EXPECT_EQ(files, 1u);
}

INSTANTIATE_TEST_SUITE_P(Cases, SqliteUrl,
                         testing::Values(SqliteUrlCase{"AbsoluteNoSuffix", "semsufixo", true},
                                         SqliteUrlCase{"AbsoluteDbSuffix", "base.db", true},
                                         SqliteUrlCase{"RelativeNoSuffix", "oracle/postgres", false},
                                         SqliteUrlCase{"RelativeSqliteSuffix", "mysql.sqlite", false},
                                         SqliteUrlCase{"RelativeAtAndColon", "ana:x@copia", false},
                                         SqliteUrlCase{"AbsoluteAtAndPort", "u@h:5432", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A sqlite URL whose folder is missing fails like the path it names.
TEST(SqliteStructure, SqliteUrlInAMissingFolderShowsTheEngineMessage) {
  TempDir dir;
  RecordingMessages messages;
  DatabaseInspector inspector("sqlite:///" + (dir / "falta" / "base").string(), messages);
  EXPECT_EQ(display_name(inspector.db_type), "SQLite");
  EXPECT_TRUE(inspector.get_table_structure().empty());
  EXPECT_EQ(messages.boxes,
            (std::vector<RecordedBox>{{"Erro", "Erro ao acessar o banco de dados: unable to open database file"}}));
  EXPECT_FALSE(std::filesystem::exists(dir / "falta"));
}

}  // namespace
