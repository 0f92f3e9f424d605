/*
 * Builds the three statements for one savepoint name; the name sp gives, for example, SAVEPOINT
 * sp, ROLLBACK TO SAVEPOINT sp and RELEASE SAVEPOINT sp.
 */
#include "db/access/SavepointSql.h"

SavepointSql SavepointSql::standard(std::string_view name) {
  const std::string n(name);
  return {"SAVEPOINT " + n, "ROLLBACK TO SAVEPOINT " + n, "RELEASE SAVEPOINT " + n};
}

SavepointSql SavepointSql::sql_server(std::string_view name) {
  const std::string n(name);
  return {"SAVE TRANSACTION " + n, "ROLLBACK TRANSACTION " + n, ""};
}

SavepointSql SavepointSql::oracle(std::string_view name) {
  SavepointSql sql = standard(name);
  // An empty release makes callers skip it.
  sql.release.clear();
  return sql;
}
