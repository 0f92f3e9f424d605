#include "db/access/postgres_pipeline.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <deque>
#include <string_view>
#include <utility>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "db/access/client_checks.h"
#include "db/access/libpq_support.h"
#include "db/access/postgres_opening.h"
#include "db/access/pq_pipeline_steps.h"
#include "db/access/SavepointSql.h"

namespace {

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

// One import's rows sent in passes, several passes in flight. A pass is
//   SAVEPOINT (ROLLBACK TO SAVEPOINT after a failure),  its rows,  RELEASE,  sync
// and the next pass is sent before the answers of the last one are read. The server stops at the first
// failure of a pass and skips to its sync; the transaction is then aborted, so every pass already sent
// behind it fails at its SAVEPOINT and is skipped whole: nothing after a failed row runs before the rows
// it held back, and rows run in file order. The failed row is settled; the rows that ran before it in its
// pass, the rest of its pass and every pass behind it are sent again, behind a ROLLBACK TO SAVEPOINT that
// undoes the failed pass.
// What a failure costs is what was in flight behind it and half a pass of rows run again, so after a
// failure the depth follows the run of rows that went in since (PqPipelineDepth): a few rows after it, up to
// rows_in_flight after a long clean run, which covers the round trip of a link far slower than loopback.
// Before the first failure the import runs at full depth from its first pass: a ramp from a few rows would
// pay a round trip per doubling, and the first failure, whenever it comes, wastes the sending of at most
// rows_in_flight rows once.
// The connection is non-blocking: a pass is sent in full by pq_flush, which reads what the server answers
// meanwhile, and every result is read by pq_next_result, so a slow server never blocks the thread.
class PipelinedInsert {
 public:
  PipelinedInsert(PGconn* conn, Progress& progress, const std::string& statement_name, size_t parameter_count,
                  const RowValues& rows, RowOutcomes& outcomes, const PqPipelineDepth& depth)
      : conn_(conn),
        progress_(progress),
        statement_name_(statement_name),
        parameter_count_(parameter_count),
        rows_(rows),
        outcomes_(outcomes),
        depth_(sane(depth)),
        state_(rows.size(), State::kPending) {}

  // Returns once every row is settled and the statement deallocated.
  void run() {
    while (has_unsent_rows() || rollback_due_ || !in_flight_.empty()) {
      while (may_send()) send_pass();
      read_pass();
      report_settled();
    }
    if (!statement_closed_) throw DatabaseError("o PostgreSQL não liberou o comando preparado da importação");
  }

 private:
  enum class State : uint8_t { kPending, kInserted, kFailed };

  // A pass as sent: SAVEPOINT (or ROLLBACK TO SAVEPOINT), its rows, DEALLOCATE on the last pass, RELEASE,
  // sync. Each but the sync has a result of its own.
  struct Pass {
    bool rolls_back = false;   // starts with ROLLBACK TO SAVEPOINT instead of SAVEPOINT
    bool dead = false;         // sent behind a failed row: the server skips it whole
    bool closes = false;       // the last pass: DEALLOCATE follows its rows
    std::vector<size_t> rows;  // the rows sent, in order (a row whose values failed is not sent)
    size_t bytes = 0;          // their values' bytes

    // The results that follow the savepoint's, up to the sync: the rows', DEALLOCATE's and RELEASE's.
    size_t results_after_savepoint() const { return rows.size() + (closes ? 1 : 0) + 1; }
  };

  static PqPipelineDepth sane(PqPipelineDepth depth) {
    depth.pass_rows = std::max<size_t>(depth.pass_rows, 1);
    depth.min_pass_rows = std::clamp<size_t>(depth.min_pass_rows, 1, depth.pass_rows);
    depth.min_rows_in_flight = std::max(depth.min_rows_in_flight, depth.min_pass_rows);
    depth.rows_in_flight = std::max(depth.rows_in_flight, depth.min_rows_in_flight);
    return depth;
  }

  // Rows allowed in flight: the most until the first failure, so that a clean import never waits for the
  // depth to grow across the link; after it as many as went in since the last failure, within the depth's
  // bounds.
  size_t rows_allowed() const {
    if (!failed_once_) return depth_.rows_in_flight;
    return std::clamp(clean_run_, depth_.min_rows_in_flight, depth_.rows_in_flight);
  }
  // A quarter of the clean run per pass, so that a failure replays few rows, and the server has the next
  // passes while the client reads one.
  size_t pass_rows() const { return std::clamp(clean_run_ / 4, depth_.min_pass_rows, depth_.pass_rows); }

  bool has_unsent_rows() const { return !resend_.empty() || next_row_ < rows_.size(); }

