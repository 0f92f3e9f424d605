#include "db/access/open_database.h"

#include "db/access/DatabaseUrl.h"
#include "db/access/MysqlConnection.h"
#include "db/access/OdbcConnection.h"
#include "db/access/OdbcConnectionString.h"
#include "db/access/PostgresConnection.h"
#include "db/access/SqliteConnection.h"

namespace {

// The scheme of a kind whose connection text is the part of a URL after its "scheme://".
std::string scheme_of(std::string_view db_type) {
  if (db_type == "PostgreSQL") return "postgresql://";
  if (db_type == "MySQL") return "mysql://";
  if (db_type == "SQL Server") return "mssql+odbc://";
  throw DatabaseError("tipo de banco de dados desconhecido: \"" + std::string(db_type) + "\"");
}

// A complete URL of one of our schemes, opened with the client its scheme names.
std::unique_ptr<Connection> open_url(const std::string& text) {
  const DatabaseUrl url = DatabaseUrl::parse(text);
  if (url.scheme == "postgresql" || url.scheme == "postgres") return std::make_unique<PostgresConnection>(url);
  if (url.scheme == "mysql") return std::make_unique<MysqlConnection>(url);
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

}  // namespace

std::unique_ptr<Connection> open_database(std::string_view db_type, const std::string& connection_text) {
  if (db_type == "SQLite") return std::make_unique<SqliteConnection>(connection_text);
  if (db_type == "Oracle") return open_url(connection_text);
  if (starts_with_scheme(connection_text)) return open_url(connection_text);
  return open_url(scheme_of(db_type) + connection_text);
}
