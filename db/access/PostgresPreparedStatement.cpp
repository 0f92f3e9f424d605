#include "db/access/PostgresPreparedStatement.h"

#include "db/access/ClientChecks.h"

namespace {

// Accepts a result that finished a command or returned rows; throws with the server's message otherwise.
void check(PGconn* conn, const PqResult& result, std::string_view step) {
  const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) throw_pq_error(conn, result.get(), step);
}

}  // namespace

PostgresPreparedStatement::PostgresPreparedStatement(PGconn* conn, std::string name, const std::string& sql,
                                                     size_t parameter_count)
    : conn_(conn), name_(std::move(name)), parameter_count_(parameter_count) {
  check(conn_, PqResult(PQprepare(conn_, name_.c_str(), sql.c_str(), static_cast<int>(parameter_count), nullptr)),
        "PQprepare");
  try {
    // The server accepts more declared parameters than the text uses; the description tells the real count.
    const PqResult description(PQdescribePrepared(conn_, name_.c_str()));
    check(conn_, description, "PQdescribePrepared");
    check_parameter_count(static_cast<size_t>(PQnparams(description.get())), parameter_count);
  } catch (...) {
    deallocate();
    throw;
  }
}

PostgresPreparedStatement::~PostgresPreparedStatement() { deallocate(); }

void PostgresPreparedStatement::deallocate() noexcept {
  if (PQstatus(conn_) == CONNECTION_OK && PQtransactionStatus(conn_) != PQTRANS_INERROR)
    PqResult(PQexec(conn_, ("DEALLOCATE \"" + name_ + "\"").c_str()));
}

void PostgresPreparedStatement::execute(std::span<const Value> values) {
  check_value_count(parameter_count_, values.size());
  parameters_.pack(values);
  const PqResult result(
      PQexecPrepared(conn_, name_.c_str(), parameters_.count(), parameters_.values(), nullptr, nullptr, 0));
  check(conn_, result, "PQexecPrepared");
}
