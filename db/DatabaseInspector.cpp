#include "db/DatabaseInspector.h"

#include <memory>
#include <utility>

#include "db/client_text.h"
#include "db/DatabaseDetector.h"
#include "db/access/open_database.h"

namespace {

// Opens by the address rule, reads the catalog and closes; the connection's destructor closes it on
// a failure. The waits on the server tell `progress`, which names each step.
TableStructure read_through(DatabaseKind kind, const std::string& connection_text, Progress& progress,
                            std::chrono::seconds connect_limit) {
  begin_connect_phase(progress, kind);
  std::unique_ptr<Connection> connection = open_database(kind, connection_text, progress, connect_limit);
  progress.begin_phase("Lendo as tabelas do banco " + std::string(display_name(kind)), ProgressUnit::kNone, 0);
  TableStructure structure = connection->read_structure();
  structure.set_security(connection->security());
  connection->close();
  return structure;
}

}  // namespace

DatabaseInspector::DatabaseInspector(std::string db_connection, Messages& messages, Progress& progress,
                                     std::chrono::seconds connect_limit)
    : DatabaseInspector(db_connection, DatabaseDetector::detect(db_connection, progress, connect_limit), messages,
                        progress, connect_limit) {}

DatabaseInspector::DatabaseInspector(std::string db_connection, Detection detection, Messages& messages,
                                     Progress& progress, std::chrono::seconds connect_limit)
    : db_connection(std::move(db_connection)),
      db_type(detection.kind),
      messages_(messages),
      progress_(progress),
      connect_limit_(connect_limit),
      unanswered_(std::move(detection.unanswered)) {}

TableStructure DatabaseInspector::get_table_structure() {
  try {
    // The text named a server that did not answer; opening it as a file would only hide that.
    if (unanswered_) throw DatabaseError(*unanswered_);
    switch (db_type) {
      case DatabaseKind::kSqlite:
        return _get_sqlite_structure();
      case DatabaseKind::kPostgres:
        return _get_postgresql_structure();
      case DatabaseKind::kMysql:
        return _get_mysql_structure();
      case DatabaseKind::kSqlServer:
        return _get_sqlserver_structure();
      case DatabaseKind::kOracle:
        return _get_generic_structure();
    }
  } catch (const OperationCancelled&) {
  } catch (const std::exception& e) {
    messages_.show_error("Erro ao acessar o banco de dados: " +
                         shown_client_text(SecretMask(db_type, db_connection), e.what()));
  } catch (...) {
    messages_.show_error("Erro ao acessar o banco de dados: falha desconhecida");
  }
  tables_ = {};
  return tables_;
}

TableStructure DatabaseInspector::_get_sqlite_structure() {
  tables_ = read_through(DatabaseKind::kSqlite, db_connection, progress_, connect_limit_);
  return tables_;
}

TableStructure DatabaseInspector::_get_postgresql_structure() {
  tables_ = read_through(DatabaseKind::kPostgres, db_connection, progress_, connect_limit_);
  return tables_;
}

TableStructure DatabaseInspector::_get_mysql_structure() {
  tables_ = read_through(DatabaseKind::kMysql, db_connection, progress_, connect_limit_);
  return tables_;
}

TableStructure DatabaseInspector::_get_sqlserver_structure() {
  tables_ = read_through(DatabaseKind::kSqlServer, db_connection, progress_, connect_limit_);
  return tables_;
}

TableStructure DatabaseInspector::_get_generic_structure() {
  try {
    tables_ = read_through(db_type, db_connection, progress_, connect_limit_);
  } catch (const ServerSilent&) {
    // The one failure of this path that is named: a user waited the whole limit for it.
    throw;
  } catch (...) {
    // A cancel ends the same way, silent.
    tables_ = {};
  }
  return tables_;
}
