#pragma once
// Reads the tables of one database with their columns and type texts; made for one reading.
// Holds the connection text and detected kind; opens and closes its own connection inside the reading.
// Borrows the Messages, and the Progress of the connect action it is made in.
#include <string>

#include "common/Messages.h"
#include "common/Progress.h"
#include "db/access/DatabaseKind.h"
#include "db/access/TableStructure.h"

class DatabaseInspector {
 public:
  // Detects the kind, which may probe servers; a cancel there throws OperationCancelled.
  DatabaseInspector(std::string db_connection, Messages& messages, Progress& progress = Progress::none());

  // Empty when the database holds no tables or the reading failed (after the box
  // "Erro ao acessar o banco de dados: {e}", except on the generic path, which is silent), and after a
  // cancel, without a box.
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
  Progress& progress_;
  TableStructure tables_;
};
