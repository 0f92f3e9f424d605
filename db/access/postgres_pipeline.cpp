#include "db/access/postgres_pipeline.h"

#include <libpq-fe.h>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "db/access/client_checks.h"
#include "db/access/libpq_support.h"
#include "db/access/PostgresPreparedStatement.h"
#include "db/access/pq_wait.h"
#include "db/access/SavepointSql.h"

namespace {

constexpr const char* kStatementName = "mmb_insert";
// Rows between two savepoints of a pass: a failure replays at most this many rows that had succeeded.
constexpr size_t kSegmentRows = 100;
constexpr const char* kBatchSavepoint = "mmb_batch";

// Runs one statement outside the pipeline; throws DatabaseError unless it succeeded.
void run_command(PGconn* conn, Progress& progress, const std::string& sql) {
  pq_command_result(conn, PQsendQuery(conn, sql.c_str()), sql, progress);
}

// Prepares the import's INSERT inside a savepoint, so that a statement the server refuses leaves the
// transaction usable; null then, with the server's message in `error`. The statement is deallocated when
// it goes, so that the connection can import again.
// Both happen inside the import's transaction: a pooler that hands out server sessions per transaction
// (PgBouncer with pool_mode=transaction) may run the next transaction on another session, where a
// statement prepared before BEGIN is missing and one left behind clashes with the next client's.
std::unique_ptr<PostgresPreparedStatement> prepare_insert(PGconn* conn, Progress& progress, const std::string& sql,
                                                          size_t parameter_count, std::string& error) {
  const SavepointSql savepoint = SavepointSql::standard(kBatchSavepoint);
  run_command(conn, progress, savepoint.set);
  std::unique_ptr<PostgresPreparedStatement> statement;
  try {
    statement = std::make_unique<PostgresPreparedStatement>(conn, progress, kStatementName, sql, parameter_count);
  } catch (const DatabaseError& e) {
    error = e.what();
    run_command(conn, progress, savepoint.rollback_to);
  }
  run_command(conn, progress, savepoint.release);
  return statement;
}

// Pipeline mode for the life of the object.
class PipelineMode {
 public:
  explicit PipelineMode(PGconn* conn) : conn_(conn) {
    if (PQenterPipelineMode(conn_) != 1) throw_pq_error(conn_, nullptr, "PQenterPipelineMode");
  }
  // On an error path results may still be pending; the connection is then unusable and is closed by its
  // owner, so a refused exit changes nothing.
  ~PipelineMode() { PQexitPipelineMode(conn_); }
  PipelineMode(const PipelineMode&) = delete;
  PipelineMode& operator=(const PipelineMode&) = delete;

  void exit() {
    if (PQexitPipelineMode(conn_) != 1) throw_pq_error(conn_, nullptr, "PQexitPipelineMode");
  }

 private:
  PGconn* conn_;
};

// One import's rows sent in passes. A pass is
//   SAVEPOINT | ROLLBACK TO SAVEPOINT,  proven rows,  [RELEASE, SAVEPOINT],
//   untried rows with RELEASE, SAVEPOINT after every kSegmentRows,  RELEASE,  sync
// where proven rows succeeded before a later row of their pass failed and untried rows have not run yet.
// Rows before a savepoint that was set again are secured. The server stops at the first failure of a pass
// (the rest comes back as aborted); the failed row is settled, the rows that ran before it since the last
// savepoint become the next pass's proven rows, and everything after it is tried again.
// The connection is non-blocking: a pass is sent in full by pq_flush, which reads what the server answers
// meanwhile, and every result is read by pq_next_result, so a slow server never blocks the thread.
class PipelinedInsert {
 public:
  PipelinedInsert(PGconn* conn, Progress& progress, const std::string& statement, size_t parameter_count, const InsertRows& rows,
                  InsertOutcomes& outcomes, size_t batch_rows)
      : conn_(conn),
        progress_(progress),
        statement_(statement),
        parameter_count_(parameter_count),
        rows_(rows),
        outcomes_(outcomes),
        batch_rows_(batch_rows == 0 ? 1 : batch_rows),
        state_(rows.size(), State::kPending) {}

  void run() {
    while (next_row_ < rows_.size() || !proven_.empty() || !untried_.empty() || savepoint_dirty_) {
      take_untried_rows();
      send_pass();
      read_pass();
      report_settled();
    }
  }

 private:
  enum class State : uint8_t { kPending, kInserted, kFailed };
  enum class Step : uint8_t { kSetSavepoint, kRollbackToSavepoint, kReleaseSavepoint, kRow };
  struct Item {
    Step step;
    size_t row;
  };

  void take_untried_rows() {
    while (untried_.size() + proven_.size() < batch_rows_ && next_row_ < rows_.size())
      untried_.push_back(next_row_++);
  }

  void send_pass() {
    items_.clear();
    send_command(savepoint_dirty_ ? Step::kRollbackToSavepoint : Step::kSetSavepoint);
    for (size_t row : proven_) send_row(row);
    if (!proven_.empty()) {
      send_command(Step::kReleaseSavepoint);
      send_command(Step::kSetSavepoint);
    }
    for (size_t k = 0; k < untried_.size(); ++k) {
      if (k > 0 && k % kSegmentRows == 0) {
        send_command(Step::kReleaseSavepoint);
        send_command(Step::kSetSavepoint);
      }
      send_row(untried_[k]);
    }
    send_command(Step::kReleaseSavepoint);
    if (PQpipelineSync(conn_) != 1) throw_pq_error(conn_, nullptr, "PQpipelineSync");
    pq_flush(conn_, progress_);
  }

