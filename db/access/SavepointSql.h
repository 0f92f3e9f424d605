#pragma once
// The SQL that sets, rolls back to and releases one named savepoint, written once per server family.
// A plain value; release is empty where the server has no such statement.
#include <string>
#include <string_view>

struct SavepointSql {
  std::string set, rollback_to, release;

  // SAVEPOINT, ROLLBACK TO SAVEPOINT, RELEASE SAVEPOINT: PostgreSQL, SQLite, MariaDB.
  static SavepointSql standard(std::string_view name);
  // SAVE TRANSACTION, ROLLBACK TRANSACTION; SQL Server releases nothing.
  static SavepointSql sql_server(std::string_view name);
  // Oracle: the standard statements, but no release.
  static SavepointSql oracle(std::string_view name);
};
