#pragma once
// What the database tests' scratch places on the test servers are made with: a name unique to the run,
// connections as the servers' administrator, and a readable Column in failure output. The connections
// returned are the caller's. Lower-case name: free functions, no class to name the file after.
#include <memory>
#include <ostream>
#include <random>
#include <string>

#include "db/access/MysqlConnection.h"
#include "db/access/PostgresConnection.h"
#include "tests/support/test_env.h"

// Readable failure output for structures: (name, type).
inline void PrintTo(const Column& column, std::ostream* out) {
  *out << "(" << column.name << ", " << column.type << ")";
}

// A lower-case ASCII name unique to this run, e.g. mmb_da_3fa9c1.
inline std::string unique_name(const std::string& prefix) {
  std::random_device rd;
  static const char* hex = "0123456789abcdef";
  std::string out = prefix + "_";
  for (int i = 0; i < 10; ++i) out += hex[rd() % 16];
  return out;
}

inline std::unique_ptr<PostgresConnection> postgres_admin() {
  return std::make_unique<PostgresConnection>(DatabaseUrl::parse("postgresql://" + postgres_server().url_tail()));
}

inline std::unique_ptr<MysqlConnection> mariadb_admin(const std::string& database = "") {
  ServerAddress s = mariadb_server();
  if (!database.empty()) s.database = database;
  return std::make_unique<MysqlConnection>(DatabaseUrl::parse("mysql://" + s.url_tail()));
}
