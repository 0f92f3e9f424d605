#pragma once
// A Connection through the unixODBC driver manager, using the wide-character API (UTF-16 SQLWCHAR) and
// converting to and from UTF-8, so names and messages survive in any language. The server behind the
// driver (SQL_DBMS_NAME) decides the savepoint per row and the default schema that is read.
// Owns its environment and connection handles (freed at close() or destruction); copy deleted.
#include <memory>
#include <string>

#include "db/access/RowByRowConnection.h"

// Throws DatabaseError with the driver's diagnostic records for the handle, line breaks folded.
[[noreturn]] void throw_odbc_error(short handle_type, void* handle, const std::string& what);

class OdbcConnection : public RowByRowConnection {
 public:
  // The server families that change what this client does.
  enum class Server { kPostgreSQL, kSqlServer, kOracle, kSQLite, kMySQL, kOther };

  // Connects with SQLDriverConnect and no prompt. Throws DatabaseError with the driver's messages.
  explicit OdbcConnection(const std::string& connection_string);
  ~OdbcConnection() override;
  OdbcConnection(const OdbcConnection&) = delete;
  OdbcConnection& operator=(const OdbcConnection&) = delete;

  std::vector<TextRow> query(const std::string& sql, std::span<const Value> params = {}) override;
  void execute(const std::string& sql) override;
  std::unique_ptr<PreparedStatement> prepare(const std::string& sql, size_t parameter_count) override;
  // SQL Server: an explicit BEGIN TRANSACTION (SAVE TRANSACTION needs one); elsewhere autocommit off.
  void begin() override;
  void commit() override;
  void rollback() override;
  void close() override;
  // SQLTables (type TABLE) and SQLColumns of the current catalog and the server's default schema; tables
  // in the driver's order, columns by ORDINAL_POSITION.
  TableStructure read_structure() override;

  // SQL_DBMS_NAME as the driver reports it, e.g. "PostgreSQL", "Microsoft SQL Server".
  const std::string& dbms_name() const { return dbms_name_; }
  Server server() const { return server_; }

 protected:
  std::optional<SavepointSql> row_savepoint() const override;

 private:
  void* connection() const;  // REQUIRES: not closed
  void set_autocommit(bool on);
  void end_transaction(bool commit);
  std::optional<std::string> current_catalog();
  std::optional<std::string> default_schema();

  void* env_ = nullptr;  // SQLHENV
  void* dbc_ = nullptr;  // SQLHDBC
  bool connected_ = false;
  bool in_transaction_ = false;
  std::string dbms_name_;
  Server server_ = Server::kOther;
};