  bool may_send() const {
    if (!has_unsent_rows() && !rollback_due_) return false;
    if (in_flight_.empty()) return true;
    return in_flight_rows_ + pass_rows() <= rows_allowed() && in_flight_bytes_ < depth_.bytes_in_flight;
  }

  size_t take_unsent_row() {
    if (resend_.empty()) return next_row_++;
    const size_t row = resend_.front();
    resend_.pop_front();
    return row;
  }

  void send_pass() {
    Pass pass;
    pass.rolls_back = std::exchange(rollback_due_, false);
    pq_send_command(conn_, pass.rolls_back ? savepoint_.rollback_to : savepoint_.set);
    const size_t limit = pass_rows();
    while (pass.rows.size() < limit && has_unsent_rows() && in_flight_bytes_ + pass.bytes < depth_.bytes_in_flight)
      send_row(take_unsent_row(), pass);
    // The statement goes with the last rows, in the same round trip. The server skips it with them if
    // one fails, and the pass that sends them again, the last one then, carries it again.
    // Never above the depth, but for the one pass that always goes.
    assert(in_flight_.empty() || in_flight_rows_ + pass.rows.size() <= rows_allowed());
    pass.closes = !has_unsent_rows();
    if (pass.closes) pq_send_command(conn_, deallocate_);
    pq_send_command(conn_, savepoint_.release);
    pq_send_sync(conn_, progress_);
    in_flight_rows_ += pass.rows.size();
    in_flight_bytes_ += pass.bytes;
    in_flight_.push_back(std::move(pass));
  }

  // A row whose values cannot be built fails alone and is not sent.
  void send_row(size_t row, Pass& pass) {
    // A replay sends only rows not settled yet: a row that went in is never sent twice.
    assert(state_[row] == State::kPending);
    try {
      build_parameters(row);
    } catch (const std::exception& e) {
      settle_failed(row, e.what());
      return;
    }
    if (PQsendQueryPrepared(conn_, statement_name_.c_str(), parameters_.count(), parameters_.values(), nullptr, nullptr,
                            0) != 1)
      throw_pq_error(conn_, nullptr, "PQsendQueryPrepared");
    pass.rows.push_back(row);
    for (const Value& value : values_) pass.bytes += value ? value->size() : 0;
  }

  void build_parameters(size_t row) {
    values_.clear();
    rows_.values(row, values_);
    check_value_count(parameter_count_, values_.size());
    parameters_.pack(values_);
  }

  void read_pass() {
    Pass pass = std::move(in_flight_.front());
    in_flight_.pop_front();
    if (pass.dead) {
      read_dead_pass(pass);
      return;
    }
    in_flight_rows_ -= pass.rows.size();
    in_flight_bytes_ -= pass.bytes;
    read_live_pass(pass);
  }

  void read_live_pass(const Pass& pass) {
    pq_expect_ok(conn_, pq_query_result(conn_, progress_));
    std::vector<size_t> ran;  // rows of the pass that succeeded so far
    for (size_t k = 0; k < pass.rows.size(); ++k) {
      const size_t row = pass.rows[k];
      PqResult r = pq_query_result(conn_, progress_);
      if (PQresultStatus(r.get()) != PGRES_COMMAND_OK) {
        settle_failed(row, pq_failure_text(conn_, r.get()));
        // The rest of the pass, its DEALLOCATE and its RELEASE.
        pq_skip_results(conn_, progress_, pass.results_after_savepoint() - (k + 1));
        pq_read_sync(conn_, progress_);
        send_again_after_failure(std::move(ran), pass, k + 1);
        return;
      }
      // A row whose INSERT stored nothing (a BEFORE trigger returned NULL, a DO INSTEAD rule) changed
      // nothing and left the transaction usable: it is settled as failed, and a replay skips it.
      if (pq_stored_rows(r.get()) == StoredRows(0))
        settle_failed(row, kRowNotStored);
      else
        ran.push_back(row);
    }
    if (pass.closes) {
      pq_expect_ok(conn_, pq_query_result(conn_, progress_));
      statement_closed_ = true;
    }
    pq_expect_ok(conn_, pq_query_result(conn_, progress_));
    pq_read_sync(conn_, progress_);
    for (size_t row : ran) state_[row] = State::kInserted;
    clean_run_ += ran.size();
  }

