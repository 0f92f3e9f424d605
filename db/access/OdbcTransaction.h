#pragma once
// The transaction of one ODBC connection in the form its server accepts, and the savepoint the server
// offers around a row. Borrows the connection handle of its OdbcConnection, which owns it and keeps this
// only while connected; an open transaction is abandoned at destruction, before the disconnect.
#include <optional>

#include "db/access/OdbcServer.h"
#include "db/access/SavepointSql.h"

class OdbcTransaction {
 public:
  OdbcTransaction(void* dbc, OdbcServer server) : dbc_(dbc), server_(server) {}
  ~OdbcTransaction() { abandon(); }
  OdbcTransaction(const OdbcTransaction&) = delete;
  OdbcTransaction& operator=(const OdbcTransaction&) = delete;

  // SQL Server: an explicit BEGIN TRANSACTION (SAVE TRANSACTION needs one); elsewhere autocommit off.
  void begin();
  // Throws DatabaseError when the server did not commit, also where psqlODBC would report success.
  void commit();
  void rollback();
  // Rolls back an open transaction and reports nothing: a connection with one refuses to disconnect.
  void abandon() noexcept;

  // The savepoint around each row on PostgreSQL, SQL Server and Oracle. None on SQLite and MySQL, which
  // undo a failed statement alone; for a server we do not know we assume the same rather than send
  // savepoint statements it may not have.
  std::optional<SavepointSql> row_savepoint() const;

 private:
  void set_autocommit(bool on);
  void end(bool commit);
  void execute(const char* sql);

  void* dbc_;  // SQLHDBC
  OdbcServer server_;
  bool open_ = false;
};
