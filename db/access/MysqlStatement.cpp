/*
 * Wraps one Connector/C prepared statement, running every prepare, execute and fetch through
 * mysql_wait so that each wait reports to Progress. bind points the parameter binds at the
 * caller's values and at lengths_ and nulls_, which must stay in place until the execute is sent.
 * execute waits for the answer. send leaves the answer on the wire and returns its sequence
 * number. read_answer later checks the next packet against that number, resets net.pkt_nr and lets
 * the client parse the packet. fetch_each binds empty text buffers and pulls each column
 * separately, at the length the row fetch reported.
 */
#include "db/access/MysqlStatement.h"

#include <mysql.h>

#include <cstring>
#include <memory>

#include "db/access/client_checks.h"
#include "db/access/mysql_errors.h"
#include "db/access/mysql_read_ahead.h"
#include "db/access/mysql_wait.h"

namespace {

// Connector/C sends an execute and returns without reading its answer while this is set; the answer is
// then read by db_read_execute_response. Set for the life of the object.
class AnswerLeftUnread {
 public:
  explicit AnswerLeftUnread(MYSQL* conn) : conn_(conn) { set(1); }
  ~AnswerLeftUnread() { set(0); }
  AnswerLeftUnread(const AnswerLeftUnread&) = delete;
  AnswerLeftUnread& operator=(const AnswerLeftUnread&) = delete;

 private:
  void set(my_bool on) { mysql_optionsv(conn_, MARIADB_OPT_SKIP_READ_RESPONSE, &on); }
  MYSQL* conn_;
};

// One row of the current result set, column by column into values of their own size.
TextRow fetch_columns(MYSQL_STMT* stmt, std::vector<MYSQL_BIND>& binds, const std::vector<unsigned long>& lengths,
                      const std::vector<my_bool>& nulls) {
  TextRow row;
  row.reserve(binds.size());
  for (unsigned c = 0; c < binds.size(); ++c) {
    if (nulls[c]) {
      row.emplace_back(std::nullopt);
      continue;
    }
    // Sized from the length the truncated row fetch reported, so one mysql_stmt_fetch_column at
    // offset 0 fills it exactly. An empty value skips the call.
    std::string value(lengths[c], '\0');
    if (!value.empty()) {
      // A copy, so the shared bind keeps its zero-size buffer for the next row's fetch while this
      // one points at the new string.
      MYSQL_BIND one = binds[c];
      one.buffer = value.data();
      one.buffer_length = value.size();
      if (mysql_stmt_fetch_column(stmt, &one, c, 0) != 0) throw_mysql_stmt_error(stmt);
    }
    row.emplace_back(std::move(value));
  }
  return row;
}

}  // namespace

void MysqlStatement::Closer::operator()(MYSQL_STMT* stmt) const noexcept { mysql_stmt_close(stmt); }

MysqlStatement::MysqlStatement(MYSQL* conn, Progress& progress, const std::string& sql)
    : conn_(conn), progress_(progress), stmt_(mysql_stmt_init(conn)) {
  if (!stmt_) throw_mysql_error(conn);
  MYSQL_STMT* stmt = stmt_.get();
  int failed = 0;
  mysql_wait(
      conn_, progress_, [&] { return mysql_stmt_prepare_start(&failed, stmt, sql.data(), sql.size()); },
      [&](int ready) { return mysql_stmt_prepare_cont(&failed, stmt, ready); });
  if (failed != 0) throw_mysql_stmt_error(stmt);
}

size_t MysqlStatement::parameter_count() const { return mysql_stmt_param_count(stmt_.get()); }

void MysqlStatement::bind(std::span<const Value> values) {
  check_value_count(parameter_count(), values.size());
  if (values.empty()) return;
  // Connector/C copies the binds and reads the lengths and null flags when the execute is sent.
  std::vector<MYSQL_BIND> binds(values.size());
  // Resized rather than rebuilt on each bind. The pointers taken below stay valid only until the
  // next resize.
  lengths_.resize(values.size());
  nulls_.resize(values.size());
  for (size_t i = 0; i < values.size(); ++i) {
    std::memset(&binds[i], 0, sizeof(MYSQL_BIND));
    binds[i].buffer_type = MYSQL_TYPE_STRING;
    nulls_[i] = !values[i];
    lengths_[i] = values[i] ? values[i]->size() : 0;
    // The bind points at the caller's bytes without copying them, which is why the values must
    // outlive the next send or execute.
    binds[i].buffer = values[i] ? const_cast<char*>(values[i]->data()) : nullptr;
    binds[i].buffer_length = lengths_[i];
    binds[i].length = &lengths_[i];
    binds[i].is_null = &nulls_[i];
  }
  if (mysql_stmt_bind_param(stmt_.get(), binds.data())) throw_mysql_stmt_error(stmt_.get());
}

