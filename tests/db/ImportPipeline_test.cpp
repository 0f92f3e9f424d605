// The pipelined PostgreSQL import driven on a bare libpq connection to the test server: every row reported
// once and in order, and the table holding exactly the rows reported as inserted, whatever fails where.
#include <libpq-fe.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "db/access/postgres_pipeline.h"
#include "tests/support/test_env.h"

namespace {

using Cells = std::vector<std::optional<std::string>>;

// A libpq connection with a schema of its own as search path, dropped at the end.
class PgSession {
 public:
  PgSession() {
    const ServerAddress s = postgres_server();
    // The password is wrapped in single quotes in the libpq keyword/value string, so a password
    // containing spaces stays one value.
    const std::string conninfo = "host=" + s.host + " port=" + s.port + " user=" + s.user + " password='" + s.password +
                                 "' dbname=" + s.database + " client_encoding=UTF8";
    conn_ = PQconnectdb(conninfo.c_str());
    if (PQstatus(conn_) != CONNECTION_OK) throw std::runtime_error(PQerrorMessage(conn_));
    // The empty processor discards server notices, which libpq would otherwise print to stderr,
    // such as those raised while dropping the schema.
    PQsetNoticeProcessor(
        conn_, [](void*, const char*) {}, nullptr);
    std::random_device rd;
    // Each case builds its own PgSession, so a random suffix gives every session a schema that no
    // other session on the same database shares.
    schema_ = "mmb_pipe_" + std::to_string(rd());
    exec("CREATE SCHEMA " + schema_);
    // With the search path on the new schema, the unqualified tables, sequences, functions and
    // triggers the tests create land in it and go when it is dropped.
    exec("SET search_path TO " + schema_);
  }
  ~PgSession() {
    // A failed assertion can leave a transaction open or aborted, and an aborted transaction
    // rejects the DROP. Rolling back first lets the drop run, and neither result is checked, so
    // the destructor never throws.
    PQclear(PQexec(conn_, "ROLLBACK"));
    PQclear(PQexec(conn_, ("DROP SCHEMA " + schema_ + " CASCADE").c_str()));
    PQfinish(conn_);
  }
  PgSession(const PgSession&) = delete;
  PgSession& operator=(const PgSession&) = delete;

  PGconn* conn() const { return conn_; }

  void exec(const std::string& sql) {
    // Both command and tuple statuses count as success, so BEGIN, CREATE and SELECT all go through
    // here. The error text is copied before PQclear because the message belongs to the result.
    PGresult* r = PQexec(conn_, sql.c_str());
    const ExecStatusType status = PQresultStatus(r);
    const std::string error = PQresultErrorMessage(r);
    PQclear(r);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) throw std::runtime_error(sql + ": " + error);
  }

  // Returns every cell as text. SQL NULL becomes nullopt, so NULL and an empty string stay
  // distinct when compared.
  std::vector<Cells> rows(const std::string& sql) {
    PGresult* r = PQexec(conn_, sql.c_str());
    if (PQresultStatus(r) != PGRES_TUPLES_OK) {
      const std::string error = PQresultErrorMessage(r);
      PQclear(r);
      throw std::runtime_error(error);
    }
    std::vector<Cells> out;
    for (int i = 0; i < PQntuples(r); ++i) {
      Cells row;
      for (int j = 0; j < PQnfields(r); ++j)
        row.push_back(PQgetisnull(r, i, j) ? std::nullopt : std::optional<std::string>(PQgetvalue(r, i, j)));
      out.push_back(row);
    }
    PQclear(r);
    return out;
  }

 private:
  PGconn* conn_ = nullptr;
  std::string schema_;
};

