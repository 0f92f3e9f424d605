#pragma once
// What a COMMIT would check after the rows of an import, checked before a test import's ROLLBACK where the
// kind lets it: PostgreSQL's deferred constraints (SET CONSTRAINTS ALL IMMEDIATE, whose failure carries the
// server's text) and, when foreign keys are on, SQLite's deferred foreign keys (PRAGMA foreign_key_check on
// the table, against the violations it held before the rows). What only a COMMIT checks is named in one
// line of the test's box. Borrows the connection, which outlives it.
#include <cstddef>
#include <map>
#include <optional>
#include <string>

#include "db/access/Connection.h"
#include "db/access/DatabaseKind.h"

class CommitCheck {
 public:
  // Inside the open transaction, before the rows: reads what the check after them compares with (SQLite's
  // violations already in the table) and whether a MySQL server is a node of a Galera cluster.
  CommitCheck(Connection& connection, DatabaseKind kind, std::string table_name);

  // After the rows: why the COMMIT would fail, or nothing. A failure may leave the transaction aborted, so
  // only a ROLLBACK may follow.
  std::optional<std::string> run();

  // One line: what was checked before the ROLLBACK, and what only a COMMIT checks.
  std::string line() const;

  // The line of the kinds whose sequences or counters (AUTO_INCREMENT, IDENTITY) a ROLLBACK does not take
  // back: all but SQLite, whose counter the ROLLBACK takes back (empty).
  static std::string counters_line(DatabaseKind kind);

 private:
  // The rows of PRAGMA foreign_key_check on the table (table, rowid, parent, foreign key), each with how
  // often it came; empty when foreign keys are off.
  std::map<TextRow, size_t> sqlite_violations();

  Connection& connection_;
  DatabaseKind kind_;
  std::string table_name_;
  bool sqlite_foreign_keys_ = false;
  std::map<TextRow, size_t> violations_before_;
  bool galera_ = false;
};
