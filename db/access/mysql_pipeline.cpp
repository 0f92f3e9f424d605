#include "db/access/mysql_pipeline.h"

#include <errmsg.h>
#include <mysql.h>
#include <mysqld_error.h>

#include <algorithm>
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

// The send-ahead loop of one import: rows are sent while the limits allow, and the oldest row is settled
// (its answer read) whenever no more may be sent. The rows leave the corked socket a few at a time
// (CorkedSocket); a wait for an answer wakes once a 64th of the answers in flight could have arrived (15 of
// 998), not at each one, while the server's thread still has the rest to work on. On a busy machine that beat
// waking once half of them arrived: the server's thread, never short of work, then got less of a processor.
class InFlightInsert {
 public:
  InFlightInsert(MYSQL* conn, Progress& progress, MysqlStatement& statement, TransactionProbe& probe,
                 const RowValues& rows, RowOutcomes& outcomes, const MysqlInFlight& limits)
      : conn_(conn),
        progress_(progress),
        statement_(statement),
        probe_(probe),
        rows_(rows),
        outcomes_(outcomes),
        limits_{mysql_rows_in_flight(conn, limits), limits.request_bytes},
        socket_(mysql_get_socket(conn)),
        answer_bytes_(kSmallestExecuteAnswerBytes + mysql_tls_record_bytes(conn)) {}
  // Left by a throw with answers still on their way, which would be read as the answers of whatever comes
  // next: the connection is shut down. A finished run has none.
  ~InFlightInsert() {
    if (unanswered_ > 0) mariadb_cancel(conn_);
  }
  InFlightInsert(const InFlightInsert&) = delete;
  InFlightInsert& operator=(const InFlightInsert&) = delete;

  void run() {
    while (next_ < rows_.size() || !pending_.empty()) {
      while (next_ < rows_.size() && may_send_more()) send_next();
      settle_oldest();
    }
    // The statements after the rows' (COMMIT) must meet their own answers.
    socket_.hold_sends(false);
    confirm_answers_in_step(conn_, progress_);
  }

 private:
  bool may_send_more() const {
    if (failure_seen_ || pending_.size() >= limits_.rows) return false;
    return unanswered_ == 0 || request_bytes_ < limits_.request_bytes;
  }

  void send_next() {
    const size_t row = next_++;
    try {
      values_.clear();
      rows_.values(row, values_);
      statement_.bind(values_);
    } catch (const std::exception& e) {
      pending_.push_back({row, 0, std::string(e.what()), 0});
      return;
    }
    uint8_t sequence = 0;
    try {
      sequence = statement_.send();
    } catch (const DatabaseError& e) {
      // The connection is most likely gone; the answers before it are read, then the probe tells.
      note_failure(e.what(), true);
      pending_.push_back({row, 0, std::string(e.what()), 0});
      return;
    }
    socket_.statement_sent();
    const size_t bytes = execute_request_bytes(values_);
    pending_.push_back({row, bytes, std::nullopt, sequence});
    ++unanswered_;
    request_bytes_ += bytes;
  }

  void settle_oldest() {
    const PendingRow pending = std::move(pending_.front());
    pending_.pop_front();
    if (pending.failure)
      outcomes_.row_failed(pending.row, *pending.failure);
    else
      settle_answer(pending);
    if (failure_seen_ && unanswered_ == 0) check_transaction();
  }

  void settle_answer(const PendingRow& pending) {
    if (!mysql_next_packet(conn_).readable()) socket_.send_held();
    const MysqlAnswer answer =
        statement_.read_answer(pending.sequence, answer_bytes_ * std::max<size_t>(1, unanswered_ / 64));
    --unanswered_;
    request_bytes_ -= pending.request_bytes;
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

  MYSQL* conn_;
  Progress& progress_;
  MysqlStatement& statement_;
  TransactionProbe& probe_;
  const RowValues& rows_;
  RowOutcomes& outcomes_;
  const MysqlInFlight limits_;
  CorkedSocket socket_;
  // The fewest bytes an answer takes on the socket: over TLS each is a record of its own.
  const size_t answer_bytes_;

  std::vector<Value> values_;
  std::deque<PendingRow> pending_;
  size_t next_ = 0;
  size_t unanswered_ = 0;
  size_t request_bytes_ = 0;
  bool failure_seen_ = false;
  bool named_may_end_ = false;
  std::string named_failure_;
};

}  // namespace

size_t mysql_rows_in_flight(MYSQL* conn, const MysqlInFlight& in_flight) {
  if (in_flight.rows > 0) return in_flight.rows;
  const size_t room = CorkedSocket::grow_answer_room(mysql_get_socket(conn), MysqlInFlight::kAnswerBufferBytes);
  return std::max<size_t>(1, room / kLargestExecuteAnswerBytes);
}

void insert_rows_pipelined(Connection& connection, MYSQL* conn, Progress& progress, const std::string& sql,
                           size_t parameter_count, const RowValues& rows, RowOutcomes& outcomes,
                           const MysqlInFlight& in_flight) {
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
  InFlightInsert(conn, progress, *statement, probe, rows, outcomes, in_flight).run();
}
