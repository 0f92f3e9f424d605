// The import loop against a connection of the test's own: values, outcomes, summary, commit and close on
// every path, and the row-by-row insert (RowByRowConnection) on servers that abort or end a transaction on a
// failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "db/row_import.h"
#include "db/access/RowByRowConnection.h"
#include "tests/support/RecordingMessages.h"

namespace {

using Cells = std::vector<std::optional<std::string>>;

// A connection that keeps the rows of its open transaction in memory. How a failed statement affects the
// transaction is chosen per test, to stand for the servers we meet:
//   kStatementOnly     SQLite, MariaDB: the failed statement undoes itself, the transaction goes on;
//   kAbortTransaction  PostgreSQL: every later statement fails until a rollback to a savepoint, and a
//                      commit of the aborted transaction rolls back;
//   kEndTransaction    SQL Server with some errors: the server rolls the whole transaction back.
class FakeConnection : public RowByRowConnection {
 public:
  // Read only by fail(), so only a failing row or prepare acts on it; begin_error and commit_error
  // throw without touching the open transaction.
  enum class OnFailure { kStatementOnly, kAbortTransaction, kEndTransaction };

  // Decides whether a row fails: return an error message to fail it.
  std::function<std::optional<std::string>(const Cells&)> row_error = [](const Cells&) { return std::nullopt; };
  // The count the client gives for a row that did not fail: 0 for a row the server dropped (it is then not
  // kept), nothing for a client that cannot tell (it is kept).
  std::function<StoredRows(const Cells&)> stored_rows = [](const Cells&) { return StoredRows(1); };
  // The default leaves pending rows and savepoints as they were when a row fails.
  OnFailure on_failure = OnFailure::kStatementOnly;
  // Returned by row_savepoint(); while it is empty the import loop is offered no row savepoint.
  std::optional<SavepointSql> savepoint;
  // prepare_error goes through fail() and so can abort or end the transaction; begin_error and
  // commit_error are thrown directly.
  std::optional<std::string> prepare_error, begin_error, commit_error;
  // When false, every SAVEPOINT, SAVE TRANSACTION, ROLLBACK TO and RELEASE statement throws a
  // syntax error.
  bool savepoints_supported = true;
  bool numbered_markers = false;  // parameters written $1, $2... as libpq takes them, else ?

  // Pending rows are appended at each successful commit and never removed, so it holds every
  // committed row in order.
  std::vector<Cells> committed;     // the table after the import
  // execute() records the whole SQL text, so count() must be given a full statement such as
  // "SAVEPOINT r".
  std::vector<std::string> events;  // begin, prepare, commit, rollback, close and every execute(sql)
  std::string prepared_sql;
  size_t prepared_parameters = 0;
  // Filled before check_usable and row_error run, so it also holds rows that failed and rows tried
  // on an aborted transaction.
  std::vector<Cells> executed;  // every row's values as bound, null kept

  std::vector<TextRow> query(const std::string&, std::span<const Value>) override { return {}; }
  // index is zero-based: index 0 is written "$1" with numbered markers.
  std::string parameter_marker(size_t index) const override {
    return numbered_markers ? "$" + std::to_string(index + 1) : "?";
  }

  // Only savepoint statements are accepted here; any other SQL throws std::logic_error, which is
  // not a DatabaseError, so a loop that sends other statements makes the test fail.
  void execute(const std::string& sql) override {
    events.push_back(sql);
    const bool is_set = sql.rfind("SAVEPOINT ", 0) == 0 || sql.rfind("SAVE TRANSACTION ", 0) == 0;
    const bool is_rollback_to = sql.rfind("ROLLBACK TO", 0) == 0 || sql.rfind("ROLLBACK TRANSACTION ", 0) == 0;
    const bool is_release = sql.rfind("RELEASE ", 0) == 0;
    // ROLLBACK TO is let through on an aborted transaction because it is the one way out of that
    // state; setting or releasing a savepoint is refused while aborted.
    if (!is_rollback_to) check_usable(sql);
    if (!savepoints_supported && (is_set || is_rollback_to || is_release))
      throw DatabaseError("syntax error near SAVEPOINT");
    // The name is the text after the last space: "ROLLBACK TO SAVEPOINT r" gives "r".
    const std::string name = sql.substr(sql.rfind(' ') + 1);
    if (is_set) {
      // Keeps the number of pending rows at that moment, so a later rollback to it trims pending_
      // back to that length.
      savepoints_.push_back({name, pending_.size()});
    } else if (is_rollback_to || is_release) {
      auto it = find_savepoint(name);
      if (is_rollback_to) {
        // Rolling back keeps the savepoint itself but drops every later one, and clears the
        // aborted state, as PostgreSQL does.
        pending_.resize(it->second);
        aborted_ = false;
        savepoints_.erase(it + 1, savepoints_.end());
      } else {
        // Releasing drops the named savepoint together with every one set after it.
        savepoints_.erase(it, savepoints_.end());
      }
    } else {
      throw std::logic_error("unexpected statement " + sql);
    }
  }