// Rows given as plain cells; a row listed in `unbuildable` throws instead of giving values.
class CellRows : public RowValues {
 public:
  // By default no row is unbuildable.
  explicit CellRows(std::vector<Cells> cells, std::set<size_t> unbuildable = {})
      : cells_(std::move(cells)), unbuildable_(std::move(unbuildable)) {}
  size_t size() const override { return cells_.size(); }
  void values(size_t i, std::vector<Value>& out) const override {
    // The exception text is what ARowWhoseValuesCannotBeBuiltFailsAlone expects as that row's
    // failure message.
    if (unbuildable_.count(i)) throw std::runtime_error("valores indisponíveis");
    out.clear();
    // A null cell becomes a default-constructed Value, while an empty string becomes a Value of
    // empty text.
    for (const auto& c : cells_[i]) out.push_back(c ? Value(*c) : Value());
  }

 private:
  std::vector<Cells> cells_;
  std::set<size_t> unbuildable_;
};

// Checks that every row is reported exactly once and in row order.
class Outcomes : public RowOutcomes {
 public:
  void row_inserted(size_t i) override { record(i, std::nullopt); }
  void row_failed(size_t i, const std::string& message) override { record(i, message); }

  // Indexed by row. nullopt means the row was inserted, and a string holds the failure message.
  std::vector<std::optional<std::string>> by_row;  // null: inserted
  std::vector<size_t> inserted() const {
    std::vector<size_t> out;
    for (size_t i = 0; i < by_row.size(); ++i)
      if (!by_row[i]) out.push_back(i);
    return out;
  }
  std::set<size_t> failed() const {
    std::set<size_t> out;
    for (size_t i = 0; i < by_row.size(); ++i)
      if (by_row[i]) out.insert(i);
    return out;
  }

 private:
  void record(size_t i, std::optional<std::string> message) {
    // A row reported twice or out of order fails the test. ASSERT only leaves record, so that
    // report is not stored and by_row stays aligned with row indexes.
    ASSERT_EQ(i, by_row.size()) << "rows must be reported once each, in order";
    by_row.push_back(std::move(message));
  }
};

// Five parameters with id last, which is why the tests pass a count of 5 with it.
constexpr const char* kInsert = "INSERT INTO t (n, price, day, code, id) VALUES ($1, $2, $3, $4, $5)";

// The typed table of the import tests; id is the row's index, so the table shows which rows went in.
void create_typed_table(PgSession& s) {
  // Only code rejects NULL, so breaking row 3 of every four relies on that constraint.
  s.exec("CREATE TABLE t (n INTEGER, price NUMERIC(10,2), day DATE, code VARCHAR(5) NOT NULL, id INTEGER)");
}

// Row i is good unless `bad(i)`; a bad row breaks one column in one of four ways.
std::vector<Cells> typed_rows(size_t count, const std::function<bool(size_t)>& bad) {
  std::vector<Cells> rows;
  for (size_t i = 0; i < count; ++i) {
    // The good values fit every column. 2024-02-29 is a leap day, and the code "c" plus i % 1000
    // is at most four characters, within VARCHAR(5).
    Cells row{std::to_string(i * 7), "12.50", "2024-02-29", "c" + std::to_string(i % 1000), std::to_string(i)};
    if (bad(i)) {
      // i % 4 picks the broken column. For example, row 13 gives 13 % 4 = 1, so its price becomes
      // "12,50", which NUMERIC rejects.
      switch (i % 4) {
        case 0:
          row[0] = "abc";
          break;
        case 1:
          row[1] = "12,50";
          break;
        case 2:
          // 2023 is not a leap year, so the date is out of range.
          row[2] = "2023-02-29";
          break;
        case 3:
          row[3] = std::nullopt;
          break;
      }
    }
    rows.push_back(row);
  }
  return rows;
}

// Passes of at most `rows` rows, the rest of the depth as the import runs it.
PqPipelineDepth passes_of(size_t rows) {
  PqPipelineDepth depth;
  // Only pass_rows changes, and every other depth field keeps its default.
  depth.pass_rows = rows;
  return depth;
}

std::vector<size_t> ids_in_table(PgSession& s) {
  std::vector<size_t> ids;
  // Ids come back sorted ascending, the same order inserted() uses, so the vectors compare
  // directly.
  for (const Cells& row : s.rows("SELECT id FROM t ORDER BY id")) ids.push_back(std::stoul(*row[0]));
  return ids;
}

