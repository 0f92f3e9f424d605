#include "db/access/mysql_pipeline.h"

#include <errmsg.h>
#include <mysql.h>
#include <mysqld_error.h>

#include <algorithm>
#include <cassert>
#include <deque>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "db/access/mysql_errors.h"
#include "db/access/MysqlStatement.h"
#include "db/access/CorkedSocket.h"
#include "db/access/TransactionProbe.h"
#include "db/access/client_checks.h"
#include "db/access/mysql_read_ahead.h"
#include "db/access/mysql_tls.h"
#include "db/access/mysql_wait.h"

namespace {

// Errors after which the server may have ended the whole transaction: a deadlock or a cluster's
// certification conflict, a lock wait timeout under innodb_rollback_on_timeout, a write set the cluster
// refused, a lost connection. The probe decides; this only picks the failure that its message names when
// several rows failed while in flight together.
bool may_end_transaction(unsigned error_code) {
  switch (error_code) {
    case ER_LOCK_DEADLOCK:
    case ER_LOCK_WAIT_TIMEOUT:
    case ER_ERROR_DURING_COMMIT:
    case CR_SERVER_LOST:
    case CR_SERVER_GONE_ERROR:
      return true;
    default:
      return false;
  }
}

// The size of the COM_STMT_EXECUTE that carries `values`: header, command, statement id, flags, iteration
// count, null bitmap, the types, and each value after its length.
size_t execute_request_bytes(std::span<const Value> values) {
  size_t bytes = 4 + 1 + 4 + 1 + 4 + (values.size() + 7) / 8 + 1 + 2 * values.size();
  for (const Value& value : values)
    if (value) bytes += 9 + value->size();
  return bytes;
}

// Confirms that the server sent no answer beyond those asked for, before statements whose answers must be their
// own (the probe's, COMMIT): nothing is left unread, and a query sent now meets its own result set, not an OK
// or an error that an extra packet earlier left in the stream, one answer behind ever since (a row's answer
// then taken for the next row's). Throws UnaskedAnswer and shuts the connection down.
void confirm_answers_in_step(MYSQL* conn, Progress& progress) {
  check_nothing_unread(conn);
  constexpr std::string_view kQuery = "SELECT 1";
  int failed = 0;
  mysql_wait(
      conn, progress, [&] { return mysql_send_query_start(&failed, conn, kQuery.data(), kQuery.size()); },
      [&](int ready) { return mysql_send_query_cont(&failed, conn, ready); });
  if (failed != 0) throw_mysql_error(conn);
  // The answer's first packet is the count of its columns: one.
  const MysqlExpected expected{1, {1}, kLargestStatusPacketBytes};
  mysql_wait_for_packet(conn, progress, expected.largest);
  check_next_packet(conn, expected);
  my_bool read_failed = 0;
  mysql_wait(
      conn, progress, [&] { return mysql_read_query_result_start(&read_failed, conn); },
      [&](int ready) { return mysql_read_query_result_cont(&read_failed, conn, ready); });
  if (read_failed) throw_mysql_error(conn);
  MYSQL_RES* result = nullptr;
  mysql_wait(
      conn, progress, [&] { return mysql_store_result_start(&result, conn); },
      [&](int ready) { return mysql_store_result_cont(&result, conn, ready); });
  if (!result) throw_mysql_error(conn);
  mysql_free_result(result);
}

// A row between its send and its report: sent and waiting for its answer, or failed before it was sent and
// waiting for the rows before it to be reported.
struct PendingRow {
  size_t row;
  size_t request_bytes = 0;            // 0: nothing of it is in flight
  std::optional<std::string> failure;  // the failure of a row that was not sent
  uint8_t sequence = 0;                // the sequence number its answer carries
};

// The send-ahead loop of one import: rows are sent while the depth allows, and the oldest row is settled
// (its answer read) whenever no more may be sent. The rows leave the corked socket a few at a time
// (CorkedSocket); a wait for an answer wakes once a 64th of the answers in flight could have arrived, not at
// each one, while the server's thread still has the rest to work on. Waking once half of them arrived did
// worse on a busy machine: the server's thread, never short of work, then got less of a processor.
class PipelinedInsert {
 public:
  PipelinedInsert(MYSQL* conn, Progress& progress, MysqlStatement& statement, TransactionProbe& probe,
                  const RowValues& rows, RowOutcomes& outcomes, const MysqlPipelineDepth& depth)
      : conn_(conn),
        progress_(progress),
        statement_(statement),
        probe_(probe),
        rows_(rows),
        outcomes_(outcomes),
        depth_{mysql_rows_in_flight(conn, depth), depth.bytes_in_flight},
        socket_(mysql_get_socket(conn)),
        answer_bytes_(kSmallestExecuteAnswerBytes + mysql_tls_record_bytes(conn)) {}
  // Left by a throw with answers still on their way, which would be read as the answers of whatever comes
  // next: the connection is shut down. A finished run has none.
  ~PipelinedInsert() {
    if (in_flight_rows_ > 0) mariadb_cancel(conn_);
  }
  PipelinedInsert(const PipelinedInsert&) = delete;
  PipelinedInsert& operator=(const PipelinedInsert&) = delete;

