/*
 * Opens an ODBC 3 environment and connection handle, then connects with a driver connection string
 * under the deadline's limit. After that it lifts the connection timeout and learns the server
 * kind from SQL_DBMS_NAME. session_ marks the connected handle: connection() throws once it is
 * gone, and every statement, transaction call and catalog read goes through it. Transactions are
 * delegated to an OdbcTransaction built for that server, and table structure to OdbcCatalog.
 * close() releases the handles in reverse order of creation.
 */
#include "db/access/OdbcConnection.h"

#include <algorithm>
#include <chrono>

#include "db/access/client_checks.h"
#include "db/access/odbc_api.h"
#include "db/access/OdbcCatalog.h"
#include "db/access/OdbcStatement.h"

namespace {

class OdbcPreparedStatement : public PreparedStatement {
 public:
  // REQUIRES: the connection outlives the statement.
  OdbcPreparedStatement(SQLHDBC dbc, const std::string& sql, size_t parameter_count)
      : statement_(dbc), parameter_count_(parameter_count) {
    statement_.prepare(sql);
    check_parameter_count(statement_.parameter_count(), parameter_count);
  }
  StoredRows execute(std::span<const Value> values) override {
    check_value_count(parameter_count_, values.size());
    check_no_nul(values, "o driver ODBC");
    statement_.bind(values);
    statement_.execute_prepared();
    // The row count is read before SQLFreeStmt with SQL_CLOSE closes the cursor. SQL_CLOSE keeps
    // the prepared statement, so the same statement can execute again.
    const StoredRows stored = statement_.row_count();
    statement_.check(SQLFreeStmt(statement_.get(), SQL_CLOSE), "SQLFreeStmt falhou");
    return stored;
  }

 private:
  OdbcStatement statement_;
  size_t parameter_count_;
};

// A time-out of 0 is none. A driver that refuses the attribute connects without it.
void set_timeout(SQLHDBC dbc, SQLINTEGER attribute, std::chrono::seconds seconds) {
  // The count travels in the pointer argument itself, as ODBC takes integer attributes. The return
  // value is ignored.
  SQLSetConnectAttrW(dbc, attribute, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(seconds.count())), 0);
}

// Whether a failed connect ended for the time: the driver says so, or it took about the limit (a driver may
// count whole seconds: psqlODBC's libpq ends up to one second early).
bool ran_out_of_time(SQLHDBC dbc, const ConnectDeadline& deadline) {
  if (deadline.limit().count() == 0) return false;
  // For a 10 s limit the rounding is 1 s, so a failure after 9 s counts as time. For a 1 s limit
  // the rounding is 0.5 s.
  const auto rounding = std::min<std::chrono::steady_clock::duration>(std::chrono::seconds(1), deadline.limit() / 2);
  return timed_out(SQL_HANDLE_DBC, dbc) || deadline.elapsed() >= deadline.limit() - rounding;
}

}  // namespace

OdbcConnection::OdbcConnection(const std::string& connection_string, const ConnectDeadline& deadline)
    : env_(allocate_odbc_handle(SQL_HANDLE_ENV, SQL_NULL_HANDLE)) {
  if (!env_) throw DatabaseError("não foi possível iniciar o gerenciador ODBC");
  if (!succeeded(SQLSetEnvAttr(env_.get(), SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0)))
    throw_odbc_error(SQL_HANDLE_ENV, env_.get(), "SQLSetEnvAttr falhou");
  dbc_ = allocate_odbc_handle(SQL_HANDLE_DBC, env_.get());
  if (!dbc_) throw_odbc_error(SQL_HANDLE_ENV, env_.get(), "não foi possível criar a conexão ODBC");
  SQLHDBC dbc = dbc_.get();
  Wide w = to_wide(connection_string);
  SQLSMALLINT out_length = 0;
  set_timeout(dbc, SQL_ATTR_LOGIN_TIMEOUT, deadline.limit());
  set_timeout(dbc, SQL_ATTR_CONNECTION_TIMEOUT, deadline.limit());
  if (!succeeded(SQLDriverConnectW(dbc, nullptr, w.data(), static_cast<SQLSMALLINT>(w.size() - 1), nullptr, 0,
                                   &out_length, SQL_DRIVER_NOPROMPT))) {
    // The time check comes first, so that a timeout surfaces as the deadline's own error rather
    // than as the driver's message.
    if (ran_out_of_time(dbc, deadline)) deadline.throw_silent();
    throw_odbc_error(SQL_HANDLE_DBC, dbc, "a conexão ODBC falhou");
  }
  // session_ holds the handle only once the connect has succeeded. connection() and transaction()
  // throw while it is empty.
  session_.reset(dbc);
  // Only the connect is limited: a statement waits as long as the server takes, as on the other clients.
  set_timeout(dbc, SQL_ATTR_CONNECTION_TIMEOUT, std::chrono::seconds(0));
  dbms_name_ = info_text(dbc, SQL_DBMS_NAME);
  server_ = odbc_server_of(dbms_name_);
  transaction_.emplace(dbc, server_);
}

void* OdbcConnection::connection() const {
  if (!session_) throw_closed_connection();
  return session_.get();
}

OdbcTransaction& OdbcConnection::transaction() {
  connection();
  // Called for its check alone: it throws once the connection is closed, before the emptied
  // transaction_ can be dereferenced.
  return *transaction_;
}

std::vector<TextRow> OdbcConnection::query(const std::string& sql, std::span<const Value> params) {
  OdbcStatement statement(connection());
  // Without parameters the text is executed directly, with no prepare.
  if (params.empty()) {
    statement.execute_direct(sql);
  } else {
    statement.prepare(sql);
    check_no_nul(params, "o driver ODBC");
    statement.bind(params);
    statement.execute_prepared();
  }
  return statement.fetch_all();
}

void OdbcConnection::execute(const std::string& sql) {
  OdbcStatement statement(connection());
  statement.execute_direct(sql);
}

std::unique_ptr<PreparedStatement> OdbcConnection::prepare(const std::string& sql, size_t parameter_count) {
  return std::make_unique<OdbcPreparedStatement>(connection(), sql, parameter_count);
}

void OdbcConnection::begin() { transaction().begin(); }
void OdbcConnection::commit() { transaction().commit(); }
void OdbcConnection::rollback() { transaction().rollback(); }

void OdbcConnection::close() noexcept {
  transaction_.reset();
  session_.reset();
  dbc_.reset();
  env_.reset();
}

std::optional<SavepointSql> OdbcConnection::row_savepoint() const {
  // After close() there is no transaction and so no savepoint, and the call does not throw.
  return transaction_ ? transaction_->row_savepoint() : std::nullopt;
}

TableStructure OdbcConnection::read_structure() { return OdbcCatalog(connection(), server_).read_structure(); }