  void send_command(Step step) {
    const std::string& sql = step == Step::kSetSavepoint          ? savepoint_.set
                             : step == Step::kRollbackToSavepoint ? savepoint_.rollback_to
                                                                  : savepoint_.release;
    if (PQsendQueryParams(conn_, sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0) != 1)
      throw_pq_error(conn_, nullptr, sql);
    items_.push_back({step, 0});
  }

  // A row whose values cannot be built fails alone and is not sent.
  void send_row(size_t row) {
    try {
      build_parameters(row);
    } catch (const std::exception& e) {
      settle_failed(row, e.what());
      return;
    }
    if (PQsendQueryPrepared(conn_, statement_.c_str(), parameters_.count(), parameters_.values(), nullptr,
                            nullptr, 0) != 1)
      throw_pq_error(conn_, nullptr, "PQsendQueryPrepared");
    items_.push_back({Step::kRow, row});
  }

  void build_parameters(size_t row) {
    values_.clear();
    rows_.values(row, values_);
    check_value_count(parameter_count_, values_.size());
    parameters_.pack(values_);
  }

  void read_pass() {
    std::vector<size_t> ran;  // rows that succeeded since the pass's last savepoint
    bool failed = false;
    std::vector<size_t> retry;
    for (size_t k = 0; k < items_.size(); ++k) {
      const Item& item = items_[k];
      PqResult r = next_result();
      const ExecStatusType status = PQresultStatus(r.get());
      if (failed) {
        if (item.step == Step::kRow) retry.push_back(item.row);
        continue;
      }
      if (status == PGRES_COMMAND_OK) {
        // A row whose INSERT stored nothing (a BEFORE trigger returned NULL, a DO INSTEAD rule) changed
        // nothing and left the transaction usable: it is settled as failed, and a replay skips it.
        if (item.step == Step::kRow && pq_stored_rows(r.get()) == StoredRows(0))
          settle_failed(item.row, kRowNotStored);
        else if (item.step == Step::kRow)
          ran.push_back(item.row);
        if (item.step == Step::kSetSavepoint) secure(ran);
        continue;
      }
      if (item.step != Step::kRow) throw DatabaseError(describe_failure(r.get()));
      failed = true;
      settle_failed(item.row, describe_failure(r.get()));
    }
    read_sync();
    if (failed) {
      proven_ = std::move(ran);
      untried_ = std::move(retry);
    } else {
      secure(ran);
      proven_.clear();
      untried_.clear();
    }
    savepoint_dirty_ = failed;
  }

  // The next query's result, consuming the null that ends it.
  PqResult next_result() {
    PqResult r = pq_next_result(conn_, progress_);
    if (!r) throw_pq_error(conn_, nullptr, "PQgetResult");
    if (PQresultStatus(r.get()) != PGRES_PIPELINE_SYNC) {
      while (pq_next_result(conn_, progress_)) {
      }
    }
    return r;
  }

  void read_sync() {
    PqResult r = pq_next_result(conn_, progress_);
    if (!r) throw_pq_error(conn_, nullptr, "PQpipelineSync");
    if (PQresultStatus(r.get()) != PGRES_PIPELINE_SYNC) throw DatabaseError(describe_failure(r.get()));
  }

  // The failure of one query of the pass; a status without a message is named by the status.
  std::string describe_failure(const PGresult* r) { return pq_error_text(conn_, r, PQresStatus(PQresultStatus(r))); }

  void secure(std::vector<size_t>& rows) {
    for (size_t row : rows) state_[row] = State::kInserted;
    rows.clear();
  }

  void settle_failed(size_t row, std::string message) {
    state_[row] = State::kFailed;
    failures_[row] = std::move(message);
  }

  void report_settled() {
    while (next_report_ < next_row_ && state_[next_report_] != State::kPending) {
      if (state_[next_report_] == State::kInserted) {
        outcomes_.row_inserted(next_report_);
      } else {
        auto it = failures_.find(next_report_);
        outcomes_.row_failed(next_report_, it->second);
        failures_.erase(it);
      }
      ++next_report_;
    }
  }

  PGconn* conn_;
  Progress& progress_;
  const std::string& statement_;  // the prepared statement's name
  size_t parameter_count_;
  const InsertRows& rows_;
  InsertOutcomes& outcomes_;
  size_t batch_rows_;
  const SavepointSql savepoint_ = SavepointSql::standard(kBatchSavepoint);

  std::vector<State> state_;
  std::map<size_t, std::string> failures_;
  size_t next_row_ = 0;
  size_t next_report_ = 0;
  std::vector<size_t> proven_;
  std::vector<size_t> untried_;
  // The savepoint is set and the transaction is aborted since a row failed after it.
  bool savepoint_dirty_ = false;

  std::vector<Item> items_;
  std::vector<Value> values_;
  PqParameters parameters_;
};

}  // namespace

void insert_rows_pipelined(PGconn* conn, const std::string& sql, size_t parameter_count, const InsertRows& rows,
                           InsertOutcomes& outcomes, size_t batch_rows, Progress& progress) {
  if (rows.size() == 0) return;
  std::string error;
  const std::unique_ptr<PostgresPreparedStatement> statement = prepare_insert(conn, progress, sql, parameter_count, error);
  if (!statement) {
    for (size_t i = 0; i < rows.size(); ++i) outcomes.row_failed(i, error);
    return;
  }
  PipelineMode pipeline(conn);
  PipelinedInsert(conn, progress, statement->name(), parameter_count, rows, outcomes, batch_rows).run();
  pipeline.exit();
}

