// The test import: the same import ending in ROLLBACK. On every kind its box counts what the real import of
// the same rows into the same table then commits, lists the same failed rows, and leaves the table as it
// was; what a COMMIT would refuse (deferred constraints) is reported, a cancel and a lost connection end in
// boxes that claim nothing was written, and nothing was.
#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/row_import.h"
#include "db/TextToDatabase.h"
#include "db/access/open_database.h"
#include "db/access/SqliteConnection.h"
#include "tests/db/ImportTarget.h"
#include "tests/db/WatchedConnection.h"
#include "tests/support/RecordingMessages.h"
#include "tests/support/ThrowawayServer.h"
#include "tests/support/TempDir.h"

namespace {

using Cells = ImportTarget::Cells;

const std::string kTestTitle = "Resultado do Teste";

// The lines of a text.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  lines.push_back(text.substr(start));
  return lines;
}

// A test's box taken apart: its counts and listed lines, and the lines after the blank one (what only a
// COMMIT checks, the counters).
struct TestBox {
  size_t would_import = 0;
  size_t would_fail = 0;
  std::vector<std::string> listed;
  std::vector<std::string> notes;
};

// "N linha(s) ..." at the start of `text`; fails the test when no number is there.
size_t leading_count(const std::string& text) {
  size_t digits = 0;
  while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits]))) ++digits;
  EXPECT_GT(digits, 0u) << text;
  return digits == 0 ? 0 : std::stoul(text.substr(0, digits));
}

TestBox parse_test_box(const RecordedBox& box) {
  EXPECT_EQ(box.title, kTestTitle) << box.text;
  const std::vector<std::string> lines = lines_of(box.text);
  TestBox out;
  const std::string head = "Nada foi gravado. ";
  if (lines.empty() || lines[0].rfind(head, 0) != 0) {
    ADD_FAILURE() << "not a test's box: " << box.text;
    return out;
  }
  const std::string counts = lines[0].substr(head.size());
  out.would_import = leading_count(counts);
  const size_t semicolon = counts.find("; ");
  EXPECT_NE(semicolon, std::string::npos) << counts;
  const std::string failing = counts.substr(semicolon + 2);
  if (failing == "nenhuma linha falharia.") {
    out.would_fail = 0;
  } else {
    out.would_fail = leading_count(failing);
    EXPECT_TRUE(failing.ends_with(out.would_fail == 1 ? " linha falharia:" : " linhas falhariam:")) << failing;
  }
  EXPECT_TRUE(counts.substr(0, semicolon)
                  .ends_with(out.would_import == 1 ? " linha seria importada" : " linhas seriam importadas"))
      << counts;
  size_t k = 1;
  for (; k < lines.size() && !lines[k].empty(); ++k) out.listed.push_back(lines[k]);
  EXPECT_LT(k, lines.size()) << "no blank line before the notes: " << box.text;
  for (++k; k < lines.size(); ++k) out.notes.push_back(lines[k]);
  return out;
}