uint64_t MysqlStatement::execute() {
  int failed = 0;
  mysql_wait(
      conn_, progress_, [&] { return mysql_stmt_execute_start(&failed, stmt_.get()); },
      [&](int ready) { return mysql_stmt_execute_cont(&failed, stmt_.get(), ready); });
  if (failed != 0) throw_mysql_stmt_error(stmt_.get());
  return mysql_stmt_affected_rows(stmt_.get());
}

uint8_t MysqlStatement::send() {
  int failed = 0;
  {
    // Scoped to the wait alone. The option is cleared before the error check and also when
    // mysql_wait throws, so a later execute or fetch on this connection reads its own answer.
    const AnswerLeftUnread unread(conn_);
    mysql_wait(
        conn_, progress_, [&] { return mysql_stmt_execute_start(&failed, stmt_.get()); },
        [&](int ready) { return mysql_stmt_execute_cont(&failed, stmt_.get(), ready); });
  }
  if (failed != 0) throw_mysql_stmt_error(stmt_.get());
  // The packets of the execute were numbered from 0; its answer goes on from there.
  return static_cast<uint8_t>(conn_->net.pkt_nr);
}

MysqlAnswer MysqlStatement::read_answer(uint8_t sequence, size_t wake_at_bytes) {
  // Only an OK or error packet carrying the send's sequence number, and no longer than
  // kLargestStatusPacketBytes, is accepted. Anything else makes check_next_packet throw before the
  // client parses it.
  const MysqlExpected expected{sequence, {kOkPacket, kErrorPacket}, kLargestStatusPacketBytes};
  mysql_wait_for_packet(conn_, progress_, expected.largest, wake_at_bytes);
  check_next_packet(conn_, expected);
  // Later executes sent meanwhile numbered their packets anew; the client checks the answer's number too.
  conn_->net.pkt_nr = sequence;
  MysqlAnswer answer;
  // The client's method parses the packet into the statement's own fields. A failure is returned
  // in the answer rather than thrown, so one refused row does not stop the executes still in
  // flight behind it.
  if (conn_->methods->db_read_execute_response(stmt_.get()) != 0) {
    answer.failed = true;
    answer.error_code = mysql_stmt_errno(stmt_.get());
    answer.message = mysql_message(mysql_stmt_error(stmt_.get()));
  } else {
    answer.affected_rows = mysql_stmt_affected_rows(stmt_.get());
  }
  return answer;
}

std::vector<TextRow> MysqlStatement::fetch_all() {
  std::vector<TextRow> rows;
  fetch_each([&](TextRow row) { rows.push_back(std::move(row)); });
  return rows;
}

void MysqlStatement::fetch_each(const std::function<void(TextRow)>& take) {
  std::unique_ptr<MYSQL_RES, decltype(&mysql_free_result)> metadata(mysql_stmt_result_metadata(stmt_.get()),
                                                                    mysql_free_result);
  // A statement without a result set has no metadata. Nothing is fetched, so fetch_all returns no
  // rows.
  if (!metadata) return;
  const unsigned columns = mysql_num_fields(metadata.get());
  std::vector<MYSQL_BIND> binds(columns);
  std::vector<unsigned long> lengths(columns);
  std::vector<my_bool> nulls(columns), errors(columns);
  for (unsigned c = 0; c < columns; ++c) {
    std::memset(&binds[c], 0, sizeof(MYSQL_BIND));
    binds[c].buffer_type = MYSQL_TYPE_STRING;
    binds[c].length = &lengths[c];
    binds[c].is_null = &nulls[c];
    binds[c].error = &errors[c];
  }
  if (mysql_stmt_bind_result(stmt_.get(), binds.data())) throw_mysql_stmt_error(stmt_.get());
  for (;;) {
    // The result buffers have no room, so every non-empty value is truncated and fetched column by column.
    int rc = 0;
    mysql_wait(
        conn_, progress_, [&] { return mysql_stmt_fetch_start(&rc, stmt_.get()); },
        [&](int ready) { return mysql_stmt_fetch_cont(&rc, stmt_.get(), ready); });
    if (rc == MYSQL_NO_DATA) break;
    // Only 1 is an error. The MYSQL_DATA_TRUNCATED that every row with a non-empty value returns
    // falls through to the column fetches.
    if (rc == 1) throw_mysql_stmt_error(stmt_.get());
    take(fetch_columns(stmt_.get(), binds, lengths, nulls));
  }
}
