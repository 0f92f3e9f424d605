/*
 * Prepares, checks, runs and frees a named statement on a borrowed libpq connection. Each step
 * sends one command and waits for its result through pq_command_result with the statement's
 * Progress. The Prepared member is built before the describe, so when the parameter count check
 * throws, the destructor still deallocates the statement. execute refills the reused parameter
 * buffer before each send.
 */
#include "db/access/PostgresPreparedStatement.h"

#include "db/access/client_checks.h"
#include "db/access/pq_wait.h"

PostgresPreparedStatement::Prepared::Prepared(PGconn* conn, Progress& progress, std::string name,
                                              const std::string& sql, size_t parameter_count)
    : conn_(conn), progress_(progress), name_(std::move(name)) {
  // A null type array leaves every parameter's type for the server to infer, which gives the
  // untyped binding the interface promises.
  pq_command_result(conn_, PQsendPrepare(conn_, name_.c_str(), sql.c_str(), static_cast<int>(parameter_count), nullptr),
                    "PQsendPrepare", progress_);
}

PostgresPreparedStatement::Prepared::Prepared(PGconn* conn, Progress& progress, std::string name)
    : conn_(conn), progress_(progress), name_(std::move(name)) {}

PostgresPreparedStatement::Prepared::~Prepared() { deallocate(); }

void PostgresPreparedStatement::Prepared::deallocate() noexcept {
  const PGTransactionStatusType transaction = PQtransactionStatus(conn_);
  // Only a connection that is idle, or inside a transaction that has not failed, and that has no
  // open pipeline qualifies; PQTRANS_INERROR, PQTRANS_ACTIVE and pipeline mode all skip the
  // DEALLOCATE.
  const bool takes_commands = PQstatus(conn_) == CONNECTION_OK && PQpipelineStatus(conn_) == PQ_PIPELINE_OFF &&
                              (transaction == PQTRANS_IDLE || transaction == PQTRANS_INTRANS);
  if (deallocated_ || progress_.cancelled() || !takes_commands) return;
  try {
    // The name is double-quoted, so the server matches it exactly as PQsendPrepare stored it, case
    // included.
    pq_command_result(conn_, PQsendQuery(conn_, ("DEALLOCATE \"" + name_ + "\"").c_str()), "DEALLOCATE", progress_);
  } catch (...) {
    // A failure or a cancel here changes nothing: the session's end frees the statement, and a cancel is
    // thrown again by the next wait of the operation.
  }
}

PostgresPreparedStatement::PostgresPreparedStatement(PGconn* conn, Progress& progress, std::string name,
                                                     const std::string& sql, size_t parameter_count)
    : prepared_(conn, progress, std::move(name), sql, parameter_count), parameter_count_(parameter_count) {
  // The server accepts more declared parameters than the text uses; the description tells the real count.
  const PqResult description = pq_command_result(conn, PQsendDescribePrepared(conn, prepared_.name().c_str()),
                                                 "PQsendDescribePrepared", progress);
  check_parameter_count(static_cast<size_t>(PQnparams(description.get())), parameter_count);
}

PostgresPreparedStatement::PostgresPreparedStatement(PGconn* conn, Progress& progress, std::string name,
                                                     size_t parameter_count)
    : prepared_(conn, progress, std::move(name)), parameter_count_(parameter_count) {}

StoredRows PostgresPreparedStatement::execute(std::span<const Value> values) {
  // A wrong value count throws before anything is packed or sent.
  check_value_count(parameter_count_, values.size());
  parameters_.pack(values);
  PGconn* conn = prepared_.conn();
  const PqResult result = pq_command_result(conn,
                                            PQsendQueryPrepared(conn, prepared_.name().c_str(), parameters_.count(),
                                                                parameters_.values(), nullptr, nullptr, 0),
                                            "PQsendQueryPrepared", prepared_.progress());
  return pq_stored_rows(result.get());
}
