#pragma once
// Reads the tables of one database with their columns and type texts; made for one reading.
// Holds the connection text and detected kind; opens and closes its own connection inside the reading.
// Borrows the Messages, and the Progress of the connect action it is made in.
#include <chrono>
#include <optional>
#include <string>

#include "common/Messages.h"
#include "common/Progress.h"
#include "db/DatabaseDetector.h"
#include "db/access/DatabaseKind.h"
#include "db/access/TableStructure.h"

class DatabaseInspector {
 public:
  // Detects the kind, which may probe servers; a cancel there throws OperationCancelled. Each connect, the
  // probes' and the reading's, gives up after `connect_limit` (open_database).
  DatabaseInspector(std::string db_connection, Messages& messages, Progress& progress = Progress::none(),
                    std::chrono::seconds connect_limit = kDefaultConnectLimit);

  // Empty when the database holds no tables or the reading failed (after the box
  // "Erro ao acessar o banco de dados: {e}", except on the generic path, which is silent but for a server
  // that did not answer within the limit), and after a cancel, without a box. When a probe's server did not
  // answer, that is the failure, and no file is opened.
  TableStructure get_table_structure();

  const std::string db_connection;
  const DatabaseKind db_type;
  const TableStructure& tables() const { return tables_; }

 private:
  DatabaseInspector(std::string db_connection, Detection detection, Messages& messages, Progress& progress,
                    std::chrono::seconds connect_limit);

  TableStructure _get_sqlite_structure();
  TableStructure _get_postgresql_structure();
  TableStructure _get_mysql_structure();
  TableStructure _get_sqlserver_structure();
  TableStructure _get_generic_structure();

  Messages& messages_;
  Progress& progress_;
  std::chrono::seconds connect_limit_;
  std::optional<std::string> unanswered_;  // Detection::unanswered
  TableStructure tables_;
};