  // The event is recorded before any check, so count("prepare") counts attempts, failed ones
  // included.
  std::unique_ptr<PreparedStatement> prepare(const std::string& sql, size_t parameter_count) override {
    events.push_back("prepare");
    check_usable("prepare");
    if (prepare_error) fail(*prepare_error);
    prepared_sql = sql;
    prepared_parameters = parameter_count;
    // The statement holds a reference to this connection and must not outlive it.
    return std::make_unique<Statement>(*this);
  }

  void begin() override {
    events.push_back("begin");
    if (begin_error) throw DatabaseError(*begin_error);
  }
  // A commit_error throws before anything changes, leaving pending rows in place; an aborted
  // transaction is dropped and reported as a failed commit.
  void commit() override {
    events.push_back("commit");
    if (commit_error) throw DatabaseError(*commit_error);
    if (aborted_) {
      reset_transaction();
      throw DatabaseError("COMMIT answered with ROLLBACK");
    }
    committed.insert(committed.end(), pending_.begin(), pending_.end());
    reset_transaction();
  }
  void rollback() override {
    events.push_back("rollback");
    reset_transaction();
  }
  // Uncommitted rows are discarded, so a close without commit leaves committed as it was.
  void close() noexcept override {
    events.push_back("close");
    reset_transaction();
  }
  TableStructure read_structure() override { return {}; }
  bool stores_nul_in_text() const override { return true; }

  // Counts events equal to the whole text given, e.g. "commit" or "SAVEPOINT r".
  size_t count(const std::string& event) const { return std::count(events.begin(), events.end(), event); }

 protected:
  std::optional<SavepointSql> row_savepoint() const override { return savepoint; }

 private:
  class Statement : public PreparedStatement {
   public:
    explicit Statement(FakeConnection& c) : c_(c) {}
    StoredRows execute(std::span<const Value> values) override { return c_.insert(values); }

   private:
    FakeConnection& c_;
  };

  // Order matters: the row is recorded, then the aborted state is checked, then row_error, then
  // stored_rows. Any count other than 0, including none, keeps the row pending.
  StoredRows insert(std::span<const Value> values) {
    Cells row;
    // A null Value becomes nullopt and an empty one becomes an empty string, so the two stay apart
    // in executed.
    for (const Value& v : values) row.push_back(v ? std::optional<std::string>(std::string(*v)) : std::nullopt);
    executed.push_back(row);
    check_usable("insert");
    if (auto error = row_error(row)) fail(*error);
    const StoredRows stored = stored_rows(row);
    if (stored != StoredRows(0)) pending_.push_back(row);
    return stored;
  }

  // kAbortTransaction marks the transaction so later statements fail until a rollback to a
  // savepoint; kEndTransaction drops pending rows and savepoints as a server rollback would;
  // kStatementOnly changes nothing.
  void fail(const std::string& message) {
    if (on_failure == OnFailure::kAbortTransaction) aborted_ = true;
    if (on_failure == OnFailure::kEndTransaction) reset_transaction();
    throw DatabaseError(message);
  }

  void check_usable(const std::string& what) {
    if (aborted_) throw DatabaseError("current transaction is aborted (" + what + ")");
  }

