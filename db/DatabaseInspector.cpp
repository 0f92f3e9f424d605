#include "db/DatabaseInspector.h"

#include <memory>
#include <utility>

#include "db/DatabaseDetector.h"
#include "db/SecretMask.h"
#include "db/access/open_database.h"

namespace {

// Opens by the address rule, reads the catalog and closes; the connection's destructor closes it on
// a failure.
TableStructure read_through(std::string_view db_type, const std::string& connection_text) {
  std::unique_ptr<Connection> connection = open_database(db_type, connection_text);
  TableStructure structure = connection->read_structure();
  connection->close();
  return structure;
}

}  // namespace

DatabaseInspector::DatabaseInspector(std::string db_connection, Messages& messages)
    : db_connection(std::move(db_connection)),
      db_type(DatabaseDetector::detect_database_type(this->db_connection)),
      messages_(messages) {}

TableStructure DatabaseInspector::get_table_structure() {
  if (db_type != "SQLite" && db_type != "PostgreSQL" && db_type != "MySQL" && db_type != "SQL Server")
    return _get_generic_structure();
  try {
    if (db_type == "SQLite") return _get_sqlite_structure();
    if (db_type == "PostgreSQL") return _get_postgresql_structure();
    if (db_type == "MySQL") return _get_mysql_structure();
    return _get_sqlserver_structure();
  } catch (const std::exception& e) {
    messages_.show_error("Erro ao acessar o banco de dados: " + SecretMask(db_type, db_connection).mask(e.what()));
  } catch (...) {
    messages_.show_error("Erro ao acessar o banco de dados: falha desconhecida");
  }
  tables_ = {};
  return tables_;
}

TableStructure DatabaseInspector::_get_sqlite_structure() {
  tables_ = read_through("SQLite", db_connection);
  return tables_;
}

TableStructure DatabaseInspector::_get_postgresql_structure() {
  tables_ = read_through("PostgreSQL", db_connection);
  return tables_;
}

TableStructure DatabaseInspector::_get_mysql_structure() {
  tables_ = read_through("MySQL", db_connection);
  return tables_;
}

TableStructure DatabaseInspector::_get_sqlserver_structure() {
  tables_ = read_through("SQL Server", db_connection);
  return tables_;
}

TableStructure DatabaseInspector::_get_generic_structure() {
  try {
    tables_ = read_through(db_type, db_connection);
  } catch (...) {
    tables_ = {};
  }
  return tables_;
}
