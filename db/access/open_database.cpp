#include "db/access/open_database.h"

#include <cctype>

#include "db/access/DatabaseUrl.h"
#include "db/access/MysqlConnection.h"
#include "db/access/OdbcConnection.h"
#include "db/access/odbc_connection_string.h"
#include "db/access/PostgresConnection.h"
#include "db/access/SqliteConnection.h"

namespace {

// A complete URL of one of our schemes, opened with the client its scheme names.
std::unique_ptr<Connection> open_url(const std::string& text, Progress& progress) {
  const DatabaseUrl url = DatabaseUrl::parse(text);
  if (url.scheme == "postgresql" || url.scheme == "postgres")
    return std::make_unique<PostgresConnection>(url, progress);
  if (url.scheme == "mysql") return std::make_unique<MysqlConnection>(url, progress);
  if (url.scheme == "mssql+odbc") return std::make_unique<OdbcConnection>(sqlserver_connection_string(url));
  if (url.scheme == "oracle+odbc" || url.scheme == "oracle")
    return std::make_unique<OdbcConnection>(oracle_connection_string(url));
  if (url.scheme == "sqlite") {
    if (!url.host.empty() || url.user || !url.options.empty())
      throw DatabaseError("uma URL sqlite tem a forma sqlite:///caminho");
    return std::make_unique<SqliteConnection>(url.database);
  }
  throw DatabaseError("esquema de URL não suportado: \"" + url.scheme +
                      "://\" (use postgresql://, mysql://, mssql+odbc://, oracle+odbc:// ou sqlite:///)");
}

// A connection text that is the part of a URL after "scheme://", unless it already starts with a scheme.
std::unique_ptr<Connection> open_url_tail(std::string_view scheme, const std::string& text, Progress& progress) {
  if (starts_with_scheme(text)) return open_url(text, progress);
  return open_url(std::string(scheme) + text, progress);
}

}  // namespace

std::optional<DatabaseKind> kind_of_scheme(std::string_view connection_text) {
  if (!starts_with_scheme(connection_text)) return std::nullopt;
  std::string scheme(connection_text.substr(0, connection_text.find("://")));
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (scheme == "postgresql" || scheme == "postgres") return DatabaseKind::kPostgres;
  if (scheme == "mysql") return DatabaseKind::kMysql;
  if (scheme == "mssql+odbc") return DatabaseKind::kSqlServer;
  if (scheme == "oracle" || scheme == "oracle+odbc") return DatabaseKind::kOracle;
  if (scheme == "sqlite") return DatabaseKind::kSqlite;
  return std::nullopt;
}

std::unique_ptr<Connection> open_database(DatabaseKind kind, const std::string& connection_text,
                                          Progress& progress) {
  switch (kind) {
    case DatabaseKind::kSqlite:
      if (kind_of_scheme(connection_text) == DatabaseKind::kSqlite) return open_url(connection_text, progress);
      return std::make_unique<SqliteConnection>(connection_text);
    case DatabaseKind::kPostgres: return open_url_tail("postgresql://", connection_text, progress);
    case DatabaseKind::kMysql: return open_url_tail("mysql://", connection_text, progress);
    case DatabaseKind::kSqlServer: return open_url_tail("mssql+odbc://", connection_text, progress);
    case DatabaseKind::kOracle: return open_url(connection_text, progress);
  }
  throw DatabaseError("tipo de banco de dados desconhecido");
}
