#pragma once
// Reads the tables of one database with their columns and type texts; made for one reading.
// Holds the connection text and detected kind; opens and closes its own connection inside the reading.
#include <string>

#include "common/Messages.h"
#include "db/DatabaseKind.h"
#include "db/TableStructure.h"

class DatabaseInspector {
 public:
  // Detects the kind, which may probe servers.
  DatabaseInspector(std::string db_connection, Messages& messages);

  // Empty when the database holds no tables or the reading failed (after the box
  // "Erro ao acessar o banco de dados: {e}", except on the generic path, which is silent).
  TableStructure get_table_structure();

  const std::string db_connection;
  const DatabaseKind db_type;
  const TableStructure& tables() const { return tables_; }

 private:
  TableStructure _get_sqlite_structure();
  TableStructure _get_postgresql_structure();
  TableStructure _get_mysql_structure();
  TableStructure _get_sqlserver_structure();
  TableStructure _get_generic_structure();

  Messages& messages_;
  TableStructure tables_;
};
