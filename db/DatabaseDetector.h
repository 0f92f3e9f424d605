#pragma once
// Decides which kind of database a connection text names. Stateless; probes open and close their own
// connections.
#include <string>

#include "db/DatabaseKind.h"

class DatabaseDetector {
 public:
  // Never throws.
  static DatabaseKind detect_database_type(const std::string& connection_text);
  // Path exists, then a PostgreSQL probe, then a MySQL probe, else SQLite.
  static DatabaseKind auto_detect_by_connection(const std::string& connection_text);
};
