#pragma once
// The databases the import tests write into, one of each kind, each reached by the connection text a user
// would type: an SQLite file, a PostgreSQL schema, a MariaDB database of the test's own, and the SQL Server
// path through ODBC with the SQLite ODBC driver or psqlODBC behind it. Each target owns its scratch place and
// drops it at destruction; the connections it hands out are the caller's.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/access/identifiers.h"
#include "db/access/open_database.h"
#include "tests/db/MariaDbDatabase.h"
#include "tests/db/PgSchema.h"
#include "tests/db/server_fixtures.h"
#include "tests/support/TempDir.h"
#include "tests/support/test_env.h"

// One database to import into, of one kind.
class ImportTarget {
 public:
  using Cells = std::vector<std::optional<std::string>>;

  virtual ~ImportTarget() = default;
  virtual DatabaseKind db_type() const = 0;
  virtual std::string connection_text() const = 0;
  // The kind whose quoting the server understands (the SQL Server path here reaches SQLite or PostgreSQL).
  virtual DatabaseKind ddl_kind() const { return db_type(); }

  std::unique_ptr<Connection> admin() const { return open_database(db_type(), connection_text()); }
  void execute(const std::string& sql) const { admin()->execute(sql); }
  std::vector<Cells> rows(const std::string& sql) const {
    std::vector<Cells> out;
    for (const TextRow& row : admin()->query(sql)) out.push_back(row);
    return out;
  }
  std::string quote(const std::string& name) const { return quote_identifier(ddl_kind(), name); }
};

class SqliteTarget : public ImportTarget {
 public:
  DatabaseKind db_type() const override { return DatabaseKind::kSqlite; }
  std::string connection_text() const override { return (dir_ / "importar.db").string(); }

 private:
  TempDir dir_;
};

class PostgresTarget : public ImportTarget {
 public:
  DatabaseKind db_type() const override { return DatabaseKind::kPostgres; }
  std::string connection_text() const override { return schema_.tail(); }

 private:
  PgSchema schema_;
};

class MariaDbTarget : public ImportTarget {
 public:
  DatabaseKind db_type() const override { return DatabaseKind::kMysql; }
  std::string connection_text() const override { return db_.tail(); }

 private:
  MariaDbDatabase db_;
};

// The DSN mssql_sqlite of the test servers' ODBC configuration: one SQLite file shared by every test, so
// each test's table has a name of its own (see table_name).
class OdbcSqliteTarget : public ImportTarget {
 public:
  DatabaseKind db_type() const override { return DatabaseKind::kSqlServer; }
  std::string connection_text() const override { return "mssql_sqlite"; }
};

// The DSN mssql_pg: psqlODBC in front of PostgreSQL, in a schema of the test's own.
class OdbcPostgresTarget : public ImportTarget {
 public:
  DatabaseKind db_type() const override { return DatabaseKind::kSqlServer; }
  DatabaseKind ddl_kind() const override { return DatabaseKind::kPostgres; }
  std::string connection_text() const override {
    const ServerAddress s = postgres_server();
    return percent_encode(s.user) + ":" + percent_encode(s.password) + "@mssql_pg?" + schema_.odbc_option();
  }

 private:
  PgSchema schema_;
};

enum class TargetKind { kSqlite, kPostgres, kMariaDb, kOdbcSqlite };

inline std::unique_ptr<ImportTarget> make_target(TargetKind kind) {
  switch (kind) {
    case TargetKind::kSqlite:
      return std::make_unique<SqliteTarget>();
    case TargetKind::kPostgres:
      return std::make_unique<PostgresTarget>();
    case TargetKind::kMariaDb:
      return std::make_unique<MariaDbTarget>();
    case TargetKind::kOdbcSqlite:
      return std::make_unique<OdbcSqliteTarget>();
  }
  return nullptr;
}

inline std::string kind_name(const ::testing::TestParamInfo<TargetKind>& info) {
  switch (info.param) {
    case TargetKind::kSqlite:
      return "SQLite";
    case TargetKind::kPostgres:
      return "PostgreSQL";
    case TargetKind::kMariaDb:
      return "MariaDB";
    case TargetKind::kOdbcSqlite:
      return "OdbcSqlite";
  }
  return "unknown";
}