  // Searches from the newest savepoint, so a name reused for every row, such as "r", matches the
  // last one set; an unknown name throws a DatabaseError.
  std::vector<std::pair<std::string, size_t>>::iterator find_savepoint(const std::string& name) {
    for (auto it = savepoints_.end(); it != savepoints_.begin();) {
      --it;
      if (it->first == name) return it;
    }
    throw DatabaseError("no such savepoint: " + name);
  }

  // Shared by commit, rollback, close and kEndTransaction failures: after it no savepoint is known
  // and no row is pending.
  void reset_transaction() {
    pending_.clear();
    savepoints_.clear();
    aborted_ = false;
  }

  // Rows inserted since the last commit, rollback or close.
  std::vector<Cells> pending_;
  // Each savepoint's name with the pending_ size it was set at, oldest first.
  std::vector<std::pair<std::string, size_t>> savepoints_;
  // Set by fail() in kAbortTransaction mode and cleared only by a rollback to a savepoint or by
  // reset_transaction().
  bool aborted_ = false;
};

const SavepointSql kPostgresSavepoint{"SAVEPOINT r", "ROLLBACK TO SAVEPOINT r", "RELEASE SAVEPOINT r"};
// The release text is empty; execute() would throw for an empty statement, so the test using it
// passes only if no release statement is sent.
const SavepointSql kSqlServerSavepoint{"SAVE TRANSACTION r", "ROLLBACK TRANSACTION r", ""};

Rows numbered_rows(size_t n) {
  std::vector<Cells> cells;
  for (size_t i = 0; i < n; ++i) cells.push_back({std::to_string(i), "x" + std::to_string(i)});
  return Rows::from_cells(cells);
}

// Binds cell 0 to column id and cell 1 to column name.
const FieldMapping kTwoColumns{{"id", 0}, {"name", 1}};

// Fails the rows whose first value is in `bad`.
std::function<std::optional<std::string>(const Cells&)> fail_ids(std::set<std::string> bad) {
  // bad is captured by value; the row's first value is dereferenced, so it must not be null.
  return [bad](const Cells& row) -> std::optional<std::string> {
    if (bad.count(*row[0])) return "bad value " + *row[0];
    return std::nullopt;
  };
}

// Builds the rows numbered_rows(n) would give, minus the ids in bad: the expected committed table.
std::vector<Cells> rows_without(size_t n, const std::set<std::string>& bad) {
  std::vector<Cells> out;
  for (size_t i = 0; i < n; ++i)
    if (!bad.count(std::to_string(i))) out.push_back({std::to_string(i), "x" + std::to_string(i)});
  return out;
}

// Each test gets a fresh connection and message recorder; run() imports into table "t" through
// them.
class ImportLoop : public ::testing::Test {
 protected:
  bool run(const Rows* rows, const FieldMapping& mapping = kTwoColumns, bool empty_as_none = true,
           DatabaseKind db_type = DatabaseKind::kSqlite) {
    return import_rows(connection, {db_type, "t", mapping, rows, empty_as_none}, messages);
  }
  // Fails the test unless exactly one box was shown, and returns an empty box when none was so the
  // checks that follow can still run.
  RecordedBox only_box() const {
    EXPECT_EQ(messages.boxes.size(), 1u);
    return messages.boxes.empty() ? RecordedBox{} : messages.boxes.front();
  }

