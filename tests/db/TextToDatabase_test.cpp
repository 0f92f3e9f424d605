// TextToDatabase against the real clients: SQLite, PostgreSQL, MariaDB and the SQL Server path through ODBC
// (the SQLite ODBC driver and psqlODBC). After each import the table is read back and compared with the
// summary, row for row.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "db/access/identifiers.h"
#include "db/DatabaseInspector.h"
#include "db/TextToDatabase.h"
#include "db/access/open_database.h"
#include "tests/db/server_fixtures.h"
#include "tests/db/PgSchema.h"
#include "tests/db/MariaDbDatabase.h"
#include "tests/db/ImportTarget.h"
#include "tests/support/RefusingPort.h"
#include "tests/support/database_kind_printer.h"
#include "tests/support/RecordingMessages.h"
#include "tests/support/system_files.h"
#include "tests/support/test_env.h"
#include "tests/support/TempDir.h"

namespace {

using Cells = std::vector<std::optional<std::string>>;

// See keep_odbc_installer_loaded (tests/support/system_files.h).
const bool kOdbcInstKept = keep_odbc_installer_loaded();

// Enforces types strictly (PostgreSQL, MariaDB in strict mode) rather than by affinity (SQLite).
bool strict_types(TargetKind kind) { return kind == TargetKind::kPostgres || kind == TargetKind::kMariaDb; }

// What the summary box says, taken apart.
struct Summary {
  std::string db_type;
  size_t imported = 0;
  size_t failed = 0;
  std::vector<size_t> listed_rows;  // the row numbers of the error lines, in order
  std::vector<std::string> lines;
};

Summary parse_summary(const RecordedBox& box) {
  EXPECT_EQ(box.title, "Resultado da Importação");
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = box.text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(box.text.substr(start, end - start));
  lines.push_back(box.text.substr(start));
  Summary s;
  s.lines = lines;
  const std::string head = "Importação concluída para ";
  if (lines.size() < 3 || lines[0].rfind(head, 0) != 0 || lines[0].back() != '!' || !lines[1].empty()) {
    ADD_FAILURE() << "not a summary: " << box.text;
    return s;
  }
  s.db_type = lines[0].substr(head.size(), lines[0].size() - head.size() - 1);
  const std::string ok = "Linhas importadas com sucesso: ";
  EXPECT_EQ(lines[2].rfind(ok, 0), 0u) << box.text;
  s.imported = std::stoul(lines[2].substr(ok.size()));
  if (lines.size() == 3) return s;
  const std::string bad = "Linhas com erro: ";
  EXPECT_EQ(lines[3].rfind(bad, 0), 0u) << box.text;
  s.failed = std::stoul(lines[3].substr(bad.size()));
  for (size_t k = 4; k < lines.size(); ++k) {
    EXPECT_EQ(lines[k].rfind("Linha ", 0), 0u) << lines[k];
    const size_t colon = lines[k].find(": ");
    EXPECT_NE(colon, std::string::npos) << lines[k];
    EXPECT_GT(lines[k].size(), colon + 2) << "an error line without its message: " << lines[k];
    s.listed_rows.push_back(std::stoul(lines[k].substr(6, colon - 6)));
  }
  return s;
}

// A table name of this test's own (the ODBC SQLite file is shared by every test).
std::string table_name(const std::string& base) { return unique_name(base); }

class Import : public ::testing::TestWithParam<TargetKind> {
 protected:
  void SetUp() override { target = make_target(GetParam()); }

  // Imports into `table` and returns the one box shown.
  RecordedBox import(const std::string& table, const FieldMapping& mapping, const Rows* rows,
                     bool empty_as_none = true) {
    RecordingMessages messages;
    TextToDatabase importer(target->connection_text(), messages);
    EXPECT_EQ(importer.db_type, target->db_type());
    last_result = importer.insert_data(table, mapping, rows, empty_as_none);
    EXPECT_EQ(messages.boxes.size(), 1u);
    return messages.boxes.empty() ? RecordedBox{} : messages.boxes.front();
  }

