#include "db/access/PostgresPreparedStatement.h"

#include "db/access/ClientChecks.h"

PostgresPreparedStatement::PostgresPreparedStatement(PGconn* conn, std::string name, const std::string& sql,
                                                     size_t parameter_count)
    : conn_(conn), name_(std::move(name)), parameter_count_(parameter_count) {
  checked_result(conn_, PQprepare(conn_, name_.c_str(), sql.c_str(), static_cast<int>(parameter_count), nullptr),
                 "PQprepare");
  try {
    // The server accepts more declared parameters than the text uses; the description tells the real count.
    const PqResult description =
        checked_result(conn_, PQdescribePrepared(conn_, name_.c_str()), "PQdescribePrepared");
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

StoredRows PostgresPreparedStatement::execute(std::span<const Value> values) {
  check_value_count(parameter_count_, values.size());
  parameters_.pack(values);
  const PqResult result = checked_result(
      conn_, PQexecPrepared(conn_, name_.c_str(), parameters_.count(), parameters_.values(), nullptr, nullptr, 0),
      "PQexecPrepared");
  return pq_stored_rows(result.get());
}
