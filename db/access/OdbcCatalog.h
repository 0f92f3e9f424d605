#pragma once
// Reads the base tables of an ODBC connection's current catalog and its server's default schema, with
// their columns, through SQLTables and SQLColumns. Borrows the connection handle for one read.
#include <optional>
#include <string>

#include "db/access/TableStructure.h"
#include "db/access/OdbcServer.h"

class OdbcCatalog {
 public:
  OdbcCatalog(void* dbc, OdbcServer server) : dbc_(dbc), server_(server) {}

  // Tables in the driver's order, columns by ORDINAL_POSITION, types as TYPE_NAME with size and digits.
  TableStructure read_structure();

 private:
  std::optional<std::string> current_catalog();
  std::optional<std::string> default_schema();

  void* dbc_;  // SQLHDBC
  OdbcServer server_;
};
