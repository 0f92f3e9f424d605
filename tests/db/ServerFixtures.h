#pragma once
// Scratch places on the test servers for the database tests: a PostgreSQL schema and a MariaDB database of
// each test's own, so tests can run side by side, plus the connection texts that reach them.
// Each fixture owns what it created and drops it at destruction.
#include <memory>
#include <ostream>
#include <random>
#include <string>

#include "db/access/MysqlConnection.h"
#include "db/access/PostgresConnection.h"
#include "tests/support/TestEnv.h"
#include "tests/support/loopback_port.h"

// Readable failure output for structures: (name, type).
inline void PrintTo(const Column& column, std::ostream* out) { *out << "(" << column.name << ", " << column.type << ")"; }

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

// A schema of the test's own, made the default schema of every connection that uses text().
class PgSchema {
 public:
  PgSchema() : name_(unique_name("mmb_da")) { postgres_admin()->execute("CREATE SCHEMA " + name_); }
  ~PgSchema() {
    try {
      postgres_admin()->execute("DROP SCHEMA " + name_ + " CASCADE");
    } catch (...) {
    }
  }
  PgSchema(const PgSchema&) = delete;
  PgSchema& operator=(const PgSchema&) = delete;

  const std::string& name() const { return name_; }
  // Runs SQL with this schema as the default.
  void execute(const std::string& sql) const {
    postgres_admin()->execute("SET search_path TO " + name_ + "; " + sql);
  }
  // user:password@host:port/database?options=-c search_path=<schema>, without a scheme.
  std::string tail() const {
    return postgres_server().url_tail() + "?options=-c%20search_path%3D" + name_;
  }
  // The psqlODBC option that makes this schema the default.
  std::string odbc_option() const { return "ConnSettings=SET%20search_path%20TO%20" + name_; }

 private:
  std::string name_;
};

// A database of the test's own on the MariaDB server.
class MariaDbDatabase {
 public:
  MariaDbDatabase() : name_(unique_name("mmb_da")) {
    mariadb_admin()->execute("CREATE DATABASE " + name_ + " CHARACTER SET utf8mb4");
  }
  ~MariaDbDatabase() {
    try {
      mariadb_admin()->execute("DROP DATABASE " + name_);
    } catch (...) {
    }
  }
  MariaDbDatabase(const MariaDbDatabase&) = delete;
  MariaDbDatabase& operator=(const MariaDbDatabase&) = delete;

  const std::string& name() const { return name_; }
  void execute(const std::string& sql) const { mariadb_admin(name_)->execute(sql); }
  std::string tail() const {
    ServerAddress s = mariadb_server();
    s.database = name_;
    return s.url_tail();
  }

 private:
  std::string name_;
};
