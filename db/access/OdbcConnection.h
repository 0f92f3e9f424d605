#pragma once
// A Connection through the unixODBC driver manager, using the wide-character API (UTF-16 SQLWCHAR) and
// converting to and from UTF-8, so names and messages survive in any language. The server behind the
// driver (SQL_DBMS_NAME) decides the transaction, the savepoint per row and the default schema that is read.
// Owns its environment and connection handles and the session on them (ended and freed at close() or
// destruction); copy deleted.
#include <memory>
#include <optional>
#include <string>

#include "db/access/ConnectDeadline.h"
#include "db/access/OdbcServer.h"
#include "db/access/OdbcTransaction.h"
#include "db/access/RowByRowConnection.h"
#include "db/access/odbc_handles.h"

class OdbcConnection : public RowByRowConnection {
 public:
  // Connects with SQLDriverConnect and no prompt, the deadline's limit given to the driver as its login and
  // connection time-outs (the driver keeps them: the call blocks). Throws ServerSilent when the driver gave
  // up for the time, else DatabaseError with the driver's messages.
  OdbcConnection(const std::string& connection_string, const ConnectDeadline& deadline);
  OdbcConnection(const OdbcConnection&) = delete;
  OdbcConnection& operator=(const OdbcConnection&) = delete;

  std::vector<TextRow> query(const std::string& sql, std::span<const Value> params = {}) override;
  void execute(const std::string& sql) override;
  std::unique_ptr<PreparedStatement> prepare(const std::string& sql, size_t parameter_count) override;
  std::string parameter_marker(size_t) const override { return "?"; }
  // In the server's form (OdbcTransaction).
  void begin() override;
  void commit() override;
  void rollback() override;
  void close() noexcept override;
  // The current catalog and the server's default schema (OdbcCatalog).
  TableStructure read_structure() override;
  // No: the SQLite and MariaDB drivers cut a bound wide text at U+0000 although its length is given, and
  // PostgreSQL text cannot hold it; a driver that keeps it cannot be told from one that does not.
  bool stores_nul_in_text() const override { return false; }

  // SQL_DBMS_NAME as the driver reports it, e.g. "PostgreSQL", "Microsoft SQL Server".
  const std::string& dbms_name() const { return dbms_name_; }
  OdbcServer server() const { return server_; }

 protected:
  std::optional<SavepointSql> row_savepoint() const override;

 private:
  void* connection() const;        // REQUIRES: not closed
  OdbcTransaction& transaction();  // REQUIRES: not closed

  // Ended in the reverse order: the transaction, the session, then the handles.
  OdbcHandle env_;
  OdbcHandle dbc_;
  OdbcSession session_;  // dbc_ while connected
  std::string dbms_name_;
  OdbcServer server_ = OdbcServer::kOther;
  std::optional<OdbcTransaction> transaction_;  // while connected
};
