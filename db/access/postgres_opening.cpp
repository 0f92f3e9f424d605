/*
 * Runs the first pipelined exchange of a PostgreSQL import. SAVEPOINT, PREPARE, the describe,
 * RELEASE and txid_current() are all sent behind one sync, and their five results are read back in
 * that order. A refused savepoint throws, but only after the remaining results and the sync are
 * drained, so the connection stays in step. A refused prepare is recorded instead, and a second
 * exchange rolls back to the savepoint so that the transaction can go on.
 */
#include "db/access/postgres_opening.h"

#include "db/access/client_checks.h"
#include "db/access/pq_pipeline_steps.h"
#include "db/access/SavepointSql.h"

namespace {

constexpr const char* kTransactionId = "SELECT txid_current()";
// The results of the opening exchange before its sync: SAVEPOINT, PREPARE, the description, RELEASE and
// the transaction's id.
constexpr size_t kOpeningResults = 5;

// The one value of a one-row, one-column result.
std::string single_value(PGconn* conn, const PqResult& r) {
  // Exactly one row, one column and a non-null value; anything else throws.
  pq_expect_ok(conn, r);
  if (PQntuples(r.get()) != 1 || PQnfields(r.get()) != 1 || PQgetisnull(r.get(), 0, 0))
    throw DatabaseError("txid_current() sem resposta");
  return PQgetvalue(r.get(), 0, 0);
}

}  // namespace

PipelineOpening open_pipelined_import(PGconn* conn, Progress& progress, const std::string& sql,
                                      size_t parameter_count) {
  const SavepointSql savepoint = SavepointSql::standard(kPassSavepoint);
  pq_send_command(conn, savepoint.set);
  if (PQsendPrepare(conn, kStatementName, sql.c_str(), static_cast<int>(parameter_count), nullptr) != 1)
    throw_pq_error(conn, nullptr, "PQsendPrepare");
  // The server accepts more declared parameters than the text uses; the description tells the real count.
  if (PQsendDescribePrepared(conn, kStatementName) != 1) throw_pq_error(conn, nullptr, "PQsendDescribePrepared");
  pq_send_command(conn, savepoint.release);
  pq_send_command(conn, kTransactionId);
  pq_send_sync(conn, progress);

  const PqResult set = pq_query_result(conn, progress);
  if (PQresultStatus(set.get()) != PGRES_COMMAND_OK) {
    // The four pending results and the sync are drained before throwing, so no result of this
    // exchange is left on the connection.
    pq_skip_results(conn, progress, kOpeningResults - 1);
    pq_read_sync(conn, progress);
    throw DatabaseError(pq_failure_text(conn, set.get()));
  }
  PipelineOpening opening;
  const PqResult prepared = pq_query_result(conn, progress);
  if (PQresultStatus(prepared.get()) != PGRES_COMMAND_OK) {
    // After the failed PREPARE the server skips the rest up to the sync, and the transaction is
    // aborted. ROLLBACK TO restores it so that txid_current() can run in a second exchange.
    opening.refusal = pq_failure_text(conn, prepared.get());
    pq_skip_results(conn, progress, kOpeningResults - 2);
    pq_read_sync(conn, progress);
    pq_send_command(conn, savepoint.rollback_to);
    pq_send_command(conn, savepoint.release);
    pq_send_command(conn, kTransactionId);
    pq_send_sync(conn, progress);
    // These read the results of ROLLBACK TO and RELEASE; the txid result is read below, shared
    // with the other branch.
    pq_expect_ok(conn, pq_query_result(conn, progress));
    pq_expect_ok(conn, pq_query_result(conn, progress));
  } else {
    // The owner is made before the description is checked, so a statement refused for its
    // parameter count is still deallocated.
    opening.statement = std::make_unique<PostgresPreparedStatement>(conn, progress, kStatementName, parameter_count);
    const PqResult description = pq_query_result(conn, progress);
    pq_expect_ok(conn, description);
    try {
      check_parameter_count(static_cast<size_t>(PQnparams(description.get())), parameter_count);
    } catch (const DatabaseError& e) {
      // A parameter count mismatch becomes the refusal, so the exchange still reads to its sync.
      opening.refusal = e.what();
    }
    // The RELEASE result.
    pq_expect_ok(conn, pq_query_result(conn, progress));
  }
  // Both branches leave txid_current()'s result next, followed by the sync.
  opening.transaction_id = single_value(conn, pq_query_result(conn, progress));
  pq_read_sync(conn, progress);
  return opening;
}
