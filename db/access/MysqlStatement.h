#pragma once
// One server-side prepared statement of Connector/C (mysql_stmt_*), every parameter bound as a string and
// every result column fetched as text. An execute either waits for its answer (execute) or is only sent
// (send), its answer read later in the order sent (read_answer), so that several can be in flight. Every
// wait on the server tells the borrowed Progress.
// Owns its MYSQL_STMT and closes it on every path; borrows the connection, which outlives it.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/Progress.h"
#include "db/access/Connection.h"

typedef struct st_mysql MYSQL;
typedef struct st_mysql_stmt MYSQL_STMT;

// The server's answer to one execute.
struct MysqlAnswer {
  bool failed = false;
  uint64_t affected_rows = 0;  // after a success: the rows the statement changed, as the server counts them
  unsigned error_code = 0;     // after a failure: the server's or the client's error number, and its text
  std::string message;
};

class MysqlStatement {
 public:
  // Throws DatabaseError with the server's message when it refuses to prepare `sql`.
  MysqlStatement(MYSQL* conn, Progress& progress, const std::string& sql);
  MysqlStatement(const MysqlStatement&) = delete;
  MysqlStatement& operator=(const MysqlStatement&) = delete;

  size_t parameter_count() const;

  // Binds every value as a string (the server converts it to the column's type), one per parameter; the
  // values need to live only until the next send or execute returns. Throws DatabaseError.
  void bind(std::span<const Value> values);
  // Runs the bound statement and returns the rows it changed. Throws DatabaseError.
  uint64_t execute();
  // Sends the bound statement without reading its answer and returns the sequence number that its answer
  // carries. Throws DatabaseError when it cannot be sent.
  uint8_t send();
  // Waits in slices (mysql_wait_for_packet) for the answer of the oldest execute sent and not read yet, which
  // carries `sequence`, and reads it; the socket is woken once it holds `wake_at_bytes`. An answer that is
  // not an OK or an error packet of that number (a result set, a second packet, one out of order) throws
  // UnaskedAnswer (mysql_read_ahead.h) and shuts the connection down. REQUIRES: as mysql_wait_for_packet.
  MysqlAnswer read_answer(uint8_t sequence, size_t wake_at_bytes = 1);

  // Fetches the result set of the last execute, every column as text; none for a statement without one.
  std::vector<TextRow> fetch_all();
  // Hands each row of that result set to `take` as it is fetched, so that the caller can stop a result that
  // never ends by throwing. Connector/C reads the rest of a result set left unread when the statement is
  // closed: after such a throw, abort the connection (mariadb_cancel) first.
  void fetch_each(const std::function<void(TextRow)>& take);

 private:
  struct Closer {
    void operator()(MYSQL_STMT* stmt) const noexcept;
  };

  MYSQL* conn_;
  Progress& progress_;
  std::unique_ptr<MYSQL_STMT, Closer> stmt_;
  // What the bound parameters point at until the execute is sent (my_bool is char).
  std::vector<unsigned long> lengths_;
  std::vector<char> nulls_;
};
