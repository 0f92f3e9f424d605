#pragma once
// The kind of database a connection text names. Everything in the core that differs by kind switches on
// this type; its text, from display_name, is only what the user sees.
#include <string_view>

enum class DatabaseKind { kSqlite, kPostgres, kMysql, kSqlServer, kOracle };

// "SQLite", "PostgreSQL", "MySQL", "SQL Server" or "Oracle".
std::string_view display_name(DatabaseKind kind);
