#pragma once
// A PostgreSQL schema of the test's own on the test server, so tests can run side by side, and the
// connection texts that reach it. Owns the schema and drops it at destruction.
#include <string>

#include "tests/db/server_fixtures.h"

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
  void execute(const std::string& sql) const { postgres_admin()->execute("SET search_path TO " + name_ + "; " + sql); }
  // user:password@host:port/database?options=-c search_path=<schema>, without a scheme.
  std::string tail() const { return postgres_server().url_tail() + "?options=-c%20search_path%3D" + name_; }
  // The psqlODBC option that makes this schema the default.
  std::string odbc_option() const { return "ConnSettings=SET%20search_path%20TO%20" + name_; }

 private:
  std::string name_;
};
