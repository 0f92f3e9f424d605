#pragma once
// Decides which kind of database a connection text names: "SQLite", "PostgreSQL", "MySQL",
// "SQL Server" or "Oracle". Stateless; probes open and close their own connections.
#include <string>

class DatabaseDetector {
 public:
  // Never throws.
  static std::string detect_database_type(const std::string& connection_text);
  // Path exists, then a PostgreSQL probe, then a MySQL probe, else "SQLite".
  static std::string auto_detect_by_connection(const std::string& connection_text);
};
