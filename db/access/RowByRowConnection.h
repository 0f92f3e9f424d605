#pragma once
// The import of the clients without a pipeline (SQLite, ODBC): the INSERT prepared once and run
// row after row, each row inside the server's savepoint where it offers one. Adds no state of its own.
#include <optional>

#include "db/access/Connection.h"
#include "db/access/SavepointSql.h"

// The INSERT `sql` prepared once on `connection` and run row after row, each row inside `savepoint` when
// given; without one, a guard savepoint tells when the server ended the whole transaction on a row's failure.
// Also for a pipelined client that cannot keep rows in flight on a given connection.
void insert_rows_one_by_one(Connection& connection, std::optional<SavepointSql> savepoint, const std::string& sql,
                            size_t parameter_count, const RowValues& rows, RowOutcomes& outcomes);

class RowByRowConnection : public Connection {
 public:
  // Prepares once and executes per row, inside row_savepoint() when the server has one to offer; without
  // one, a guard savepoint tells when the server ended the whole transaction on a row's failure.
  void insert_rows(const std::string& sql, size_t parameter_count, const RowValues& rows,
                   RowOutcomes& outcomes) override;

 protected:
  // The savepoint that must surround each row so that a failed row undoes only itself; none where the
  // server already undoes a failed statement alone and keeps the transaction usable.
  virtual std::optional<SavepointSql> row_savepoint() const { return std::nullopt; }
};