  FakeConnection connection;
  RecordingMessages messages;
};

TEST(BuildInsertSql, QuotesNamesPerKindAndWritesTheConnectionsMarkers) {
  const FieldMapping mapping{{"a\"b", 3}, {"c`d]", 0}};
  struct Case {
    DatabaseKind kind;
    bool numbered_markers;
    std::string sql;
  } cases[] = {
      {DatabaseKind::kSqlite, false, R"(INSERT INTO "my ""t""" ("a""b", "c`d]") VALUES (?, ?))"},
      {DatabaseKind::kPostgres, true, R"(INSERT INTO "my ""t""" ("a""b", "c`d]") VALUES ($1, $2))"},
      {DatabaseKind::kMysql, false, R"(INSERT INTO `my "t"` (`a"b`, `c``d]`) VALUES (?, ?))"},
      {DatabaseKind::kSqlServer, false, R"(INSERT INTO [my "t"] ([a"b], [c`d]]]) VALUES (?, ?))"},
      {DatabaseKind::kOracle, false, R"(INSERT INTO "my ""t""" ("a""b", "c`d]") VALUES (?, ?))"},
  };
  for (const Case& c : cases) {
    FakeConnection connection;
    connection.numbered_markers = c.numbered_markers;
    EXPECT_EQ(build_insert_sql(connection, c.kind, "my \"t\"", mapping), c.sql) << display_name(c.kind);
  }
  // An empty mapping still gives both parenthesised lists, empty.
  EXPECT_EQ(build_insert_sql(FakeConnection(), DatabaseKind::kSqlite, "t", {}), R"(INSERT INTO "t" () VALUES ())");
}

// The values follow the mapping's order, not the cells' order. Outer spaces, tabs and U+3000 are
// trimmed while an inner U+00A0 stays, so " 12,50 " binds as "12,50". Missing cells and blank
// cells bind as the empty value.
TEST_F(ImportLoop, BuildsEachValueFromItsMappedCell) {
  const Rows rows = Rows::from_cells({
      {" 12,50 ", "a\u00a0b", std::nullopt},
      {"   ", "\u3000x\u3000", "\t"},
      {"only one cell"},
      {},
  });
  const FieldMapping mapping{{"c", 2}, {"a", 0}, {"b", 1}};
  struct Case {
    bool empty_as_none;
    std::optional<std::string> empty;
  } cases[] = {{true, std::nullopt}, {false, std::string()}};
  for (const Case& c : cases) {
    FakeConnection conn;
    RecordingMessages boxes;
    ASSERT_TRUE(import_rows(conn, {DatabaseKind::kSqlite, "t", mapping, &rows, c.empty_as_none}, boxes));
    const std::vector<Cells> expected{
        {c.empty, "12,50", "a\u00a0b"},
        {c.empty, c.empty, "x"},
        {c.empty, "only one cell", c.empty},
        {c.empty, c.empty, c.empty},
    };
    EXPECT_EQ(conn.executed, expected) << "empty_as_none=" << c.empty_as_none;
    EXPECT_EQ(conn.committed, expected);
    EXPECT_EQ(conn.prepared_sql, R"(INSERT INTO "t" ("c", "a", "b") VALUES (?, ?, ?))");
    EXPECT_EQ(conn.prepared_parameters, 3u);
  }
}

// Rows under a wide header store their padding as runs of nulls: those cells bind as empty values too.
TEST_F(ImportLoop, PaddingThatIsNotStoredBindsAsEmptyValues) {
  // Each row is 100,000 cells wide: "a" then 99,999 nulls, and 50,000 nulls, "b", then 49,999
  // nulls. The mapping picks cells 0, 50,000 and 99,999.
  Rows rows;
  rows.add_text("a");
  rows.add_nulls(99'999);
  rows.end_row();
  rows.add_nulls(50'000);
  rows.add_text("b");
  rows.add_nulls(49'999);
  rows.end_row();
  ASSERT_TRUE(run(&rows, {{"first", 0}, {"middle", 50'000}, {"last", 99'999}}));
  EXPECT_EQ(connection.executed,
            (std::vector<Cells>{{"a", std::nullopt, std::nullopt}, {std::nullopt, "b", std::nullopt}}));
}

// SQLite binds a null data pointer as NULL, so the empty text must not be one.
TEST_F(ImportLoop, EmptyTextHasADataPointer) {
  struct Recorder : RowOutcomes {
    void row_inserted(size_t) override {}
    void row_failed(size_t, const std::string&) override {}
  };
  // Overrides only prepare, so begin and commit still follow FakeConnection, while each bound
  // value's data pointer is recorded.
  struct Probe : FakeConnection {
    std::unique_ptr<PreparedStatement> prepare(const std::string&, size_t) override {
      struct S : PreparedStatement {
        explicit S(std::vector<const char*>& seen) : seen_(seen) {}
        StoredRows execute(std::span<const Value> values) override {
          for (const Value& v : values) seen_.push_back(v ? v->data() : nullptr);
          return 1;
        }
        std::vector<const char*>& seen_;
      };
      return std::make_unique<S>(seen);
    }
    std::vector<const char*> seen;
  } probe;
  // With empty_as_none false, a null cell, a blank cell, an empty cell and cell 7 beyond the row's
  // end all bind as empty text: four pointers, none may be null.
  const Rows rows = Rows::from_cells({{std::nullopt, "  ", ""}});
  RecordingMessages boxes;
  ASSERT_TRUE(
      import_rows(probe, {DatabaseKind::kSqlite, "t", {{"a", 0}, {"b", 1}, {"c", 2}, {"d", 7}}, &rows, false}, boxes));
  ASSERT_EQ(probe.seen.size(), 4u);
  for (const char* p : probe.seen) EXPECT_NE(p, nullptr);
}

TEST_F(ImportLoop, ReportsAFailedRowAndGoesOn) {
  connection.row_error = fail_ids({"2"});
  const Rows rows = numbered_rows(5);
  EXPECT_TRUE(run(&rows));
  EXPECT_EQ(only_box(), (RecordedBox{"Resultado da Importação",
                                     "Importação concluída para SQLite!\n\n"
                                     "Linhas importadas com sucesso: 4\n"
                                     "Linhas com erro: 1\n"
                                     "Linha 4: bad value 2",
                                     "Linha 4: bad value 2"}));
  EXPECT_EQ(connection.committed, rows_without(5, {"2"}));
  // The statement is prepared once and reused for every row.
  EXPECT_EQ(connection.count("prepare"), 1u);
  EXPECT_EQ(connection.events.back(), "close");
}

// The client's count decides: 0 fails the row with its own line, a count the client cannot give counts
// the row as stored, as any count above 0 does.
TEST_F(ImportLoop, ARowTheServerDidNotStoreFails) {
  connection.stored_rows = [](const Cells& row) -> StoredRows {
    if (*row[0] == "1" || *row[0] == "3") return 0;
    if (*row[0] == "2") return std::nullopt;
    return 1;
  };
  const Rows rows = numbered_rows(5);
  EXPECT_TRUE(run(&rows));
  EXPECT_EQ(only_box().text,
            "Importação concluída para SQLite!\n\n"
            "Linhas importadas com sucesso: 3\n"
            "Linhas com erro: 2\n"
            "Linha 3: " +
                std::string(kRowNotStored) +
                "\n"
                "Linha 5: " +
                std::string(kRowNotStored));
  EXPECT_EQ(connection.committed, rows_without(5, {"1", "3"}));
}

TEST_F(ImportLoop, ListsOnlyTheFirstTenErrorLines) {
  std::set<std::string> bad;
  // The ids 3, 7, …, 99 make 25 failures. The box lists only ids 3 to 39, the first ten, while
  // details holds all 25 lines.
  for (int i = 3; i < 100; i += 4) bad.insert(std::to_string(i));  // 25 rows
  ASSERT_EQ(bad.size(), 25u);
  connection.row_error = fail_ids(bad);
  const Rows rows = numbered_rows(100);
  EXPECT_TRUE(run(&rows, kTwoColumns, true, DatabaseKind::kMysql));
  std::string expected = "Importação concluída para MySQL!\n\nLinhas importadas com sucesso: 75\nLinhas com erro: 25";
  for (int i = 3; i < 40; i += 4) expected += "\nLinha " + std::to_string(i + 2) + ": bad value " + std::to_string(i);
  EXPECT_EQ(only_box().text, expected);
  std::string details;
  for (int i = 3; i < 100; i += 4)
    details += (details.empty() ? "" : "\n") + ("Linha " + std::to_string(i + 2) + ": bad value " + std::to_string(i));
  EXPECT_EQ(only_box().details, details);
  EXPECT_EQ(connection.committed, rows_without(100, bad));
}

TEST_F(ImportLoop, FoldsAMultiLineMessageOntoItsLine) {
  // Inner line breaks become spaces and the trailing one is dropped.
  connection.row_error = [](const Cells&) { return std::optional<std::string>("ERROR:  no\nDETAIL:  why\n"); };
  const Rows rows = numbered_rows(1);
  EXPECT_TRUE(run(&rows));
  EXPECT_EQ(only_box().text,
            "Importação concluída para SQLite!\n\nLinhas importadas com sucesso: 0\nLinhas com erro: 1\n"
            "Linha 2: ERROR:  no DETAIL:  why");
  EXPECT_EQ(only_box().details, "Linha 2: ERROR:  no DETAIL:  why");
}

TEST_F(ImportLoop, NoDataRowsCommitsNothingAndReportsZero) {
  // With no data rows nothing is prepared, but the empty transaction is still begun and committed.
  const Rows rows;
  EXPECT_TRUE(run(&rows));
  EXPECT_EQ(only_box(), (RecordedBox{"Resultado da Importação",
                                     "Importação concluída para SQLite!\n\nLinhas importadas com sucesso: 0", ""}));
  EXPECT_EQ(connection.events, (std::vector<std::string>{"begin", "commit", "close"}));
}

// A null row set fails before anything is prepared or committed, yet the connection is still
// closed.
TEST_F(ImportLoop, NullFileDataInsertsNothingAndCloses) {
  EXPECT_FALSE(run(nullptr));
  const RecordedBox box = only_box();
  EXPECT_EQ(box.title, "Erro");
  EXPECT_EQ(box.text.rfind("Erro ao importar dados: ", 0), 0u) << box.text;
  EXPECT_GT(box.text.size(), std::string("Erro ao importar dados: ").size());
  EXPECT_EQ(connection.count("prepare"), 0u);
  EXPECT_EQ(connection.count("commit"), 0u);
  EXPECT_EQ(connection.events.back(), "close");
}

// Whatever fails outside the rows shows one error box, commits nothing, and closes.
TEST_F(ImportLoop, FailureOutsideTheRowsShowsTheErrorBoxAndCloses) {
  struct Case {
    const char* name;
    std::function<void(FakeConnection&)> arrange;
    std::string text;
  } cases[] = {
      {"begin", [](FakeConnection& c) { c.begin_error = "cannot begin"; }, "cannot begin"},
      {"commit", [](FakeConnection& c) { c.commit_error = "disk full"; }, "disk full"},
      {"a server that aborts the transaction, with no row savepoint offered",
       [](FakeConnection& c) {
         // Without a savepoint the first failure aborts the transaction, so the box's reason is
         // checked only by its prefix.
         c.on_failure = FakeConnection::OnFailure::kAbortTransaction;  // and no savepoint offered
         c.row_error = fail_ids({"1"});
       },
       ""},
  };
  for (const Case& c : cases) {
    FakeConnection conn;
    RecordingMessages boxes;
    c.arrange(conn);
    const Rows rows = numbered_rows(3);
    EXPECT_FALSE(import_rows(conn, {DatabaseKind::kPostgres, "t", kTwoColumns, &rows, true}, boxes)) << c.name;
    ASSERT_EQ(boxes.boxes.size(), 1u) << c.name;
    EXPECT_EQ(boxes.boxes[0].title, "Erro") << c.name;
    EXPECT_EQ(boxes.boxes[0].text.rfind("Erro ao importar dados: " + c.text, 0), 0u) << boxes.boxes[0].text;
    EXPECT_TRUE(conn.committed.empty()) << c.name;
    EXPECT_EQ(conn.events.back(), "close") << c.name;
  }
}

// The refused prepare fails each row with the same message, yet the transaction is still committed
// once.
TEST_F(ImportLoop, ARefusedStatementFailsEveryRowWithItsMessage) {
  connection.prepare_error = "near \")\": syntax error";
  const Rows rows = numbered_rows(2);
  EXPECT_TRUE(run(&rows, {}));
  EXPECT_EQ(only_box().text,
            "Importação concluída para SQLite!\n\nLinhas importadas com sucesso: 0\nLinhas com erro: 2\n"
            "Linha 2: near \")\": syntax error\nLinha 3: near \")\": syntax error");
  EXPECT_EQ(connection.count("commit"), 1u);
}

// On a server that aborts the transaction at the first failure, the row savepoint keeps every good row.
TEST_F(ImportLoop, RowSavepointUndoesOnlyTheFailedRow) {
  struct Case {
    const char* name;
    SavepointSql savepoint;
    std::optional<std::string> prepare_error;
    std::set<std::string> bad;
  } cases[] = {
      {"postgres-like, bad rows", kPostgresSavepoint, std::nullopt, {"0", "3", "4", "7"}},
      {"postgres-like, every row bad", kPostgresSavepoint, std::nullopt, {"0", "1", "2", "3", "4", "5", "6", "7"}},
      {"postgres-like, refused statement", kPostgresSavepoint, "syntax error", {}},
      {"sql-server-like savepoint without release", kSqlServerSavepoint, std::nullopt, {"5"}},
  };
  // Eight rows with savepoints give nine sets, one before each row and one more, and one rollback
  // per bad row; a refused prepare gives one of each.
  for (const Case& c : cases) {
    FakeConnection conn;
    RecordingMessages boxes;
    conn.on_failure = FakeConnection::OnFailure::kAbortTransaction;
    conn.savepoint = c.savepoint;
    conn.prepare_error = c.prepare_error;
    conn.row_error = fail_ids(c.bad);
    const Rows rows = numbered_rows(8);
    EXPECT_TRUE(import_rows(conn, {DatabaseKind::kPostgres, "t", kTwoColumns, &rows, true}, boxes)) << c.name;
    // A refused prepare fails all eight rows; otherwise only the bad ones fail.
    const size_t failed = c.prepare_error ? 8 : c.bad.size();
    EXPECT_EQ(conn.committed, c.prepare_error ? std::vector<Cells>{} : rows_without(8, c.bad)) << c.name;
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_NE(boxes.boxes[0].text.find("Linhas importadas com sucesso: " + std::to_string(8 - failed)),
              std::string::npos)
        << boxes.boxes[0].text;
    EXPECT_EQ(conn.count(c.savepoint.set), c.prepare_error ? 1u : 9u) << c.name;
    EXPECT_EQ(conn.count(c.savepoint.rollback_to), c.prepare_error ? 1u : c.bad.size()) << c.name;
  }
}

// A server that ends the transaction on a row's failure must not lead to a summary of rows that are gone.
TEST_F(ImportLoop, ATransactionEndedByTheServerFailsTheImport) {
  struct Case {
    const char* name;
    std::optional<SavepointSql> savepoint;
  } cases[] = {
      {"with row savepoints (SQL Server)", kSqlServerSavepoint},
      {"without row savepoints (SQLite, MariaDB)", std::nullopt},
  };
  for (const Case& c : cases) {
    FakeConnection conn;
    RecordingMessages boxes;
    // In this mode the failure drops every pending row, so the loop must stop instead of reporting
    // a summary.
    conn.on_failure = FakeConnection::OnFailure::kEndTransaction;
    conn.savepoint = c.savepoint;
    conn.row_error = fail_ids({"3"});
    const Rows rows = numbered_rows(6);
    EXPECT_FALSE(import_rows(conn, {DatabaseKind::kSqlServer, "t", kTwoColumns, &rows, true}, boxes)) << c.name;
    ASSERT_EQ(boxes.boxes.size(), 1u) << c.name;
    EXPECT_EQ(boxes.boxes[0].text.rfind("Erro ao importar dados: bad value 3 (", 0), 0u) << boxes.boxes[0].text;
    EXPECT_EQ(conn.count("commit"), 0u) << c.name;
    EXPECT_TRUE(conn.committed.empty()) << c.name;
    // Ids 0 to 3 were tried: the loop stopped at the row that ended the transaction.
    EXPECT_EQ(conn.executed.size(), 4u) << c.name;  // nothing after the failed row was tried
  }
}

// Where the server has no savepoints the probe stays off and a failed row is still counted alone.
TEST_F(ImportLoop, ServerWithoutSavepointsStillImports) {
  // The savepoint stays unset, so row_savepoint() offers none, and any savepoint statement would
  // throw; the failed row is still reported alone.
  connection.savepoints_supported = false;
  connection.row_error = fail_ids({"1"});
  const Rows rows = numbered_rows(3);
  EXPECT_TRUE(run(&rows));
  EXPECT_EQ(connection.committed, rows_without(3, {"1"}));
  EXPECT_NE(only_box().text.find("Linhas com erro: 1\nLinha 3: bad value 1"), std::string::npos);
}

}  // namespace
