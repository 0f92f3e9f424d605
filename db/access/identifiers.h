#pragma once
// Quoting of table and column names in the form of each database kind.
// Stateless.
// Lower-case name: free functions, no class to name the file after.
#include <string>
#include <string_view>

#include "db/access/DatabaseKind.h"

// Double quotes for SQLite, PostgreSQL and Oracle, backticks for MySQL, square brackets for SQL Server;
// the closing quote character inside the name is doubled.
std::string quote_identifier(DatabaseKind kind, std::string_view name);
