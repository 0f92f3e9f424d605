#pragma once
// Tells whether the server's transaction outlived a failed row. Where a failed statement undoes only itself,
// the server still ends the whole transaction on some errors (SQLite on SQLITE_FULL or an ON CONFLICT ROLLBACK
// clause, MariaDB on a deadlock or a cluster's conflict); the rows after it would then go in alone and the
// summary would count rows that are gone. A savepoint set once at the start, released and set again after a
// failure, tells: releasing fails once the transaction is gone. Only failures pay for it. A server that
// refuses the savepoint leaves the probe off. Borrows the connection, which outlives it.
#include <string>

#include "db/access/SavepointSql.h"

class Connection;

class TransactionProbe {
 public:
  // Sets the savepoint inside the open transaction.
  explicit TransactionProbe(Connection& connection);

  // Throws DatabaseError, naming `row_failure`, when the transaction did not survive it.
  // REQUIRES: the connection can run a statement (no answer of its own is pending).
  void check_after(const std::string& row_failure);

 private:
  Connection& connection_;
  const SavepointSql sql_;
  bool armed_;
};
