#include "db/access/DatabaseKind.h"

#include <stdexcept>

std::string_view display_name(DatabaseKind kind) {
  switch (kind) {
    case DatabaseKind::kSqlite:
      return "SQLite";
    case DatabaseKind::kPostgres:
      return "PostgreSQL";
    case DatabaseKind::kMysql:
      return "MySQL";
    case DatabaseKind::kSqlServer:
      return "SQL Server";
    case DatabaseKind::kOracle:
      return "Oracle";
  }
  throw std::logic_error("DatabaseKind fora do intervalo");
}