  // The typed table of these tests; the column linha holds the row number, so the table shows which
  // rows went in.
  std::string create_typed_table() {
    const std::string t = table_name("tipada");
    target->execute("CREATE TABLE " + target->quote(t) +
                    " (linha INTEGER, n INTEGER, preco NUMERIC(10,2), dia DATE, codigo VARCHAR(5) NOT NULL)");
    return t;
  }
  std::set<size_t> linhas_in(const std::string& table) {
    std::set<size_t> out;
    for (const Cells& row : target->rows("SELECT linha FROM " + target->quote(table))) out.insert(std::stoul(*row[0]));
    return out;
  }

  std::unique_ptr<ImportTarget> target;
  bool last_result = false;
};

const FieldMapping kTypedMapping{{"linha", 0}, {"n", 1}, {"preco", 2}, {"dia", 3}, {"codigo", 4}};

TEST_P(Import, TableHoldsExactlyTheRowsTheSummaryCountsAsImported) {
  const std::string t = create_typed_table();
  const Rows rows = Rows::from_cells({
      {"2", " 42 ", "12.50", "2024-02-29", "abc"},    // good everywhere
      {"3", "abc", "1", "2024-01-01", "a"},           // not an integer
      {"4", "7", "1.5", "2024-02-29", ""},            // NULL into NOT NULL: fails everywhere
      {"5", "7", "x", "2024-01-01", "b"},             // not a number
      {"6", "7", "1", "2023-02-30", "c"},             // no such date
      {"7", "7", "1", "2024-01-01", "longo demais"},  // longer than VARCHAR(5)
      {"8", "", "", "", "zz"},                        // NULLs where they are allowed
      {"9", "-3", "99999999.99", "1999-12-31", "d"},
  });
  const Summary s = parse_summary(import(t, kTypedMapping, &rows));
  EXPECT_TRUE(last_result);
  EXPECT_EQ(s.db_type, display_name(target->db_type()));
  const std::set<size_t> failed = strict_types(GetParam()) ? std::set<size_t>{3, 4, 5, 6, 7} : std::set<size_t>{4};
  EXPECT_EQ(std::set<size_t>(s.listed_rows.begin(), s.listed_rows.end()), failed) << s.lines.size();
  EXPECT_EQ(s.failed, failed.size());
  EXPECT_EQ(s.imported, 8 - failed.size());
  std::set<size_t> expected_in_table;
  for (size_t n = 2; n <= 9; ++n)
    if (!failed.count(n)) expected_in_table.insert(n);
  EXPECT_EQ(linhas_in(t), expected_in_table);
  EXPECT_EQ(target->rows("SELECT codigo FROM " + target->quote(t) + " WHERE linha = 2"), (std::vector<Cells>{{"abc"}}));
}

TEST_P(Import, TwentyFiveBadRowsAreCountedAndTheFirstTenListed) {
  const std::string t = create_typed_table();
  std::vector<Cells> cells;
  std::vector<size_t> bad_rows;
  for (size_t i = 0; i < 100; ++i) {
    const size_t n = i + 2;
    const bool bad = i % 4 == 1;
    if (bad) bad_rows.push_back(n);
    cells.push_back(
        {std::to_string(n), std::to_string(i), "1.25", "2024-03-01", bad ? std::nullopt : Cells::value_type("ok")});
  }
  const Rows rows = Rows::from_cells(cells);
  const Summary s = parse_summary(import(t, kTypedMapping, &rows));
  EXPECT_EQ(s.imported, 75u);
  EXPECT_EQ(s.failed, 25u);
  EXPECT_EQ(s.listed_rows, std::vector<size_t>(bad_rows.begin(), bad_rows.begin() + 10));
  std::set<size_t> good;
  for (size_t n = 2; n < 102; ++n)
    if ((n - 2) % 4 != 1) good.insert(n);
  EXPECT_EQ(linhas_in(t), good);
}

// The empty value against a NOT NULL text column and an INTEGER column, both ways; a cell of spaces is empty.
TEST_P(Import, EmptyValuesBecomeNullOrEmptyTextByTheOption) {
  struct Case {
    bool empty_as_none;
    std::optional<std::string> cell;
    bool into_not_null;  // else into the INTEGER column
    bool fails;
    std::optional<std::string> stored;
  };
  const bool strict = strict_types(GetParam());
  const Case cases[] = {
      {true, "", true, true, {}},
      {true, "   ", true, true, {}},
      {true, std::nullopt, true, true, {}},
      {true, "", false, false, std::nullopt},
      {true, " \t ", false, false, std::nullopt},
      {false, "", true, false, ""},
      {false, "   ", true, false, ""},
      {false, std::nullopt, true, false, ""},
      {false, "", false, strict, ""},
      {false, "  ", false, strict, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("empty_as_none=" + std::to_string(c.empty_as_none) + " cell=[" + c.cell.value_or("null") + "] " +
                 (c.into_not_null ? "NOT NULL" : "INTEGER"));
    const std::string t = table_name("vazio");
    target->execute("CREATE TABLE " + target->quote(t) + " (texto VARCHAR(20) NOT NULL, numero INTEGER)");
    const Rows rows = Rows::from_cells({c.into_not_null ? Cells{c.cell, "1"} : Cells{"x", c.cell}});
    const Summary s = parse_summary(import(t, {{"texto", 0}, {"numero", 1}}, &rows, c.empty_as_none));
    EXPECT_EQ(s.failed, c.fails ? 1u : 0u);
    const auto stored =
        target->rows("SELECT " + std::string(c.into_not_null ? "texto" : "numero") + " FROM " + target->quote(t));
    if (c.fails) {
      EXPECT_TRUE(stored.empty());
    } else {
      ASSERT_EQ(stored.size(), 1u);
      EXPECT_EQ(stored[0][0], c.stored);
    }
  }
}

TEST_P(Import, TrimsTheCellAndKeepsItsInnerText) {
  const std::string t = table_name("texto");
  target->execute("CREATE TABLE " + target->quote(t) + " (valor VARCHAR(30))");
  const Rows rows = Rows::from_cells({{" 12,50 "}, {"\u00a0a  b\u3000"}, {"\xef\xbb\xbfx"}});
  const Summary s = parse_summary(import(t, {{"valor", 0}}, &rows));
  EXPECT_EQ(s.imported, 3u);
  std::multiset<std::string> stored;
  for (const Cells& row : target->rows("SELECT valor FROM " + target->quote(t))) stored.insert(*row[0]);
  EXPECT_EQ(stored, (std::multiset<std::string>{"12,50", "a  b", "\xef\xbb\xbfx"}));
}

// Names that only work quoted: spaces, accents, mixed case, a reserved word and the kind's own quote.
TEST_P(Import, QuotesTableAndColumnNames) {
  const char quote_char = GetParam() == TargetKind::kMariaDb ? '`' : '"';
  const std::string t = table_name("Tabela de") + " " + quote_char + "Vendas" + quote_char;
  const std::string a = std::string("Preço ") + quote_char + "Total" + quote_char, b = "select", c = "Código";
  target->execute("CREATE TABLE " + target->quote(t) + " (" + target->quote(a) + " VARCHAR(10), " + target->quote(b) +
                  " VARCHAR(10), " + target->quote(c) + " VARCHAR(10))");
  const Rows rows = Rows::from_cells({{"1", "2", "3"}});
  const Summary s = parse_summary(import(t, {{c, 2}, {a, 0}, {b, 1}}, &rows));
  EXPECT_EQ(s.imported, 1u) << s.lines.back();
  EXPECT_EQ(target->rows("SELECT " + target->quote(a) + ", " + target->quote(b) + ", " + target->quote(c) + " FROM " +
                         target->quote(t)),
            (std::vector<Cells>{{"1", "2", "3"}}));
}

// With no column paired the statement names no columns; each row counts as whatever the server makes of it.
TEST_P(Import, NoColumnPairedCountsWhatTheServerDoes) {
  const std::string t = table_name("nada");
  target->execute("CREATE TABLE " + target->quote(t) + " (a VARCHAR(5))");
  const Rows rows = Rows::from_cells({{"1"}, {"2"}, {"3"}});
  const Summary s = parse_summary(import(t, {}, &rows));
  EXPECT_TRUE(last_result);
  EXPECT_EQ(s.imported + s.failed, 3u);
  EXPECT_EQ(target->rows("SELECT a FROM " + target->quote(t)).size(), s.imported);
  // "INSERT INTO t () VALUES ()" is a row of defaults on MariaDB and a syntax error elsewhere.
  EXPECT_EQ(s.imported, GetParam() == TargetKind::kMariaDb ? 3u : 0u);
}

// A NUL inside a value: PostgreSQL text cannot hold it and the ODBC drivers cut the text there, so on those
// the row fails alone with a line naming the column and the character (libpq too would send the value cut
// at the NUL); SQLite and MariaDB bind the value with its length and store it whole.
TEST_P(Import, ANulInsideAValueIsStoredWholeOrFailsItsRow) {
  const std::string t = table_name("nul");
  target->execute("CREATE TABLE " + target->quote(t) + " (linha INTEGER, valor VARCHAR(30))");
  using namespace std::string_literals;
  const std::vector<std::string> values{"a\0b"s, "sem nul", "\0"s, "fim\0"s};
  std::vector<Cells> cells;
  for (size_t i = 0; i < values.size(); ++i) cells.push_back({std::to_string(i + 2), values[i]});
  const Rows rows = Rows::from_cells(cells);
  const RecordedBox box = import(t, {{"linha", 0}, {"valor", 1}}, &rows);
  const Summary s = parse_summary(box);
  std::vector<Cells> stored = target->rows("SELECT linha, valor FROM " + target->quote(t) + " ORDER BY linha");
  if (GetParam() == TargetKind::kPostgres || GetParam() == TargetKind::kOdbcSqlite) {
    EXPECT_EQ(s.imported, 1u);
    EXPECT_EQ(s.listed_rows, (std::vector<size_t>{2, 4, 5}));
    const std::string said = "o valor para a coluna valor contém o caractere U+0000 (NUL)";
    for (size_t k = 4; k < s.lines.size(); ++k) EXPECT_NE(s.lines[k].find(said), std::string::npos) << s.lines[k];
    EXPECT_EQ(stored, (std::vector<Cells>{{"3", "sem nul"}}));
  } else {
    EXPECT_EQ(s.imported, 4u) << box.text;
    std::vector<Cells> expected;
    for (const Cells& row : cells) expected.push_back(row);
    EXPECT_EQ(stored, expected);
  }
}

TEST_P(Import, NullFileDataShowsTheErrorAndInsertsNothing) {
  const std::string t = create_typed_table();
  const RecordedBox box = import(t, kTypedMapping, nullptr);
  EXPECT_FALSE(last_result);
  EXPECT_EQ(box.title, "Erro");
  EXPECT_EQ(box.text.rfind("Erro ao importar dados: ", 0), 0u) << box.text;
  EXPECT_TRUE(linhas_in(t).empty());
  // The connection was closed: another import goes through at once.
  const Rows rows = Rows::from_cells({{"2", "1", "1", "2024-01-01", "a"}});
  EXPECT_EQ(parse_summary(import(t, kTypedMapping, &rows)).imported, 1u);
}

TEST_P(Import, NoDataRowsReportsZero) {
  const std::string t = create_typed_table();
  const Rows rows;
  const RecordedBox box = import(t, kTypedMapping, &rows);
  EXPECT_EQ(box.text, "Importação concluída para " + std::string(display_name(target->db_type())) +
                          "!\n\nLinhas importadas com sucesso: 0");
}

// SQLite's ON CONFLICT ROLLBACK ends the whole transaction when the constraint fails: the rows before are
// gone and the rows after would each commit alone. The import must say so, not count them imported.
TEST(ImportTransactionEnded, SqliteConflictRollbackFailsTheImport) {
  for (TargetKind kind : {TargetKind::kSqlite, TargetKind::kOdbcSqlite}) {
    std::unique_ptr<ImportTarget> target = make_target(kind);
    SCOPED_TRACE(display_name(target->db_type()));
    const std::string t = table_name("desfaz");
    target->execute("CREATE TABLE " + target->quote(t) + " (a INTEGER, b TEXT NOT NULL ON CONFLICT ROLLBACK)");
    RecordingMessages messages;
    TextToDatabase importer(target->connection_text(), messages);
    const Rows rows = Rows::from_cells({{"1", "x"}, {"2", std::nullopt}, {"3", "y"}});
    EXPECT_FALSE(importer.insert_data(t, {{"a", 0}, {"b", 1}}, &rows, true));
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.boxes[0].title, "Erro");
    EXPECT_EQ(messages.boxes[0].text.rfind("Erro ao importar dados: ", 0), 0u) << messages.boxes[0].text;
    EXPECT_NE(messages.boxes[0].text.find("NOT NULL"), std::string::npos) << messages.boxes[0].text;
    EXPECT_TRUE(target->rows("SELECT a FROM " + target->quote(t)).empty());
  }
}

// A file SQLite can only read: the box says so before any row, instead of a summary of failed rows.
TEST(ImportReadOnly, ASqliteFileThatCannotBeWrittenFailsBeforeTheFirstRow) {
  TempDir dir;
  const std::string path = (dir / "leitura.db").string();
  open_database(DatabaseKind::kSqlite, path)->execute("CREATE TABLE t (a INTEGER)");
  const ImmutableFile immutable(dir / "leitura.db");
  RecordingMessages messages;
  TextToDatabase importer(path, messages);
  const Rows rows = Rows::from_cells({{"1"}, {"2"}});
  EXPECT_FALSE(importer.insert_data("t", {{"a", 0}}, &rows, true));
  EXPECT_EQ(messages.boxes,
            (std::vector<RecordedBox>{{"Erro",
                                       "Erro ao importar dados: o banco de dados SQLite só pode ser lido (o "
                                       "arquivo não aceita escrita): nenhuma linha foi gravada"}}));
  EXPECT_EQ(open_database(DatabaseKind::kSqlite, path)->query("SELECT count(*) FROM t").at(0).at(0), "0");
}

// Keeps the text of every phase it is told.
class PhaseRecorder : public Progress {
 public:
  void begin_phase(std::string_view text, ProgressUnit, uint64_t) override { phases.emplace_back(text); }
  void advance(uint64_t, uint64_t) override {}
  bool cancelled() const override { return false; }
  std::vector<std::string> phases;
};

// The reading of the tables and the import name the kind they connect to in the same words.
TEST(ConnectPhase, TheTableReadingAndTheImportNameTheKindTheyConnectTo) {
  TempDir dir;
  const std::string path = (dir / "fases.db").string();
  open_database(DatabaseKind::kSqlite, path)->execute("CREATE TABLE t (a INTEGER)");
  RecordingMessages messages;
  PhaseRecorder reading;
  EXPECT_EQ(DatabaseInspector(path, messages, reading).get_table_structure().names(), std::vector<std::string>{"t"});
  EXPECT_EQ(reading.phases, (std::vector<std::string>{"Conectando: SQLite", "Lendo as tabelas do banco SQLite"}));
  PhaseRecorder import;
  const Rows rows = Rows::from_cells({{"1"}});
  EXPECT_TRUE(TextToDatabase(path, messages, import).insert_data("t", {{"a", 0}}, &rows, true));
  EXPECT_EQ(import.phases,
            (std::vector<std::string>{"Conectando: SQLite", "Importando as linhas", "Gravando as linhas no banco"}));
}

// The statements that set up a table for the tests of rows the database drops: {t} stands for the table,
// statements are separated by ";CREATE".
const std::string kPgTriggerSkips =
    "CREATE TABLE {t} (linha INTEGER, k INTEGER);"
    "CREATE FUNCTION {t}_skip() RETURNS trigger LANGUAGE plpgsql AS $$"
    " BEGIN IF NEW.k < 0 THEN RETURN NULL; END IF; RETURN NEW; END $$;"
    "CREATE TRIGGER skip BEFORE INSERT ON {t} FOR EACH ROW EXECUTE FUNCTION {t}_skip()";
const std::string kPgRuleSkips =
    "CREATE TABLE {t} (linha INTEGER, k INTEGER);"
    "CREATE RULE skip AS ON INSERT TO {t} WHERE NEW.k < 0 DO INSTEAD NOTHING";

void create_with(const ImportTarget& target, const std::string& table, std::string ddl) {
  for (size_t at; (at = ddl.find("{t}")) != std::string::npos;) ddl.replace(at, 3, table);
  for (size_t start = 0, end; start < ddl.size(); start = end + 1) {
    end = ddl.find(";CREATE", start);
    if (end == std::string::npos) end = ddl.size();
    target.execute(ddl.substr(start, end - start));
  }
}

// Statements that succeed and store nothing: a PostgreSQL BEFORE trigger that returns NULL and a DO INSTEAD
// NOTHING rule (the pipeline's command tags), SQLite's ON CONFLICT IGNORE on a column and on a table
// (sqlite3_changes, and SQLRowCount of the SQLite ODBC driver). Each such row fails with its own line, and
// the summary counts as imported exactly the rows the table gained.
TEST(ImportNotStored, RowsTheDatabaseDroppedAreCountedAsFailed) {
  struct Case {
    std::string name;
    TargetKind kind;
    std::string ddl;
    std::vector<std::optional<std::string>> values;  // k of rows 2, 3, ...
    std::set<size_t> dropped;
  } cases[] = {
      {"PostgreSQL trigger", TargetKind::kPostgres, kPgTriggerSkips, {"1", "-1", "2", "-5", "3"}, {3, 5}},
      {"PostgreSQL rule", TargetKind::kPostgres, kPgRuleSkips, {"-1", "1", "-2", "-3", "2"}, {2, 4, 5}},
      {"SQLite column",
       TargetKind::kSqlite,
       "CREATE TABLE {t} (linha INTEGER, k INTEGER NOT NULL ON CONFLICT IGNORE)",
       {"1", std::nullopt, "2", std::nullopt},
       {3, 5}},
      {"SQLite table",
       TargetKind::kSqlite,
       "CREATE TABLE {t} (linha INTEGER, k INTEGER, UNIQUE (k) ON CONFLICT IGNORE)",
       {"1", "2", "1", "3", "2"},
       {4, 6}},
      {"SQLite ODBC column",
       TargetKind::kOdbcSqlite,
       "CREATE TABLE {t} (linha INTEGER, k INTEGER NOT NULL ON CONFLICT IGNORE)",
       {std::nullopt, "1"},
       {2}},
      {"SQLite ODBC table",
       TargetKind::kOdbcSqlite,
       "CREATE TABLE {t} (linha INTEGER, k INTEGER, PRIMARY KEY (k) ON CONFLICT IGNORE)",
       {"7", "7", "8"},
       {3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<ImportTarget> target = make_target(c.kind);
    const std::string t = table_name("descarta");
    create_with(*target, t, c.ddl);
    std::vector<Cells> cells;
    for (size_t i = 0; i < c.values.size(); ++i) cells.push_back({std::to_string(i + 2), c.values[i]});
    const Rows rows = Rows::from_cells(cells);
    RecordingMessages messages;
    TextToDatabase importer(target->connection_text(), messages);
    ASSERT_TRUE(importer.insert_data(t, {{"linha", 0}, {"k", 1}}, &rows, true));
    ASSERT_EQ(messages.boxes.size(), 1u);
    const Summary s = parse_summary(messages.boxes[0]);
    EXPECT_EQ(std::set<size_t>(s.listed_rows.begin(), s.listed_rows.end()), c.dropped) << messages.boxes[0].text;
    for (size_t k = 4; k < s.lines.size(); ++k)
      EXPECT_NE(s.lines[k].find(kRowNotStored), std::string::npos) << s.lines[k];
    std::set<size_t> expected_in_table;
    for (size_t n = 2; n < c.values.size() + 2; ++n)
      if (!c.dropped.count(n)) expected_in_table.insert(n);
    std::set<size_t> in_table;
    for (const Cells& row : target->rows("SELECT linha FROM " + target->quote(t))) in_table.insert(std::stoul(*row[0]));
    EXPECT_EQ(in_table, expected_in_table);
    EXPECT_EQ(s.imported, in_table.size());
  }
}

// The same through psqlODBC, whose SQLRowCount reads the command tag. The SQL Server kind's brackets do not
// reach PostgreSQL, so the statement is run on the connection itself.
TEST(ImportNotStored, PsqlOdbcRowCountTellsADroppedRow) {
  for (const std::string& ddl : {kPgTriggerSkips, kPgRuleSkips}) {
    SCOPED_TRACE(ddl);
    OdbcPostgresTarget target;
    create_with(target, "t", ddl);
    struct Values : RowValues {
      size_t size() const override { return 4; }
      void values(size_t i, std::vector<Value>& out) const override {
        static const std::string linhas[] = {"0", "1", "2", "3"}, ks[] = {"1", "-1", "-2", "2"};
        out = {linhas[i], ks[i]};
      }
    } rows;
    struct Tally : RowOutcomes {
      void row_inserted(size_t i) override { inserted.insert(i); }
      void row_failed(size_t i, const std::string& message) override { failed[i] = message; }
      std::set<size_t> inserted;
      std::map<size_t, std::string> failed;
    } tally;
    std::unique_ptr<Connection> c = target.admin();
    c->begin();
    c->insert_rows("INSERT INTO t (linha, k) VALUES (?, ?)", 2, rows, tally);
    c->commit();
    c->close();
    EXPECT_EQ(tally.failed, (std::map<size_t, std::string>{{1, kRowNotStored}, {2, kRowNotStored}}));
    std::set<size_t> in_table;
    for (const Cells& row : target.rows("SELECT linha FROM t")) in_table.insert(std::stoul(*row[0]));
    EXPECT_EQ(in_table, tally.inserted);
    EXPECT_EQ(in_table, (std::set<size_t>{0, 3}));
  }
}

// The server ends the session in the middle of the pipelined rows: an error box, nothing committed.
TEST(ImportConnectionLost, ServerEndingTheSessionMidImportCommitsNothing) {
  PostgresTarget target;
  target.execute("CREATE TABLE t (a INTEGER)");
  target.execute(R"(CREATE FUNCTION quit_at_five() RETURNS trigger LANGUAGE plpgsql AS $$
                    BEGIN IF NEW.a = 5 THEN PERFORM pg_terminate_backend(pg_backend_pid()); END IF; RETURN NEW; END $$)");
  target.execute("CREATE TRIGGER quit_at_five BEFORE INSERT ON t FOR EACH ROW EXECUTE FUNCTION quit_at_five()");
  std::vector<Cells> cells;
  for (int i = 0; i < 3000; ++i) cells.push_back({std::to_string(i + 10)});
  cells[2500] = {"5"};  // after many whole passes
  const Rows rows = Rows::from_cells(cells);
  RecordingMessages messages;
  TextToDatabase importer(target.connection_text(), messages);
  EXPECT_FALSE(importer.insert_data("t", {{"a", 0}}, &rows, true));
  ASSERT_EQ(messages.boxes.size(), 1u);
  EXPECT_EQ(messages.boxes[0].title, "Erro");
  EXPECT_EQ(messages.boxes[0].text.rfind("Erro ao importar dados: ", 0), 0u) << messages.boxes[0].text;
  EXPECT_TRUE(target.rows("SELECT a FROM t").empty());
}

INSTANTIATE_TEST_SUITE_P(Kinds, Import,
                         ::testing::Values(TargetKind::kSqlite, TargetKind::kPostgres, TargetKind::kMariaDb,
                                           TargetKind::kOdbcSqlite),
                         kind_name);

// Square brackets are the SQL Server kind's quotes, and PostgreSQL does not take them: through psqlODBC
// every row fails with the server's syntax error, alone, and the transaction survives to its commit.
TEST(ImportOdbcPostgres, BracketQuotedStatementFailsEveryRowAlone) {
  OdbcPostgresTarget target;
  target.execute("CREATE TABLE t (a VARCHAR(5))");
  RecordingMessages messages;
  TextToDatabase importer(target.connection_text(), messages);
  ASSERT_EQ(display_name(importer.db_type), "SQL Server");
  const Rows rows = Rows::from_cells({{"1"}, {"2"}});
  EXPECT_TRUE(importer.insert_data("t", {{"a", 0}}, &rows, true));
  ASSERT_EQ(messages.boxes.size(), 1u);
  const Summary s = parse_summary(messages.boxes[0]);
  EXPECT_EQ(s.imported, 0u);
  EXPECT_EQ(s.listed_rows, (std::vector<size_t>{2, 3}));
  EXPECT_NE(s.lines[4].find("syntax error"), std::string::npos) << s.lines[4];
}

// The row-by-row insert with psqlODBC's PostgreSQL behind it: the row savepoint keeps every good
// row although PostgreSQL aborts the transaction at each failure.
TEST(ImportOdbcPostgres, RowSavepointsKeepEveryGoodRow) {
  OdbcPostgresTarget target;
  target.execute("CREATE TABLE t (linha INTEGER, n INTEGER, codigo VARCHAR(5) NOT NULL)");
  struct Rows3 : RowValues {
    size_t size() const override { return 9; }
    void values(size_t i, std::vector<Value>& out) const override {
      out.clear();
      static const std::string linhas[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8"};
      out.push_back(linhas[i]);
      out.push_back(i % 3 == 1 ? Value("abc") : Value("5"));
      out.push_back(i == 8 ? Value() : Value("ok"));
    }
  } rows;
  struct Tally : RowOutcomes {
    void row_inserted(size_t i) override { inserted.insert(i); }
    void row_failed(size_t i, const std::string&) override { failed.insert(i); }
    std::set<size_t> inserted, failed;
  } tally;
  std::unique_ptr<Connection> c = target.admin();
  c->begin();
  c->insert_rows("INSERT INTO t (linha, n, codigo) VALUES (?, ?, ?)", 3, rows, tally);
  c->commit();
  c->close();
  EXPECT_EQ(tally.failed, (std::set<size_t>{1, 4, 7, 8}));
  std::set<size_t> in_table;
  for (const Cells& row : target.rows("SELECT linha FROM t")) in_table.insert(std::stoul(*row[0]));
  EXPECT_EQ(in_table, tally.inserted);
  EXPECT_EQ(in_table, (std::set<size_t>{0, 2, 3, 5, 6}));
}

TEST(ImportConnection, AConnectionThatCannotBeOpenedShowsItsKindAndReason) {
  TempDir dir;
  const RefusingPort refusing;
  struct Case {
    std::string text, prefix;
  } cases[] = {
      {(dir / "nao-existe" / "base.db").string(), "Erro ao conectar no banco SQLite: "},
      {"postgres:x@127.0.0.1:" + refusing.port() + "/mmb", "Erro ao conectar no banco PostgreSQL: "},
      {"mysql://x:y@127.0.0.1:" + refusing.port() + "/mmb", "Erro ao conectar no banco MySQL: "},
      {"mssql_sem_dsn", "Erro ao conectar no banco SQL Server: "},
  };
  for (const Case& c : cases) {
    RecordingMessages messages;
    TextToDatabase importer(c.text, messages);
    const Rows rows = Rows::from_cells({{"1"}});
    EXPECT_FALSE(importer.insert_data("t", {{"a", 0}}, &rows, true)) << c.text;
    ASSERT_EQ(messages.boxes.size(), 1u) << c.text;
    EXPECT_EQ(messages.boxes[0].title, "Erro");
    EXPECT_EQ(messages.boxes[0].text.rfind(c.prefix, 0), 0u) << messages.boxes[0].text;
    EXPECT_GT(messages.boxes[0].text.size(), c.prefix.size()) << "the client's reason is missing";
  }
}

// PostgreSQL answers the COMMIT of a transaction that a failure aborted with a rollback: the import then
// reports the failed commit and counts nothing as imported. A deferred constraint fails only at commit.
TEST(ImportCommit, AFailedCommitIsAnErrorAndLeavesNothing) {
  PostgresTarget target;
  target.execute("CREATE TABLE t (k INTEGER, CONSTRAINT unico UNIQUE (k) DEFERRABLE INITIALLY DEFERRED)");
  RecordingMessages messages;
  TextToDatabase importer(target.connection_text(), messages);
  const Rows rows = Rows::from_cells({{"1"}, {"2"}, {"1"}});
  EXPECT_FALSE(importer.insert_data("t", {{"k", 0}}, &rows, true));
  ASSERT_EQ(messages.boxes.size(), 1u);
  EXPECT_EQ(messages.boxes[0].title, "Erro");
  EXPECT_EQ(messages.boxes[0].text.rfind("Erro ao importar dados: ", 0), 0u) << messages.boxes[0].text;
  EXPECT_NE(messages.boxes[0].text.find("unico"), std::string::npos) << messages.boxes[0].text;
  EXPECT_TRUE(target.rows("SELECT k FROM t").empty());
}

}  // namespace
