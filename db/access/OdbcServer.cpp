/*
 * Lower-cases the reported DBMS name byte by byte and returns the first family whose word it
 * contains, tested in the order below; kOther when no word matches.
 */
#include "db/access/OdbcServer.h"

#include <cctype>
#include <string>

OdbcServer odbc_server_of(std::string_view dbms_name) {
  std::string name(dbms_name);
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  auto has = [&](const char* word) { return name.find(word) != std::string::npos; };
  if (has("postgres")) return OdbcServer::kPostgres;
  if (has("sql server")) return OdbcServer::kSqlServer;
  if (has("oracle")) return OdbcServer::kOracle;
  if (has("sqlite")) return OdbcServer::kSqlite;
  if (has("mysql") || has("mariadb")) return OdbcServer::kMysql;
  return OdbcServer::kOther;
}
