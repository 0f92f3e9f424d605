/*
 * Wraps libpq's pipeline calls so that each refusal becomes an exception. Commands and syncs are
 * queued and then flushed, and results are read back in the order they were sent. After each
 * query's result, pq_query_result consumes the null that ends it, so that pq_read_sync can then
 * expect the sync that closes the exchange.
 */
#include "db/access/pq_pipeline_steps.h"

#include "db/access/pq_wait.h"

void pq_send_command(PGconn* conn, const std::string& sql) {
  if (PQsendQueryParams(conn, sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0) != 1)
    throw_pq_error(conn, nullptr, sql);
}

void pq_send_sync(PGconn* conn, Progress& progress) {
  // PQpipelineSync only marks where the exchange ends; the flush is what pushes everything queued
  // out on the non-blocking connection.
  if (PQpipelineSync(conn) != 1) throw_pq_error(conn, nullptr, "PQpipelineSync");
  pq_flush(conn, progress);
}

PqResult pq_query_result(PGconn* conn, Progress& progress) {
  PqResult r = pq_next_result(conn, progress);
  if (!r) throw_pq_error(conn, nullptr, "PQgetResult");
  // A sync result is not followed by a null, but a query's results are, so everything up to that
  // null is drained here.
  if (PQresultStatus(r.get()) != PGRES_PIPELINE_SYNC) {
    while (pq_next_result(conn, progress)) {
    }
  }
  return r;
}

void pq_skip_results(PGconn* conn, Progress& progress, size_t count) {
  for (size_t k = 0; k < count; ++k) pq_query_result(conn, progress);
}

void pq_read_sync(PGconn* conn, Progress& progress) {
  PqResult r = pq_next_result(conn, progress);
  if (!r) throw_pq_error(conn, nullptr, "PQpipelineSync");
  if (PQresultStatus(r.get()) != PGRES_PIPELINE_SYNC)
    throw DatabaseError(pq_error_text(conn, r.get(), PQresStatus(PQresultStatus(r.get()))));
}

std::string pq_failure_text(PGconn* conn, const PGresult* r) {
  return pq_error_text(conn, r, PQresStatus(PQresultStatus(r)));
}

void pq_expect_ok(PGconn* conn, const PqResult& r) {
  const ExecStatusType status = PQresultStatus(r.get());
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) throw DatabaseError(pq_failure_text(conn, r.get()));
}