TEST(ImportPipeline, KeepsEveryGoodRowWhateverFailsAroundIt) {
  // Each case combines a row count, a pass size and a predicate naming the bad rows, placing
  // failures against pass boundaries.
  struct Case {
    const char* name;
    size_t rows, batch;
    std::function<bool(size_t)> bad;
  } cases[] = {
      {"no failure", 50, 7, [](size_t) { return false; }},
      {"first and last rows", 20, 6, [](size_t i) { return i == 0 || i == 19; }},
      {"runs of failures across batches", 40, 5, [](size_t i) { return (i >= 3 && i <= 9) || i == 14 || i == 15; }},
      {"every row", 12, 4, [](size_t) { return true; }},
      {"every other row, batch of one", 11, 1, [](size_t i) { return i % 2 == 1; }},
      {"25 interleaved, default batch", 2000, PqPipelineDepth{}.pass_rows, [](size_t i) { return i % 80 == 13; }},
      {"around the savepoints inside a batch", 1300, PqPipelineDepth{}.pass_rows,
       [](size_t i) {
         // Rows at and beside multiples of 100 and 1000, the first and last rows, and the run 295
         // to 310.
         static const std::set<size_t> bad{0, 99, 100, 101, 199, 200, 999, 1000, 1001, 1299};
         return bad.count(i) > 0 || (i >= 295 && i <= 310);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PgSession s;
    create_typed_table(s);
    // The import must run inside an open transaction; OutsideATransactionItThrows shows it throws
    // otherwise.
    s.exec("BEGIN");
    Outcomes outcomes;
    insert_rows_pipelined(s.conn(), kInsert, 5, CellRows(typed_rows(c.rows, c.bad)), outcomes, passes_of(c.batch));
    s.exec("COMMIT");
    ASSERT_EQ(outcomes.by_row.size(), c.rows);
    // Each row's outcome must match whether typed_rows broke it, so no good row is dropped and no
    // bad row passes.
    for (size_t i = 0; i < c.rows; ++i) EXPECT_EQ(outcomes.by_row[i].has_value(), c.bad(i)) << "row " << i;
    // The table must hold exactly the rows reported inserted: none rolled back after success, and
    // none kept after failure.
    EXPECT_EQ(ids_in_table(s), outcomes.inserted());
  }
}

// Fixed passes of four rows, four of them in flight: a failure meets the passes already sent behind it.
constexpr PqPipelineDepth kFourPassesOfFour{4, 4, 16, 16, PqPipelineDepth{}.bytes_in_flight};

// An import of `rows` rows with `depth` in flight, in which the rows that `bad` names fail.
struct FailureCase {
  const char* name;
  size_t rows;
  PqPipelineDepth depth;
  std::function<bool(size_t)> bad;
};

TEST(ImportPipeline, KeepsEveryGoodRowWithPassesInFlightBehindAFailure) {
  // The inner lambda captures the set by value, so the predicate outlives the temporary braced
  // list passed in.
  const auto among = [](std::set<size_t> bad) { return [bad](size_t i) { return bad.count(i) > 0; }; };
  // With four passes of four rows, row 8 opens the third pass and rows 3 and 4 straddle a
  // boundary. Each case puts a failure at a different spot among passes already sent.
  const FailureCase cases[] = {
      {"first row of the import", 40, kFourPassesOfFour, among({0})},
      {"first row of a pass with passes behind it", 40, kFourPassesOfFour, among({8})},
      {"last row of a pass", 40, kFourPassesOfFour, among({7})},
      {"first and last row of one pass", 40, kFourPassesOfFour, among({4, 7})},
      {"last row of one pass, first of the next", 40, kFourPassesOfFour, among({3, 4})},
      {"one row in each of consecutive passes", 40, kFourPassesOfFour, among({2, 6, 10, 14, 18})},
      {"last row of the import", 40, kFourPassesOfFour, among({39})},
      {"runs of bad rows while the next passes are sent", 60, kFourPassesOfFour,
       [](size_t i) { return (i >= 5 && i <= 21) || (i >= 30 && i <= 33) || i == 59; }},
      {"every row", 30, kFourPassesOfFour, [](size_t) { return true; }},
      {"every other row", 30, kFourPassesOfFour, [](size_t i) { return i % 2 == 0; }},
      {"first row, the whole depth in flight behind it, and the last", 3000, PqPipelineDepth{}, among({0, 2999})},
      {"one in a hundred, growing depth", 5000, PqPipelineDepth{}, [](size_t i) { return i % 100 == 99; }},
      {"clean run, then a run of bad rows deep in flight", 6000, PqPipelineDepth{},
       [](size_t i) { return i >= 4000 && i < 4300; }},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    PgSession s;
    create_typed_table(s);
    s.exec("BEGIN");
    Outcomes outcomes;
    // Unlike the first test, the full depth from the case is used, including the defaults for the
    // large cases.
    insert_rows_pipelined(s.conn(), kInsert, 5, CellRows(typed_rows(c.rows, c.bad)), outcomes, c.depth);
    s.exec("COMMIT");
    ASSERT_EQ(outcomes.by_row.size(), c.rows);
    for (size_t i = 0; i < c.rows; ++i) EXPECT_EQ(outcomes.by_row[i].has_value(), c.bad(i)) << "row " << i;
    EXPECT_EQ(ids_in_table(s), outcomes.inserted());
  }
}

// Every INSERT the server runs counts once in a sequence (nextval is not undone by a rollback). A failed row
// runs once, and a failure sends again only the few rows that ran before it in its small pass, never a whole
// pass of 100.
TEST(ImportPipeline, AFailedRowRunsOnceAndReplaysFewRows) {
  struct Case {
    const char* name;
    size_t rows;
    size_t bad_every;
    // Upper bound on the number of INSERT executions the sequence may record.
    size_t most_runs;
  } cases[] = {
      {"every row bad", 500, 1, 500},
      {"every 100th row bad", 3000, 100, 3000 + 30 * 23},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PgSession s;
    s.exec("CREATE TABLE r (v TEXT, id INTEGER)");
    s.exec("CREATE SEQUENCE runs");
    // nextval runs before the check, so every execution counts, including failed ones and ones
    // rolled back to replay.
    s.exec(R"(CREATE FUNCTION count_runs() RETURNS trigger LANGUAGE plpgsql AS $$
              BEGIN PERFORM nextval('runs'); IF NEW.v = 'bad' THEN RAISE EXCEPTION 'bad row'; END IF;
              RETURN NEW; END $$)");
    s.exec("CREATE TRIGGER count_runs BEFORE INSERT ON r FOR EACH ROW EXECUTE FUNCTION count_runs()");
    std::vector<Cells> rows;
    for (size_t i = 0; i < c.rows; ++i)
      rows.push_back({i % c.bad_every == c.bad_every - 1 ? "bad" : "ok", std::to_string(i)});
    s.exec("BEGIN");
    Outcomes outcomes;
    // No depth is given, so the import uses its own default.
    insert_rows_pipelined(s.conn(), "INSERT INTO r (v, id) VALUES ($1, $2)", 2, CellRows(rows), outcomes);
    s.exec("COMMIT");
    // 500 / 1 = 500 failures and 3000 / 100 = 30.
    EXPECT_EQ(outcomes.failed().size(), c.rows / c.bad_every);
    std::vector<size_t> ids;
    for (const Cells& row : s.rows("SELECT id FROM r ORDER BY id")) ids.push_back(std::stoul(*row[0]));
    EXPECT_EQ(ids, outcomes.inserted());
    // The sequence starts at 1 and steps by 1, so last_value equals the number of nextval calls,
    // that is, of executions.
    const size_t runs = std::stoul(*s.rows("SELECT last_value FROM runs")[0][0]);
    EXPECT_GE(runs, c.rows);
    // When every row is bad, the bound of 500 means no row ran twice.
    EXPECT_LE(runs, c.most_runs);
  }
}

// The statement goes with the last pass, which a failure in it or before it makes the server skip: whatever
// fails, the import leaves no statement behind and returns the id of the transaction it ran in.
TEST(ImportPipeline, LeavesNoStatementAndReturnsTheTransactionsId) {
  const FailureCase cases[] = {
      {"no failure", 300, PqPipelineDepth{}, [](size_t) { return false; }},
      {"last row", 300, PqPipelineDepth{}, [](size_t i) { return i == 299; }},
      {"a row of a pass before the last, sent behind it", 40, kFourPassesOfFour, [](size_t i) { return i == 33; }},
      {"every row", 40, kFourPassesOfFour, [](size_t) { return true; }},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    PgSession s;
    create_typed_table(s);
    s.exec("BEGIN");
    Outcomes outcomes;
    const std::optional<std::string> id =
        insert_rows_pipelined(s.conn(), kInsert, 5, CellRows(typed_rows(c.rows, c.bad)), outcomes, c.depth);
    // pg_prepared_statements lists this session's prepared statements. A count of 0 means the
    // import left none behind, checked before COMMIT, inside the same transaction.
    EXPECT_EQ(s.rows("SELECT count(*) FROM pg_prepared_statements"), (std::vector<Cells>{{"0"}}));
    // txid_current() inside the same transaction gives the id the import is expected to return.
    EXPECT_EQ(id, s.rows("SELECT txid_current()")[0][0]);
    s.exec("COMMIT");
    EXPECT_EQ(ids_in_table(s), outcomes.inserted());
    EXPECT_EQ(outcomes.failed().size(), c.rows - outcomes.inserted().size());
  }
  PgSession s;
  s.exec("BEGIN");
  Outcomes refused;
  // The table does not exist, so the server refuses the statement. The single row must fail, and
  // the transaction id is still returned.
  const std::optional<std::string> id = insert_rows_pipelined(s.conn(), "INSERT INTO absent (a) VALUES ($1)", 1,
                                                              CellRows(std::vector<Cells>{{"1"}}), refused);
  EXPECT_EQ(refused.failed(), (std::set<size_t>{0}));
  EXPECT_EQ(id, s.rows("SELECT txid_current()")[0][0]);
  s.exec("COMMIT");
}

TEST(ImportPipeline, ReportsTheServersMessageForEachFailedRow) {
  PgSession s;
  create_typed_table(s);
  s.exec("BEGIN");
  Outcomes outcomes;
  // With passes of three, the four rows split into passes of 3 and 1, and each row breaks a
  // different column.
  insert_rows_pipelined(s.conn(), kInsert, 5, CellRows(typed_rows(4, [](size_t) { return true; })), outcomes,
                        passes_of(3));
  s.exec("COMMIT");
  const std::string expected[] = {
      "invalid input syntax for type integer: \"abc\"", "invalid input syntax for type numeric: \"12,50\"",
      "date/time field value out of range: \"2023-02-29\"", "null value in column \"code\""};
  ASSERT_EQ(outcomes.by_row.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    ASSERT_TRUE(outcomes.by_row[i]);
    EXPECT_NE(outcomes.by_row[i]->find(expected[i]), std::string::npos) << *outcomes.by_row[i];
    // Each message must be a single line, with no detail or hint lines appended.
    EXPECT_EQ(outcomes.by_row[i]->find('\n'), std::string::npos) << *outcomes.by_row[i];
  }
}

// Rows run in file order, as one statement each would: the first of two equal keys goes in, even when the
// batch is replayed after a failure between them.
TEST(ImportPipeline, RunsRowsInFileOrder) {
  PgSession s;
  s.exec("CREATE TABLE k (key TEXT PRIMARY KEY, id INTEGER)");
  // Keys a, b and d repeat at rows 2, 4 and 6. Inserting in file order keeps the first of each
  // pair, so those three rows fail.
  const std::vector<Cells> rows{{"a", "0"}, {"b", "1"}, {"a", "2"}, {"c", "3"}, {"b", "4"}, {"d", "5"}, {"d", "6"}};
  // With a pass size of 3, the passes are {0,1,2}, {3,4,5} and {6}. Duplicates then fall at the
  // end of one pass, inside another and alone, while 1 and 100 give one row per pass and a single
  // pass.
  for (size_t batch : {1, 3, 100}) {
    SCOPED_TRACE(batch);
    s.exec("BEGIN");
    Outcomes outcomes;
    insert_rows_pipelined(s.conn(), "INSERT INTO k (key, id) VALUES ($1, $2)", 2, CellRows(rows), outcomes,
                          passes_of(batch));
    EXPECT_EQ(outcomes.failed(), (std::set<size_t>{2, 4, 6}));
    EXPECT_EQ(s.rows("SELECT id FROM k ORDER BY id"), (std::vector<Cells>{{"0"}, {"1"}, {"3"}, {"5"}}));
    // The rollback empties k, so the next pass size starts from the same state.
    s.exec("ROLLBACK");
  }
}

// A row that succeeded before a later failure is sent again, and may fail the second time; its outcome is
// then that of the statement that counts, and the table agrees with the outcomes.
TEST(ImportPipeline, ARowFailingOnlyWhenReplayedIsReportedFailed) {
  PgSession s;
  s.exec("CREATE TABLE r (v TEXT, id INTEGER)");
  s.exec("CREATE SEQUENCE calls");
  // The sequence persists across savepoint rollbacks, so a replayed row meets a different call
  // number than its first run did and may now fail.
  s.exec(R"(CREATE FUNCTION every_third() RETURNS trigger LANGUAGE plpgsql AS $$
            BEGIN IF nextval('calls') % 3 = 0 THEN RAISE EXCEPTION 'third call'; END IF; RETURN NEW; END $$)");
  s.exec("CREATE TRIGGER every_third BEFORE INSERT ON r FOR EACH ROW EXECUTE FUNCTION every_third()");
  std::vector<Cells> rows;
  // Rows 4, 9 up to 59 are bad, 12 in all.
  for (int i = 0; i < 60; ++i) rows.push_back({i % 5 == 4 ? "bad" : "ok", std::to_string(i)});
  s.exec(R"(CREATE FUNCTION no_bad() RETURNS trigger LANGUAGE plpgsql AS $$
            BEGIN IF NEW.v = 'bad' THEN RAISE EXCEPTION 'bad row'; END IF; RETURN NEW; END $$)");
  // PostgreSQL fires triggers of the same kind in name order, so every_third runs before no_bad
  // and counts every attempted row, bad ones included.
  s.exec("CREATE TRIGGER no_bad BEFORE INSERT ON r FOR EACH ROW EXECUTE FUNCTION no_bad()");
  s.exec("BEGIN");
  Outcomes outcomes;
  insert_rows_pipelined(s.conn(), "INSERT INTO r (v, id) VALUES ($1, $2)", 2, CellRows(rows), outcomes, passes_of(10));
  s.exec("COMMIT");
  ASSERT_EQ(outcomes.by_row.size(), rows.size());
  std::vector<size_t> ids;
  for (const Cells& row : s.rows("SELECT id FROM r ORDER BY id")) ids.push_back(std::stoul(*row[0]));
  EXPECT_EQ(ids, outcomes.inserted());
  // Every bad row must be reported failed, whatever the call count did.
  for (size_t i = 4; i < rows.size(); i += 5) EXPECT_TRUE(outcomes.by_row[i]) << i;
  // 12 rows are bad by content, so more than 12 failures means some good rows were reported
  // failed, and the table check above shows they are absent.
  EXPECT_GT(outcomes.failed().size(), rows.size() / 5);  // some good rows met the third call
}

TEST(ImportPipeline, BindsNullAndEmptyTextApartAndUntyped) {
  PgSession s;
  s.exec("CREATE TABLE v (a TEXT, b INTEGER, c NUMERIC(10,2))");
  s.exec("BEGIN");
  Outcomes outcomes;
  // Row 1 binds empty text against NULLs, and the third row's non-ASCII text must round-trip
  // through the UTF8 client encoding.
  const std::vector<Cells> rows{{std::nullopt, "42", "12.5"}, {"", std::nullopt, std::nullopt}, {"é ü", "-7", "0"}};
  insert_rows_pipelined(s.conn(), "INSERT INTO v (a, b, c) VALUES ($1, $2, $3)", 3, CellRows(rows), outcomes);
  s.exec("COMMIT");
  EXPECT_TRUE(outcomes.failed().empty());
  EXPECT_EQ(
      s.rows("SELECT a, b, c, a IS NULL FROM v ORDER BY b NULLS LAST"),
      (std::vector<Cells>{
          {"é ü", "-7", "0.00", "f"}, {std::nullopt, "42", "12.50", "t"}, {"", std::nullopt, std::nullopt, "f"}}));
}

TEST(ImportPipeline, AStatementTheServerRefusesFailsEveryRowAndKeepsTheTransaction) {
  PgSession s;
  s.exec("CREATE TABLE t2 (a INTEGER)");
  s.exec("BEGIN");
  // This row comes before the refused import and must survive it, as the final SELECT checks.
  s.exec("INSERT INTO t2 VALUES (1)");
  Outcomes refused;
  // The statement is a syntax error with no parameters. Both empty rows must fail with the
  // server's message.
  insert_rows_pipelined(s.conn(), "INSERT INTO t2 () VALUES ()", 0, CellRows(std::vector<Cells>{Cells{}, Cells{}}),
                        refused);
  ASSERT_EQ(refused.failed(), (std::set<size_t>{0, 1}));
  EXPECT_NE(refused.by_row[0]->find("syntax error"), std::string::npos) << *refused.by_row[0];
  Outcomes again;  // the same connection imports again, inside the same transaction
  // Only "x" fails as an integer, so rows 2 and 3 go in.
  insert_rows_pipelined(s.conn(), "INSERT INTO t2 (a) VALUES ($1)", 1,
                        CellRows(std::vector<Cells>{{"2"}, {"x"}, {"3"}}), again);
  EXPECT_EQ(again.failed(), (std::set<size_t>{1}));
  Outcomes third;
  insert_rows_pipelined(s.conn(), "INSERT INTO t2 (a) VALUES ($1)", 1, CellRows(std::vector<Cells>{{"4"}}), third);
  s.exec("COMMIT");
  // All four values are present, so neither the refused statement nor the failed row aborted the
  // transaction.
  EXPECT_EQ(s.rows("SELECT a FROM t2 ORDER BY a"), (std::vector<Cells>{{"1"}, {"2"}, {"3"}, {"4"}}));
}

TEST(ImportPipeline, ARowWhoseValuesCannotBeBuiltFailsAlone) {
  PgSession s;
  create_typed_table(s);
  s.exec("BEGIN");
  Outcomes outcomes;
  // Rows 0 and 4 cannot be built, and row 5 is rejected by the server. With passes of four ({0–3},
  // {4–7}, {8}), a build failure opens two passes and sits beside a server failure.
  insert_rows_pipelined(s.conn(), kInsert, 5, CellRows(typed_rows(9, [](size_t i) { return i == 5; }), {0, 4}),
                        outcomes, passes_of(4));
  s.exec("COMMIT");
  EXPECT_EQ(outcomes.failed(), (std::set<size_t>{0, 4, 5}));
  // The thrown exception's text is reported as the message, unchanged.
  EXPECT_EQ(*outcomes.by_row[4], "valores indisponíveis");
  EXPECT_EQ(ids_in_table(s), (std::vector<size_t>{1, 2, 3, 6, 7, 8}));
}

TEST(ImportPipeline, OutsideATransactionItThrows) {
  PgSession s;
  create_typed_table(s);
  Outcomes outcomes;
  // Without BEGIN, the import throws DatabaseError rather than reporting row outcomes.
  EXPECT_THROW(
      insert_rows_pipelined(s.conn(), kInsert, 5, CellRows(typed_rows(2, [](size_t) { return false; })), outcomes),
      DatabaseError);
  // Nothing may have been inserted, not even the good rows.
  EXPECT_TRUE(s.rows("SELECT id FROM t").empty());
}

}  // namespace