  // The failed pass's savepoint is rolled back to by the next pass; what ran of the pass before the failed
  // row, the rest of it and every pass behind it go again, before the rows not sent yet. The passes behind
  // it no longer count as in flight: the server skips them at almost no cost, so the next pass goes at once.
  void send_again_after_failure(std::vector<size_t> ran, const Pass& pass, size_t rest) {
    std::deque<size_t> again(ran.begin(), ran.end());
    again.insert(again.end(), pass.rows.begin() + static_cast<std::ptrdiff_t>(rest), pass.rows.end());
    for (Pass& behind : in_flight_) {
      behind.dead = true;
      in_flight_rows_ -= behind.rows.size();
      in_flight_bytes_ -= behind.bytes;
      again.insert(again.end(), behind.rows.begin(), behind.rows.end());
    }
    again.insert(again.end(), resend_.begin(), resend_.end());
    resend_ = std::move(again);
    rollback_due_ = true;
    clean_run_ = 0;
    failed_once_ = true;
  }

  // A pass sent behind a failed row: its SAVEPOINT fails because the transaction is aborted, and the server
  // skips the rest up to its sync. Any other answer means the transaction is not what the import thinks.
  void read_dead_pass(const Pass& pass) {
    PqResult first = pq_query_result(conn_, progress_);
    const char* state = PQresultErrorField(first.get(), PG_DIAG_SQLSTATE);
    if (PQresultStatus(first.get()) != PGRES_FATAL_ERROR || !state || std::string_view(state) != kInFailedTransaction)
      throw DatabaseError(
          PQresultStatus(first.get()) == PGRES_COMMAND_OK
              ? "o PostgreSQL executou comandos depois de uma linha com erro, fora da ordem da importação"
              : pq_failure_text(conn_, first.get()));
    pq_skip_results(conn_, progress_, pass.results_after_savepoint());
    pq_read_sync(conn_, progress_);
  }

  void settle_failed(size_t row, std::string message) {
    state_[row] = State::kFailed;
    failures_[row] = std::move(message);
  }

  // Outcomes go to the caller in row order, each once.
  void report_settled() {
    while (next_report_ < next_row_ && state_[next_report_] != State::kPending) {
      if (state_[next_report_] == State::kInserted) {
        outcomes_.row_inserted(next_report_);
      } else {
        const auto it = failures_.find(next_report_);
        if (it == failures_.end()) throw std::logic_error("uma linha com erro ficou sem a mensagem do erro");
        outcomes_.row_failed(next_report_, it->second);
        failures_.erase(it);
      }
      ++next_report_;
    }
  }

  // SQLSTATE in_failed_sql_transaction: a command refused because an earlier one failed.
  static constexpr std::string_view kInFailedTransaction = "25P02";

  PGconn* conn_;
  Progress& progress_;
  const std::string& statement_name_;  // the prepared statement's name
  size_t parameter_count_;
  const RowValues& rows_;
  RowOutcomes& outcomes_;
  const PqPipelineDepth depth_;
  const SavepointSql savepoint_ = SavepointSql::standard(kPassSavepoint);
  const std::string deallocate_ = "DEALLOCATE \"" + statement_name_ + "\"";

  std::vector<State> state_;
  std::map<size_t, std::string> failures_;
  size_t next_row_ = 0;        // the first row never sent
  size_t next_report_ = 0;     // the first row not reported yet
  std::deque<size_t> resend_;  // rows to send again, in order, before next_row_
  bool rollback_due_ = false;  // the last pass read failed, and no pass sent since undoes it
  size_t clean_run_ = 0;       // rows that went in since the last failure
  bool failed_once_ = false;   // a pass has failed
  bool statement_closed_ = false;

  std::deque<Pass> in_flight_;  // sent, their answers not read yet, oldest first
  size_t in_flight_rows_ = 0;
  size_t in_flight_bytes_ = 0;
  std::vector<Value> values_;
  PqParameters parameters_;
};

}  // namespace

std::optional<std::string> insert_rows_pipelined(PGconn* conn, const std::string& sql, size_t parameter_count,
                                                 const RowValues& rows, RowOutcomes& outcomes,
                                                 const PqPipelineDepth& depth, Progress& progress) {
  if (rows.size() == 0) return std::nullopt;
  // Goes after the pipeline mode: a statement is deallocated only outside it.
  std::unique_ptr<PostgresPreparedStatement> statement;
  PipelineMode pipeline(conn);
  PipelineOpening opening = open_pipelined_import(conn, progress, sql, parameter_count);
  statement = std::move(opening.statement);
  if (opening.refusal) {
    for (size_t i = 0; i < rows.size(); ++i) outcomes.row_failed(i, *opening.refusal);
  } else {
    PipelinedInsert(conn, progress, statement->name(), parameter_count, rows, outcomes, depth).run();
    statement->deallocated();
  }
  pipeline.exit();
  return opening.transaction_id;
}
