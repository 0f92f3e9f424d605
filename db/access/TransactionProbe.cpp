/*
 * Sets the guard savepoint once. After each failed row, it releases the savepoint and sets it
 * again. When the server refuses the first set, the probe stays disarmed.
 */
#include "db/access/TransactionProbe.h"

#include "db/access/Connection.h"

namespace {

bool savepoint_set(Connection& connection, const std::string& sql) {
  try {
    connection.execute(sql);
    return true;
  } catch (const DatabaseError&) {
    return false;
  }
}

}  // namespace

TransactionProbe::TransactionProbe(Connection& connection)
    : connection_(connection),
      sql_(SavepointSql::standard("mmb_guard")),
      armed_(savepoint_set(connection_, sql_.set)) {}

void TransactionProbe::check_after(const std::string& row_failure) {
  if (!armed_) return;
  try {
    // The release comes first because a server that has ended the transaction rejects it; setting
    // the savepoint again leaves a guard for the next failure.
    connection_.execute(sql_.release);
    connection_.execute(sql_.set);
  } catch (const DatabaseError& e) {
    throw DatabaseError(row_failure + " (a transação foi desfeita pelo servidor: " + e.what() + ")");
  }
}
