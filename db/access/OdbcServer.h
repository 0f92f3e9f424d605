#pragma once
// The server family behind an ODBC driver, told by the name the driver reports (SQL_DBMS_NAME): it decides
// how the client runs a transaction, which savepoint surrounds a row and which default schema is read.
// Stateless.
#include <string_view>

enum class OdbcServer { kPostgres, kSqlServer, kOracle, kSqlite, kMysql, kOther };

// By words in the name, any case: "PostgreSQL", "Microsoft SQL Server", "Oracle", "SQLite", "MySQL" or
// "MariaDB"; kOther for any other.
OdbcServer odbc_server_of(std::string_view dbms_name);
