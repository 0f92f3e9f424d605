#include "db/DatabaseDetector.h"

#include <array>
#include <filesystem>
#include <optional>
#include <string_view>

#include "common/text.h"
#include "db/access/open_database.h"

namespace {

bool contains_any(std::string_view text, std::initializer_list<std::string_view> keywords) {
  for (std::string_view keyword : keywords)
    if (text.find(keyword) != std::string_view::npos) return true;
  return false;
}

// Opens the kind's address, runs "SELECT 1" and closes; any failure at all counts as no answer, a cancel
// goes on to the caller.
bool probe(DatabaseKind kind, const std::string& connection_text, Progress& progress) {
  progress.begin_phase("Conectando: tentando " + std::string(display_name(kind)), ProgressUnit::kNone, 0);
  try {
    std::unique_ptr<Connection> connection = open_database(kind, connection_text, progress);
    connection->query("SELECT 1");
    connection->close();
    return true;
  } catch (const OperationCancelled&) {
    throw;
  } catch (...) {
    progress.throw_if_cancelled();
    return false;
  }
}

bool path_exists(const std::string& connection_text) {
  std::error_code error;
  return std::filesystem::exists(std::filesystem::path(connection_text), error) && !error;
}

}  // namespace

DatabaseKind DatabaseDetector::detect_database_type(const std::string& connection_text, Progress& progress) {
  try {
    // A URL of one of the address rule's schemes is opened by that scheme's client, so it is of that kind.
    if (const std::optional<DatabaseKind> kind = kind_of_scheme(connection_text)) return *kind;
    if (names_sqlite_file(connection_text)) return DatabaseKind::kSqlite;
    const std::string lower = text::to_lower(connection_text);
    if (contains_any(lower, {"postgres"})) return DatabaseKind::kPostgres;
    if (contains_any(lower, {"mysql"})) return DatabaseKind::kMysql;
    if (contains_any(lower, {"sqlserver", "mssql", "odbc"})) return DatabaseKind::kSqlServer;
    if (contains_any(lower, {"oracle"})) return DatabaseKind::kOracle;
    return auto_detect_by_connection(connection_text, progress);
  } catch (const OperationCancelled&) {
    throw;
  } catch (...) {
    return DatabaseKind::kSqlite;
  }
}

bool DatabaseDetector::names_sqlite_file(std::string_view connection_text) {
  return ::names_sqlite_file(connection_text);
}

DatabaseKind DatabaseDetector::auto_detect_by_connection(const std::string& connection_text, Progress& progress) {
  if (path_exists(connection_text)) return DatabaseKind::kSqlite;
  if (probe(DatabaseKind::kPostgres, connection_text, progress)) return DatabaseKind::kPostgres;
  if (probe(DatabaseKind::kMysql, connection_text, progress)) return DatabaseKind::kMysql;
  return DatabaseKind::kSqlite;
}