  void run() {
    while (next_row_ < rows_.size() || !in_flight_.empty()) {
      while (next_row_ < rows_.size() && may_send_more()) send_next();
      settle_oldest();
    }
    assert(in_flight_rows_ == 0 && in_flight_bytes_ == 0);
    // The statements after the rows' (COMMIT) must meet their own answers.
    socket_.hold_sends(false);
    confirm_answers_in_step(conn_, progress_);
  }

 private:
  bool may_send_more() const {
    if (failure_seen_ || in_flight_.size() >= depth_.rows_in_flight) return false;
    return in_flight_rows_ == 0 || in_flight_bytes_ < depth_.bytes_in_flight;
  }

  void send_next() {
    const size_t row = next_row_++;
    try {
      values_.clear();
      rows_.values(row, values_);
      statement_.bind(values_);
    } catch (const std::exception& e) {
      in_flight_.push_back({row, 0, std::string(e.what()), 0});
      return;
    }
    uint8_t sequence = 0;
    try {
      sequence = statement_.send();
    } catch (const DatabaseError& e) {
      // The connection is most likely gone; the answers before it are read, then the probe tells.
      note_failure(e.what(), true);
      in_flight_.push_back({row, 0, std::string(e.what()), 0});
      return;
    }
    socket_.statement_sent();
    const size_t bytes = execute_request_bytes(values_);
    in_flight_.push_back({row, bytes, std::nullopt, sequence});
    // Never above the depth: may_send_more held before this row.
    assert(in_flight_.size() <= depth_.rows_in_flight);
    ++in_flight_rows_;
    in_flight_bytes_ += bytes;
  }

  void settle_oldest() {
    assert(!in_flight_.empty());
    const PendingRow pending = std::move(in_flight_.front());
    in_flight_.pop_front();
    // Answers are read, and rows reported, in the order the rows were sent: the file's.
    assert(pending.row == next_report_);
    ++next_report_;
    if (pending.failure)
      outcomes_.row_failed(pending.row, *pending.failure);
    else
      settle_answer(pending);
    if (failure_seen_ && in_flight_rows_ == 0) check_transaction();
  }

  void settle_answer(const PendingRow& pending) {
    if (!mysql_next_packet(conn_).readable()) socket_.send_held();
    const MysqlAnswer answer =
        statement_.read_answer(pending.sequence, answer_bytes_ * std::max<size_t>(1, in_flight_rows_ / 64));
    --in_flight_rows_;
    in_flight_bytes_ -= pending.request_bytes;
    if (answer.failed) {
      note_failure(answer.message, may_end_transaction(answer.error_code));
      outcomes_.row_failed(pending.row, answer.message);
    } else if (answer.affected_rows == 0) {
      // A statement that stored nothing fails its row as a server's error would.
      outcomes_.row_failed(pending.row, kRowNotStored);
    } else {
      outcomes_.row_inserted(pending.row);
    }
  }