// The import's summary that a test's counts and lines announce.
std::string announced_summary(DatabaseKind kind, const TestBox& test) {
  std::string out = "Importação concluída para " + std::string(display_name(kind)) +
                    "!\n\nLinhas importadas com sucesso: " + std::to_string(test.would_import);
  if (test.would_fail > 0) {
    out += "\nLinhas com erro: " + std::to_string(test.would_fail);
    for (const std::string& line : test.listed) out += "\n" + line;
  }
  return out;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class TestImport : public ::testing::TestWithParam<TargetKind> {
 protected:
  void SetUp() override { target = make_target(GetParam()); }

  // Runs one import of `mode` through TextToDatabase and returns the one box shown.
  RecordedBox run(ImportMode mode, const std::string& table, const FieldMapping& mapping, const Rows& rows,
                  bool* shown = nullptr) {
    RecordingMessages messages;
    TextToDatabase importer(target->connection_text(), messages);
    const bool result = importer.insert_data(table, mapping, &rows, true, mode);
    if (shown) *shown = result;
    EXPECT_EQ(messages.boxes.size(), 1u);
    return messages.boxes.empty() ? RecordedBox{} : messages.boxes.front();
  }
  std::vector<Cells> table_rows(const std::string& table) {
    return target->rows("SELECT linha, n, codigo FROM " + target->quote(table) + " ORDER BY linha");
  }

  std::unique_ptr<ImportTarget> target;
};

// Forty rows, every third without its NOT NULL code (fails everywhere) and every seventh with a number that
// is no integer (fails where types are strict): more failures than the box lists. The table already holds a
// row, which the test must leave alone with the rest of the table.
TEST_P(TestImport, CountsWhatTheImportThenCommitsAndLeavesTheTableAsItWas) {
  const std::string t = unique_name("teste");
  target->execute("CREATE TABLE " + target->quote(t) + " (linha INTEGER, n INTEGER, codigo VARCHAR(5) NOT NULL)");
  target->execute("INSERT INTO " + target->quote(t) + " (linha, n, codigo) VALUES (1, 1, 'antes')");
  std::vector<Cells> cells;
  for (size_t i = 0; i < 40; ++i) {
    const Cells::value_type code = i % 3 == 1 ? std::nullopt : Cells::value_type("c" + std::to_string(i));
    cells.push_back({std::to_string(i + 2), i % 7 == 3 ? "sete" : std::to_string(i), code});
  }
  const Rows rows = Rows::from_cells(cells);
  const FieldMapping mapping{{"linha", 0}, {"n", 1}, {"codigo", 2}};
  const std::vector<Cells> before = table_rows(t);

  bool shown = false;
  const RecordedBox tried = run(ImportMode::kTest, t, mapping, rows, &shown);
  EXPECT_TRUE(shown);
  const TestBox test = parse_test_box(tried);
  EXPECT_EQ(table_rows(t), before) << "the test left rows in the table";
  EXPECT_EQ(test.would_import + test.would_fail, rows.size());
  EXPECT_GE(test.would_fail, 13u);
  EXPECT_EQ(test.listed.size(), kListedErrorLines);
  EXPECT_EQ(lines_of(tried.details).size(), test.would_fail);

  // What only a COMMIT checks, then the counters that a ROLLBACK does not take back, named for the kind.
  struct Notes {
    TargetKind kind;
    std::vector<std::string> first, second;  // texts the note holds; `second` empty for no second note
  } const kNotes[] = {
      {TargetKind::kSqlite, {"COMMIT", "bloqueio"}, {}},
      {TargetKind::kPostgres, {"SET CONSTRAINTS ALL IMMEDIATE", "COMMIT"}, {"sequências", "ROLLBACK"}},
      {TargetKind::kMariaDb, {"COMMIT"}, {"AUTO_INCREMENT", "ROLLBACK"}},
      {TargetKind::kOdbcSqlite, {"SQL Server", "COMMIT"}, {"IDENTITY", "ROLLBACK"}},
  };
  for (const Notes& n : kNotes) {
    if (n.kind != GetParam()) continue;
    ASSERT_EQ(test.notes.size(), n.second.empty() ? 1u : 2u) << tried.text;
    for (const std::string& part : n.first) EXPECT_TRUE(contains(test.notes[0], part)) << test.notes[0];
    for (const std::string& part : n.second) EXPECT_TRUE(contains(test.notes[1], part)) << test.notes[1];
    EXPECT_FALSE(contains(test.notes[0], "Galera")) << test.notes[0];
  }

  const RecordedBox imported = run(ImportMode::kImport, t, mapping, rows);
  EXPECT_EQ(imported.title, "Resultado da Importação");
  EXPECT_EQ(imported.text, announced_summary(target->db_type(), test));
  EXPECT_EQ(imported.details, tried.details);
  EXPECT_EQ(table_rows(t).size(), before.size() + test.would_import);
}

// Nothing fails: one line says so, and a second test and the import agree with it.
TEST_P(TestImport, NothingFailingIsSaidInOneLine) {
  const std::string t = unique_name("bom");
  target->execute("CREATE TABLE " + target->quote(t) + " (linha INTEGER, n INTEGER, codigo VARCHAR(5) NOT NULL)");
  const Rows rows = Rows::from_cells({{"2", "1", "a"}});
  const FieldMapping mapping{{"linha", 0}, {"n", 1}, {"codigo", 2}};
  for (int round = 0; round < 2; ++round) {
    const RecordedBox tried = run(ImportMode::kTest, t, mapping, rows);
    EXPECT_EQ(lines_of(tried.text).at(0), "Nada foi gravado. 1 linha seria importada; nenhuma linha falharia.");
    EXPECT_EQ(lines_of(tried.text).at(1), "");
    EXPECT_EQ(tried.details, "");
  }
  EXPECT_TRUE(table_rows(t).empty());
  EXPECT_EQ(run(ImportMode::kImport, t, mapping, rows).text, "Importação concluída para " +
                                                                 std::string(display_name(target->db_type())) +
                                                                 "!\n\nLinhas importadas com sucesso: 1");
}

INSTANTIATE_TEST_SUITE_P(Kinds, TestImport,
                         ::testing::Values(TargetKind::kSqlite, TargetKind::kPostgres, TargetKind::kMariaDb,
                                           TargetKind::kOdbcSqlite),
                         kind_name);

// A connection to an SQLite file with foreign keys on, as a user's own build of SQLite may have them.
std::unique_ptr<Connection> sqlite_with_foreign_keys(const std::string& path) {
  auto connection = std::make_unique<SqliteConnection>(path);
  connection->execute("PRAGMA foreign_keys = ON");
  return connection;
}

// What a COMMIT would refuse, reported by the test before its ROLLBACK with the server's own words: the test
// says no row would be imported, and the import of the same rows then fails at its COMMIT and leaves
// nothing. A check that passes, and violations the table held before the rows (which the COMMIT does not
// count), change nothing: the test counts the rows and the import commits them.
TEST(TestImportDeferred, WhatTheCommitWouldRefuseIsReportedAndTheImportThenFails) {
  struct Case {
    std::string name;
    TargetKind kind;
    std::vector<std::string> ddl;
    std::vector<std::vector<std::optional<std::string>>> cells;
    std::optional<std::string> refusal;  // a text of the COMMIT's failure, or none when it succeeds
  } const cases[] = {
      {"PostgreSQL deferred unique",
       TargetKind::kPostgres,
       {"CREATE TABLE t (k INTEGER, CONSTRAINT chave_unica UNIQUE (k) DEFERRABLE INITIALLY DEFERRED)"},
       {{"1"}, {"2"}, {"x"}, {"1"}},
       "chave_unica"},
      {"PostgreSQL deferred unique kept",
       TargetKind::kPostgres,
       {"CREATE TABLE t (k INTEGER, CONSTRAINT chave_unica UNIQUE (k) DEFERRABLE INITIALLY DEFERRED)"},
       {{"1"}, {"2"}, {"x"}},
       std::nullopt},
      {"PostgreSQL deferred foreign key",
       TargetKind::kPostgres,
       {"CREATE TABLE pai (id INTEGER PRIMARY KEY)", "INSERT INTO pai VALUES (1)",
        "CREATE TABLE t (k INTEGER REFERENCES pai (id) DEFERRABLE INITIALLY DEFERRED)"},
       {{"1"}, {"7"}},
       "t_k_fkey"},
      {"SQLite deferred foreign key",
       TargetKind::kSqlite,
       {"CREATE TABLE pai (id INTEGER PRIMARY KEY)", "INSERT INTO pai VALUES (1)",
        "CREATE TABLE t (k INTEGER REFERENCES pai (id) DEFERRABLE INITIALLY DEFERRED)"},
       {{"1"}, {"7"}, {"8"}},
       "2 linhas testadas se referem a linhas que não existem em pai"},
      {"SQLite violation held before",
       TargetKind::kSqlite,
       {"CREATE TABLE pai (id INTEGER PRIMARY KEY)", "INSERT INTO pai VALUES (1)",
        "CREATE TABLE t (k INTEGER REFERENCES pai (id) DEFERRABLE INITIALLY DEFERRED)", "INSERT INTO t VALUES (9)"},
       {{"1"}, {"1"}},
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<ImportTarget> target = make_target(c.kind);
    // SQLite's foreign keys are on only on the connections below; the statements run with them off.
    for (const std::string& sql : c.ddl) target->execute(sql);
    const Rows rows = Rows::from_cells(c.cells);
    auto connect = [&] {
      return c.kind == TargetKind::kSqlite ? sqlite_with_foreign_keys(target->connection_text())
                                           : open_database(target->db_type(), target->connection_text());
    };
    const std::vector<Cells> before = target->rows("SELECT k FROM t");
    RecordingMessages messages;
    ImportRequest request{target->db_type(), "t", {{"k", 0}}, &rows, true};
    request.mode = ImportMode::kTest;
    {
      auto connection = connect();
      EXPECT_TRUE(import_rows(*connection, request, messages));
    }
    EXPECT_EQ(target->rows("SELECT k FROM t"), before);
    request.mode = ImportMode::kImport;
    {
      auto connection = connect();
      EXPECT_EQ(import_rows(*connection, request, messages), !c.refusal);
    }
    ASSERT_EQ(messages.boxes.size(), 2u);
    const RecordedBox& tried = messages.boxes[0];
    EXPECT_EQ(tried.title, kTestTitle);
    const std::vector<std::string> lines = lines_of(tried.text);
    if (c.refusal) {
      ASSERT_GE(lines.size(), 3u) << tried.text;
      EXPECT_EQ(lines[0],
                "Nada foi gravado. 0 linhas seriam importadas: a confirmação (COMMIT) falharia e desfaria a "
                "importação inteira.");
      EXPECT_TRUE(contains(lines[1], *c.refusal)) << lines[1];
      EXPECT_EQ(lines[2].rfind("Antes da confirmação: ", 0), 0u) << lines[2];
      EXPECT_EQ(messages.boxes[1].title, "Erro");
      EXPECT_EQ(messages.boxes[1].text.rfind("Erro ao importar dados: ", 0), 0u) << messages.boxes[1].text;
      EXPECT_EQ(target->rows("SELECT k FROM t"), before);
    } else {
      const TestBox test = parse_test_box(tried);
      EXPECT_EQ(messages.boxes[1].text, announced_summary(target->db_type(), test));
      EXPECT_EQ(target->rows("SELECT COUNT(*) FROM t"),
                (std::vector<Cells>{{std::to_string(before.size() + test.would_import)}}));
    }
  }
}

// The check names itself when it ran: SQLite's line says the foreign keys were checked only when they are on.
TEST(TestImportDeferred, SqliteNamesTheForeignKeyCheckOnlyWhenForeignKeysAreOn) {
  for (const bool on : {false, true}) {
    SCOPED_TRACE(on ? "on" : "off");
    TempDir dir;
    const std::string path = (dir / "chaves.db").string();
    open_database(DatabaseKind::kSqlite, path)->execute("CREATE TABLE t (k INTEGER)");
    const Rows rows = Rows::from_cells({{"1"}});
    RecordingMessages messages;
    auto connection = on ? sqlite_with_foreign_keys(path) : open_database(DatabaseKind::kSqlite, path);
    ImportRequest request{DatabaseKind::kSqlite, "t", {{"k", 0}}, &rows, true};
    request.mode = ImportMode::kTest;
    EXPECT_TRUE(import_rows(*connection, request, messages));
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(contains(messages.boxes[0].text, "PRAGMA foreign_key_check"), on) << messages.boxes[0].text;
  }
}

// Presses Cancel when the import reports row `at`, or when the phase after the rows begins.
class CancellingProgress : public Progress {
 public:
  explicit CancellingProgress(std::optional<uint64_t> at) : at_(at) {}
  void begin_phase(std::string_view, ProgressUnit unit, uint64_t) override {
    if (unit == ProgressUnit::kRows)
      rows_seen_ = true;
    else if (rows_seen_ && !at_)
      cancelled_ = true;
  }
  void advance(uint64_t done, uint64_t) override {
    if (at_ && done >= *at_) cancelled_ = true;
    throw_if_cancelled();
  }
  bool cancelled() const override { return cancelled_; }

 private:
  std::optional<uint64_t> at_;
  bool rows_seen_ = false;
  bool cancelled_ = false;
};

// A cancel during the rows or during the checks and the ROLLBACK: the cancelled test's box, the table as it
// was, and the import that follows commits every row.
TEST(TestImportCancel, ACancelAnywhereShowsTheCancelledTestAndLeavesTheTable) {
  for (const TargetKind kind :
       {TargetKind::kSqlite, TargetKind::kPostgres, TargetKind::kMariaDb, TargetKind::kOdbcSqlite}) {
    for (const std::optional<uint64_t> at : {std::optional<uint64_t>(500), std::optional<uint64_t>()}) {
      std::unique_ptr<ImportTarget> target = make_target(kind);
      SCOPED_TRACE(std::string(display_name(target->db_type())) + (at ? " at row 500" : " after the rows"));
      const std::string t = unique_name("cancela");
      target->execute("CREATE TABLE " + target->quote(t) + " (k INTEGER)");
      std::vector<Cells> cells;
      for (int i = 0; i < 1000; ++i) cells.push_back({std::to_string(i)});
      const Rows rows = Rows::from_cells(cells);
      CancellingProgress progress(at);
      RecordingMessages messages;
      EXPECT_FALSE(TextToDatabase(target->connection_text(), messages, progress)
                       .insert_data(t, {{"k", 0}}, &rows, true, ImportMode::kTest));
      EXPECT_EQ(messages.boxes, (std::vector<RecordedBox>{{kTestTitle, kCancelledTestText}}));
      EXPECT_TRUE(target->rows("SELECT k FROM " + target->quote(t)).empty());
      EXPECT_TRUE(TextToDatabase(target->connection_text(), messages).insert_data(t, {{"k", 0}}, &rows, true));
      EXPECT_EQ(target->rows("SELECT COUNT(*) FROM " + target->quote(t)), (std::vector<Cells>{{"1000"}}));
    }
  }
}

struct StoppedCase {
  const char* name;
  DatabaseKind kind;
  ThrowawayServer::Kind server;
};

class TestImportServerStopped : public ::testing::TestWithParam<StoppedCase> {};

// The server stops in the middle of the rows (PostgreSQL ends the session, MariaDB is killed): the test's
// error box says nothing was written and no result; once the server runs again the table is empty.
TEST_P(TestImportServerStopped, MidTestShowsTheErrorAndTheTableStaysEmpty) {
  const StoppedCase& c = GetParam();
  ThrowawayServer server(c.server);
  const std::string text = server.connection_text();
  open_database(c.kind, text)->execute("CREATE TABLE t (a INTEGER)");
  std::vector<Cells> cells;
  for (int i = 0; i < 3000; ++i) cells.push_back({std::to_string(i)});
  const Rows rows = Rows::from_cells(cells);
  RecordingMessages messages;
  WatchedConnection connection(open_database(c.kind, text), 2500, [&] { server.stop(); });
  ImportRequest request{c.kind, "t", {{"a", 0}}, &rows, true};
  request.mode = ImportMode::kTest;
  EXPECT_FALSE(import_rows(connection, request, messages));
  ASSERT_EQ(messages.boxes.size(), 1u);
  EXPECT_EQ(messages.boxes[0].title, "Erro");
  const std::string& said = messages.boxes[0].text;
  EXPECT_EQ(said.rfind("Erro ao testar a importação: ", 0), 0u) << said;
  EXPECT_TRUE(said.ends_with(std::string("\n\n") + kNothingWrittenText)) << said;
  EXPECT_FALSE(contains(said, "seriam importadas")) << said;
  server.start();
  EXPECT_EQ(open_database(c.kind, text)->query("SELECT COUNT(*) FROM t"), (std::vector<TextRow>{{"0"}}));
}

const StoppedCase kStoppedCases[] = {{"PostgreSQL", DatabaseKind::kPostgres, ThrowawayServer::Kind::kPostgres},
                                     {"MariaDB", DatabaseKind::kMysql, ThrowawayServer::Kind::kMariaDb}};

INSTANTIATE_TEST_SUITE_P(Servers, TestImportServerStopped, ::testing::ValuesIn(kStoppedCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
