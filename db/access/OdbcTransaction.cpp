#include "db/access/OdbcTransaction.h"

#include "db/access/odbc_api.h"
#include "db/access/OdbcStatement.h"

void OdbcTransaction::execute(const char* sql) {
  OdbcStatement statement(dbc_);
  statement.execute_direct(sql);
}

void OdbcTransaction::set_autocommit(bool on) {
  const SQLRETURN rc =
      SQLSetConnectAttrW(dbc_, SQL_ATTR_AUTOCOMMIT,
                         reinterpret_cast<SQLPOINTER>(on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF), SQL_IS_UINTEGER);
  if (!succeeded(rc)) throw_odbc_error(SQL_HANDLE_DBC, dbc_, "não foi possível mudar o modo de confirmação");
}

void OdbcTransaction::end(bool commit) {
  if (server_ == OdbcServer::kSqlServer) {
    execute(commit ? "COMMIT TRANSACTION" : "ROLLBACK TRANSACTION");
    open_ = false;
    return;
  }
  // Autocommit switched on while a transaction is open commits it: after a failed end the transaction stays
  // open for abandon() and the disconnect, which the server answers by rolling back.
  if (!succeeded(SQLEndTran(SQL_HANDLE_DBC, dbc_, commit ? SQL_COMMIT : SQL_ROLLBACK)))
    throw_odbc_error(SQL_HANDLE_DBC, dbc_, commit ? "o COMMIT falhou" : "o ROLLBACK falhou");
  open_ = false;
  // The transaction has ended as asked, and that is the outcome: a refusal to switch back is not a failure of
  // the commit (the connection is closed after its one transaction in any case).
  try {
    set_autocommit(true);
  } catch (const DatabaseError&) {
  }
}

void OdbcTransaction::begin() {
  // With autocommit off the SQL Server drivers use implicit transactions, which SAVE TRANSACTION does not
  // start; an explicit transaction in autocommit mode is the form it accepts.
  if (server_ == OdbcServer::kSqlServer)
    execute("BEGIN TRANSACTION");
  else
    set_autocommit(false);
  open_ = true;
}

void OdbcTransaction::commit() {
  if (server_ == OdbcServer::kPostgres && open_) {
    // psqlODBC can answer the commit of an aborted transaction with success (Protocol=7.4-0); an aborted
    // transaction refuses every statement, so one probe tells.
    try {
      OdbcStatement probe(dbc_);
      probe.execute_direct("SELECT 1");
      probe.fetch_all();
    } catch (const DatabaseError& e) {
      try {
        end(false);
      } catch (const DatabaseError&) {
      }
      throw DatabaseError(std::string("o PostgreSQL desfez a transação em vez de confirmá-la; nada foi gravado (") +
                          e.what() + ")");
    }
  }
  end(true);
}

void OdbcTransaction::rollback() { end(false); }

void OdbcTransaction::abandon() noexcept {
  if (!open_) return;
  open_ = false;
  if (server_ == OdbcServer::kSqlServer) {
    try {
      OdbcStatement statement(dbc_);
      Wide sql = to_wide("IF @@TRANCOUNT > 0 ROLLBACK TRANSACTION");
      SQLExecDirectW(statement.get(), sql.data(), SQL_NTS);
    } catch (const std::exception&) {
    }
  } else {
    SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK);
  }
}

std::optional<SavepointSql> OdbcTransaction::row_savepoint() const {
  switch (server_) {
    case OdbcServer::kPostgres:
      return SavepointSql::standard("mmb_row");
    case OdbcServer::kSqlServer:
      return SavepointSql::sql_server("mmb_row");
    case OdbcServer::kOracle:
      return SavepointSql::oracle("mmb_row");
    case OdbcServer::kSqlite:
    case OdbcServer::kMysql:
    case OdbcServer::kOther:
      return std::nullopt;
  }
  return std::nullopt;
}