  // A failure on the server stops the sending until every answer in flight is read; the transaction is then
  // checked once for all the rows that failed meanwhile.
  void note_failure(const std::string& message, bool may_end) {
    if (!failure_seen_ || (may_end && !named_may_end_)) {
      named_failure_ = message;
      named_may_end_ = may_end;
    }
    failure_seen_ = true;
  }

  void check_transaction() {
    failure_seen_ = false;
    named_may_end_ = false;
    // The probe's statements leave as they are sent: the client waits for their answers at once.
    socket_.hold_sends(false);
    try {
      confirm_answers_in_step(conn_, progress_);
    } catch (const UnaskedAnswer&) {
      throw;
    } catch (const DatabaseError&) {
      // The connection failed: the probe says so, naming the row's failure.
    }
    probe_.check_after(named_failure_);
    socket_.hold_sends(true);
  }

  MYSQL* conn_;                     // the connection's handle, borrowed
  Progress& progress_;              // told of every wait
  MysqlStatement& statement_;       // the prepared INSERT, rebound for each row
  TransactionProbe& probe_;         // asks whether the server's transaction survived a failure
  const RowValues& rows_;           // the rows to insert, by index
  RowOutcomes& outcomes_;           // told each row's outcome, in row order
  const MysqlPipelineDepth depth_;  // rows_in_flight already resolved from the socket when it was 0
  CorkedSocket socket_;             // corked for the import, uncorked around the probe and at the end
  const size_t answer_bytes_;       // the fewest bytes an answer takes on the socket: over TLS a record each

  std::vector<Value> values_;         // the values of the row being sent, reused from row to row
  size_t next_row_ = 0;               // the first row never sent
  size_t next_report_ = 0;            // the first row not reported yet
  bool failure_seen_ = false;         // a row failed since the last probe: nothing is sent until it runs
  bool named_may_end_ = false;        // named_failure_ may have ended the transaction
  std::string named_failure_;         // the failure the probe's message names
  std::deque<PendingRow> in_flight_;  // sent, or failed unsent, and not reported yet, oldest first
  size_t in_flight_rows_ = 0;         // rows of in_flight_ whose answer is still to be read
  size_t in_flight_bytes_ = 0;        // the executes' bytes of those rows
};

}  // namespace

size_t mysql_rows_in_flight(MYSQL* conn, const MysqlPipelineDepth& depth) {
  if (depth.rows_in_flight > 0) return depth.rows_in_flight;
  const size_t room = CorkedSocket::grow_answer_room(mysql_get_socket(conn), MysqlPipelineDepth::kAnswerBufferBytes);
  return std::max<size_t>(1, room / kLargestExecuteAnswerBytes);
}

void insert_rows_pipelined(Connection& connection, MYSQL* conn, const std::string& sql, size_t parameter_count,
                           const RowValues& rows, RowOutcomes& outcomes, const MysqlPipelineDepth& depth,
                           Progress& progress) {
  if (rows.size() == 0) return;
  TransactionProbe probe(connection);
  // A statement the server refuses to prepare fails every row with its message.
  std::unique_ptr<MysqlStatement> statement;
  try {
    statement = std::make_unique<MysqlStatement>(conn, progress, sql);
    check_parameter_count(statement->parameter_count(), parameter_count);
  } catch (const DatabaseError& e) {
    probe.check_after(e.what());
    for (size_t i = 0; i < rows.size(); ++i) outcomes.row_failed(i, e.what());
    return;
  }
  PipelinedInsert(conn, progress, *statement, probe, rows, outcomes, depth).run();
}
