#include "db/DatabaseDetector.h"

#include <array>
#include <filesystem>
#include <optional>
#include <string_view>

#include "common/file_names.h"
#include "common/text.h"
#include "db/access/host_lookup.h"
#include "db/access/open_database.h"

namespace {

bool contains_any(std::string_view text, std::initializer_list<std::string_view> keywords) {
  for (std::string_view keyword : keywords)
    if (text.find(keyword) != std::string_view::npos) return true;
  return false;
}

struct ProbeOutcome {
  bool answered = false;
  // the server took the connection and did not answer in time, or its name could not be looked up
  std::optional<std::string> unanswered;
};

// Opens the kind's address, runs "SELECT 1" and closes; any failure at all counts as no answer, a cancel
// goes on to the caller.
ProbeOutcome probe(DatabaseKind kind, const std::string& connection_text, Progress& progress,
                   std::chrono::seconds connect_limit) {
  progress.begin_phase("Conectando: tentando " + std::string(display_name(kind)), ProgressUnit::kNone, 0);
  try {
    std::unique_ptr<Connection> connection = open_database(kind, connection_text, progress, connect_limit);
    connection->query("SELECT 1");
    connection->close();
    return {true, std::nullopt};
  } catch (const OperationCancelled&) {
    throw;
  } catch (const ServerSilent& e) {
    progress.throw_if_cancelled();
    // Named without the kind: the probe only tried it.
    return {false, ServerSilent({}, e.address(), e.limit()).what()};
  } catch (const HostUnresolved& e) {
    progress.throw_if_cancelled();
    return {false, e.what()};
  } catch (...) {
    progress.throw_if_cancelled();
    return {};
  }
}

bool path_exists(const std::string& connection_text) {
  std::error_code error;
  return std::filesystem::exists(path_from_utf8(connection_text), error) && !error;
}

// A MySQL server greets at once, and libpq fails on that greeting, so a server that left the PostgreSQL
// probe unanswered for the limit would leave the MySQL probe unanswered too; it is not made, and the probes
// wait at most one limit in all (one for each host of a PostgreSQL list).
Detection probe_servers(const std::string& connection_text, Progress& progress, std::chrono::seconds connect_limit) {
  if (path_exists(connection_text)) return {DatabaseKind::kSqlite, std::nullopt};
  const ProbeOutcome postgres = probe(DatabaseKind::kPostgres, connection_text, progress, connect_limit);
  if (postgres.answered) return {DatabaseKind::kPostgres, std::nullopt};
  if (postgres.unanswered) return {DatabaseKind::kSqlite, postgres.unanswered};
  const ProbeOutcome mysql = probe(DatabaseKind::kMysql, connection_text, progress, connect_limit);
  if (mysql.answered) return {DatabaseKind::kMysql, std::nullopt};
  return {DatabaseKind::kSqlite, mysql.unanswered};
}

}  // namespace

Detection DatabaseDetector::detect(const std::string& connection_text, Progress& progress,
                                   std::chrono::seconds connect_limit) {
  try {
    // A URL of one of the address rule's schemes is opened by that scheme's client, so it is of that kind.
    if (const std::optional<DatabaseKind> kind = kind_of_scheme(connection_text)) return {*kind, std::nullopt};
    if (names_sqlite_file(connection_text)) return {DatabaseKind::kSqlite, std::nullopt};
    const std::string lower = text::to_lower(connection_text);
    if (contains_any(lower, {"postgres"})) return {DatabaseKind::kPostgres, std::nullopt};
    if (contains_any(lower, {"mysql"})) return {DatabaseKind::kMysql, std::nullopt};
    if (contains_any(lower, {"sqlserver", "mssql", "odbc"})) return {DatabaseKind::kSqlServer, std::nullopt};
    if (contains_any(lower, {"oracle"})) return {DatabaseKind::kOracle, std::nullopt};
    return probe_servers(connection_text, progress, connect_limit);
  } catch (const OperationCancelled&) {
    throw;
  } catch (...) {
    return {DatabaseKind::kSqlite, std::nullopt};
  }
}

DatabaseKind DatabaseDetector::detect_database_type(const std::string& connection_text, Progress& progress,
                                                    std::chrono::seconds connect_limit) {
  return detect(connection_text, progress, connect_limit).kind;
}

bool DatabaseDetector::names_sqlite_file(std::string_view connection_text) {
  return ::names_sqlite_file(connection_text);
}

DatabaseKind DatabaseDetector::auto_detect_by_connection(const std::string& connection_text, Progress& progress,
                                                         std::chrono::seconds connect_limit) {
  return probe_servers(connection_text, progress, connect_limit).kind;
}
