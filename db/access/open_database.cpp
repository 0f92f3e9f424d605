#include "db/access/open_database.h"

#include <algorithm>
#include <filesystem>

#include "common/file_names.h"
#include "common/text.h"
#include "db/access/DatabaseUrl.h"
#include "db/access/MysqlConnection.h"
#include "db/access/OdbcConnection.h"
#include "db/access/odbc_connection_string.h"
#include "db/access/PostgresConnection.h"
#include "db/access/SqliteConnection.h"

namespace {

// The ODBC connect's deadline, the URL's host and port (or DSN) naming the server.
ConnectDeadline odbc_deadline(const DatabaseUrl& url, DatabaseKind kind, std::chrono::seconds limit) {
  return ConnectDeadline(limit, display_name(kind), server_address(url.host, url.port));
}

// Our URL schemes, each with the kind whose client opens it.
struct SchemeKind {
  std::string_view scheme;
  DatabaseKind kind;
};
constexpr SchemeKind kSchemes[] = {
    {"postgresql", DatabaseKind::kPostgres},  {"postgres", DatabaseKind::kPostgres},  {"mysql", DatabaseKind::kMysql},
    {"mssql+odbc", DatabaseKind::kSqlServer}, {"oracle+odbc", DatabaseKind::kOracle}, {"oracle", DatabaseKind::kOracle},
    {"sqlite", DatabaseKind::kSqlite},
};

// The kind of a lower-case scheme (as DatabaseUrl holds it); nothing for a scheme not ours.
std::optional<DatabaseKind> kind_of_lower_scheme(std::string_view scheme) {
  for (const SchemeKind& known : kSchemes)
    if (known.scheme == scheme) return known.kind;
  return std::nullopt;
}

std::unique_ptr<Connection> open_sqlite_url(const DatabaseUrl& url) {
  if (!url.host.empty() || url.user || !url.options.empty())
    throw DatabaseError("uma URL sqlite tem a forma sqlite:///caminho");
  return std::make_unique<SqliteConnection>(url.database);
}

// libpq alone takes a list of hosts (and tries them in turn); the other clients reach one server.
void refuse_other_hosts(const DatabaseUrl& url, DatabaseKind kind) {
  if (kind != DatabaseKind::kPostgres && !url.other_hosts.empty())
    throw DatabaseError("uma lista de hosts (host1:porta1,host2:porta2) só vale no PostgreSQL; o " +
                        std::string(display_name(kind)) + " recebe um host só");
}

// A complete URL of one of our schemes, opened with the client of its scheme's kind.
std::unique_ptr<Connection> open_url(const std::string& text, Progress& progress, std::chrono::seconds limit) {
  const DatabaseUrl url = DatabaseUrl::parse(text);
  const std::optional<DatabaseKind> kind = kind_of_lower_scheme(url.scheme);
  if (!kind)
    throw DatabaseError("esquema de URL não suportado: \"" + url.scheme +
                        "://\" (use postgresql://, mysql://, mssql+odbc://, oracle+odbc:// ou sqlite:///)");
  refuse_other_hosts(url, *kind);
  switch (*kind) {
    case DatabaseKind::kPostgres:
      return std::make_unique<PostgresConnection>(url, progress, limit);
    case DatabaseKind::kMysql:
      return std::make_unique<MysqlConnection>(url, progress, limit);
    case DatabaseKind::kSqlServer:
      return std::make_unique<OdbcConnection>(sqlserver_connection_string(url), odbc_deadline(url, *kind, limit));
    case DatabaseKind::kOracle:
      return std::make_unique<OdbcConnection>(oracle_connection_string(url), odbc_deadline(url, *kind, limit));
    case DatabaseKind::kSqlite:
      return open_sqlite_url(url);
  }
  throw DatabaseError("tipo de banco de dados desconhecido");
}

// A text shaped like a server address in its part before the first "/" or "?": a user, with or without a
// password, before "@" and a host after it (user@host, user:password@host, the DSN form user:password@dsn), or
// host:port. As an SQLite path it would put the password into a new file's name, or make a file of a server's
// address.
bool shaped_like_server_address(std::string_view text) {
  const std::string_view head = text.substr(0, text.find_first_of("/?"));
  const size_t at = head.rfind('@');
  if (at != std::string_view::npos && at > 0 && at + 1 < head.size()) return true;
  const size_t colon = head.rfind(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  const std::string_view port = head.substr(colon + 1);
  return !port.empty() && port.size() <= 5 &&
         std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The SQLite file of a path; a path that is no file yet and has no SQLite suffix but a server address's
// shape is refused, so that nothing is created: it is reached only when no server answered there.
std::unique_ptr<Connection> open_sqlite_path(const std::string& path) {
  std::error_code error;
  if (!names_sqlite_file(path) && shaped_like_server_address(path) &&
      !std::filesystem::exists(path_from_utf8(path), error))
    throw DatabaseError(
        "nenhum servidor respondeu nesse endereço (PostgreSQL e MySQL foram tentados); um texto com usuário antes "
        "de @ (com ou sem senha), ou com host:porta, não é aberto como arquivo SQLite, e nenhum arquivo foi criado");
  return std::make_unique<SqliteConnection>(path);
}

// A connection text that is the part of a URL after "scheme://", unless it already starts with a scheme.
std::unique_ptr<Connection> open_url_tail(std::string_view scheme, const std::string& text, Progress& progress,
                                          std::chrono::seconds limit) {
  if (starts_with_scheme(text)) return open_url(text, progress, limit);
  return open_url(std::string(scheme) + text, progress, limit);
}

}  // namespace

bool names_sqlite_file(std::string_view connection_text) {
  for (std::string_view suffix : {".db", ".sqlite", ".sqlite3"})
    if (connection_text.ends_with(suffix)) return true;
  return false;
}

std::optional<DatabaseKind> kind_of_scheme(std::string_view connection_text) {
  if (!starts_with_scheme(connection_text)) return std::nullopt;
  return kind_of_lower_scheme(text::to_lower(connection_text.substr(0, connection_text.find("://"))));
}

std::unique_ptr<Connection> open_database(DatabaseKind kind, const std::string& connection_text, Progress& progress,
                                          std::chrono::seconds connect_limit) {
  switch (kind) {
    case DatabaseKind::kSqlite:
      if (kind_of_scheme(connection_text) == DatabaseKind::kSqlite)
        return open_url(connection_text, progress, connect_limit);
      return open_sqlite_path(connection_text);
    case DatabaseKind::kPostgres:
      return open_url_tail("postgresql://", connection_text, progress, connect_limit);
    case DatabaseKind::kMysql:
      return open_url_tail("mysql://", connection_text, progress, connect_limit);
    case DatabaseKind::kSqlServer:
      return open_url_tail("mssql+odbc://", connection_text, progress, connect_limit);
    case DatabaseKind::kOracle:
      return open_url(connection_text, progress, connect_limit);
  }
  throw DatabaseError("tipo de banco de dados desconhecido");
}

void begin_connect_phase(Progress& progress, DatabaseKind kind) {
  progress.begin_phase("Conectando: " + std::string(display_name(kind)), ProgressUnit::kNone, 0);
}
