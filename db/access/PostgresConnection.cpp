#include "db/access/PostgresConnection.h"

#include <libpq-fe.h>

#include <cstring>

#include "db/access/CatalogBuilder.h"
#include "db/access/client_checks.h"
#include "db/access/host_lookup.h"
#include "db/access/libpq_support.h"
#include "db/access/postgres_pipeline.h"
#include "db/access/PostgresPreparedStatement.h"
#include "db/access/pq_wait.h"
#include "db/access/socket_wait.h"

namespace {

constexpr std::chrono::milliseconds kSettleRetryEvery{200};

std::vector<TextRow> rows_of(const PGresult* result) {
  const int row_count = PQntuples(result), column_count = PQnfields(result);
  std::vector<TextRow> rows(static_cast<size_t>(row_count));
  for (int r = 0; r < row_count; ++r) {
    TextRow& row = rows[static_cast<size_t>(r)];
    row.reserve(static_cast<size_t>(column_count));
    for (int c = 0; c < column_count; ++c) {
      if (PQgetisnull(result, r, c))
        row.emplace_back(std::nullopt);
      else
        row.emplace_back(std::string(PQgetvalue(result, r, c), static_cast<size_t>(PQgetlength(result, r, c))));
    }
  }
  return rows;
}

// libpq's lists of the hosts from the `first` on and their ports: "h1,h2" and "5432,5433", a port left empty
// where its host has none (libpq's default port); no port list when no host has a port, so that a ?port=
// option still applies to every host.
std::pair<std::string, std::string> host_and_port_lists(const DatabaseUrl& url, size_t first) {
  std::string hosts, ports;
  bool any_port = false;
  for (size_t i = first; i <= url.other_hosts.size(); ++i) {
    const HostAndPort address = i == 0 ? HostAndPort{url.host, url.port} : url.other_hosts[i - 1];
    if (i > first) {
      hosts += ",";
      ports += ",";
    }
    hosts += address.host;
    ports += address.port;
    any_port = any_port || !address.port.empty();
  }
  return {hosts, any_port ? ports : ""};
}

// The URL's parts as libpq connection keywords, its hosts from the `first` on; the options come first so that
// our client_encoding wins.
class ConnectionKeywords {
 public:
  ConnectionKeywords(const DatabaseUrl& url, size_t first) {
    for (const auto& [name, value] : url.options) add(name, value);
    const auto [hosts, ports] = host_and_port_lists(url, first);
    add("host", hosts);
    add("port", ports);
    add("user", url.user.value_or(""));
    add("password", url.password.value_or(""));
    add("dbname", url.database);
    add("client_encoding", "UTF8");
    for (const auto& [name, value] : entries_) {
      keywords_.push_back(name.c_str());
      values_.push_back(value.c_str());
    }
    keywords_.push_back(nullptr);
    values_.push_back(nullptr);
  }
  const char* const* keywords() const { return keywords_.data(); }
  const char* const* values() const { return values_.data(); }

 private:
  void add(const std::string& name, const std::string& value) {
    if (!value.empty()) entries_.emplace_back(name, value);
  }
  std::vector<std::pair<std::string, std::string>> entries_;
  std::vector<const char*> keywords_, values_;
};

// The position of the host a ServerSilent names (libpq's name and port of it), from the `first` on; a host
// written without a port is named with the port libpq gave it.
size_t silent_host_index(const DatabaseUrl& url, size_t first, const std::string& address) {
  for (size_t i = first; i <= url.other_hosts.size(); ++i) {
    const HostAndPort& host = i == 0 ? HostAndPort{url.host, url.port} : url.other_hosts[i - 1];
    if (address == server_address(host.host, host.port) ||
        (host.port.empty() && address.starts_with(server_address(host.host, "") + ":")))
      return i;
  }
  return first;
}

// libpq tries a list of hosts one after the other but moves on only when a host fails, so a host that took the
// connection and stays silent would hold the hosts after it until the limit. Each host gets the limit instead,
// as libpq's own connect_timeout gives each host in its blocking connect: once the limit has passed, the connect
// starts again from the host after the silent one. (Not with ?hostaddr=, whose list is libpq's alone.)
PqConn connect_host_by_host(const DatabaseUrl& url, Progress& progress, std::chrono::seconds limit) {
  const size_t host_count = 1 + url.other_hosts.size();
  std::string silent;  // the hosts passed over, "h1:p1, h2:p2"
  std::chrono::seconds silent_limit{0};
  for (size_t first = 0;;) {
    const ConnectionKeywords keywords(url, first);
    try {
      // The database name is a name, never a second connection string.
      return pq_connect(keywords.keywords(), keywords.values(), progress, limit);
    } catch (const ServerSilent& e) {
      silent += (silent.empty() ? "" : ", ") + e.address();
      silent_limit = e.limit();
      first = silent_host_index(url, first, e.address()) + 1;
      if (first >= host_count || url.option("hostaddr")) throw ServerSilent("PostgreSQL", silent, silent_limit);
    } catch (const DatabaseError& e) {
      if (silent.empty()) throw;
      throw DatabaseError(ServerSilent("PostgreSQL", silent, silent_limit).what() + std::string("; ") + e.what());
    }
  }
}

}  // namespace

PostgresConnection::PostgresConnection(const DatabaseUrl& url, Progress& progress, std::chrono::seconds connect_limit)
    : PipelinedConnection(progress), url_(url) {
  // libpq looks a name up inside PQconnectStartParams, blocking: a name server that does not answer would
  // hold it for the resolver's whole time-out (10 s here), the window frozen. A list of hosts, or an address
  // given beside the name, is left to libpq.
  if (url.other_hosts.empty() && !url.option("hostaddr"))
    look_up_host(url.host, progress_, ConnectDeadline(connect_limit, "PostgreSQL", server_address(url.host, url.port)));
  conn_ = connect_host_by_host(url, progress_, connect_limit);
  // libpq prints notices (NOTICE, WARNING) on standard error by default; the program writes nothing there.
  PQsetNoticeProcessor(
      conn_.get(), [](void*, const char*) {}, nullptr);
}

PGconn* PostgresConnection::handle() const {
  if (!conn_) throw_closed_connection();
  return conn_.get();
}

ConnectionSecurity PostgresConnection::security() const {
  PGconn* conn = handle();
  if (!PQsslInUse(conn)) return {ConnectionSecurity::Channel::kClear, "", ""};
  const char* protocol = PQsslAttribute(conn, "protocol");
  const char* cipher = PQsslAttribute(conn, "cipher");
  return ConnectionSecurity::encrypted(protocol ? protocol : "", cipher ? cipher : "");
}

std::vector<TextRow> PostgresConnection::query(const std::string& sql, std::span<const Value> params) {
  const PqParameters values(params);
  // Null parameter types: the server infers each parameter's type from its use, as for an untyped literal.
  // The handle is checked before it is used: the two arguments of one call are not ordered.
  PGconn* conn = handle();
  const PqResult result = pq_command_result(
      conn, PQsendQueryParams(conn, sql.c_str(), values.count(), nullptr, values.values(), nullptr, nullptr, 0),
      "PQsendQueryParams", progress_);
  return rows_of(result.get());
}

void PostgresConnection::execute(const std::string& sql) {
  PGconn* conn = handle();
  pq_command_result(conn, PQsendQuery(conn, sql.c_str()), "PQsendQuery", progress_);
}

std::unique_ptr<PreparedStatement> PostgresConnection::prepare(const std::string& sql, size_t parameter_count) {
  std::string name = "mmb_insert_" + std::to_string(++statements_prepared_);
  return std::make_unique<PostgresPreparedStatement>(handle(), progress_, std::move(name), sql, parameter_count);
}

void PostgresConnection::begin() {
  imported_transaction_id_.reset();
  execute("BEGIN");
}

void PostgresConnection::commit() {
  const std::optional<std::string> transaction = transaction_id();
  imported_transaction_id_.reset();
  std::string lost;
  try {
    PGconn* conn = handle();
    const PqResult result = pq_command_result(conn, PQsendQuery(conn, "COMMIT"), "PQsendQuery", progress_);
    if (std::strcmp(PQcmdStatus(result.get()), "ROLLBACK") == 0)
      throw DatabaseError(
          "o PostgreSQL desfez a transação em vez de confirmá-la (um comando dentro dela falhou); nada foi gravado");
    return;
  } catch (const DatabaseError& e) {
    // A connection still good carried the server's own answer.
    if (PQstatus(conn_.get()) != CONNECTION_BAD) throw;
    lost = e.what();
  } catch (const WaitAbandoned&) {
    lost = "a espera pela resposta do PostgreSQL à confirmação (COMMIT) foi interrompida";
  }
  close();
  settle_lost_commit(transaction, lost);
}

std::optional<std::string> PostgresConnection::transaction_id() {
  if (PQtransactionStatus(handle()) == PQTRANS_INERROR) return std::nullopt;
  if (imported_transaction_id_) return imported_transaction_id_;
  const std::vector<TextRow> rows = query("SELECT txid_current()");
  if (rows.size() != 1 || rows[0].size() != 1 || !rows[0][0]) throw DatabaseError("txid_current() sem resposta");
  return rows[0][0];
}

void PostgresConnection::settle_lost_commit(const std::optional<std::string>& transaction, const std::string& lost) {
  // A transaction that had failed is never committed.
  if (!transaction) throw DatabaseError(lost + "; a transação já tinha falhado: nada foi gravado");
  progress_.begin_phase("Perguntando ao PostgreSQL se a transação foi confirmada", ProgressUnit::kNone, 0);
  const auto settle_until = std::chrono::steady_clock::now() + kCommitSettleTime;
  std::string status;
  try {
    // Until the server has seen the old session end, the transaction stays in progress there.
    while ((status = transaction_status(*transaction)) == "in progress" &&
           std::chrono::steady_clock::now() < settle_until)
      wait_idle(kSettleRetryEvery, progress_);
  } catch (const DatabaseError& e) {
    throw CommitOutcomeUnknown(lost +
                               "; não foi possível perguntar ao PostgreSQL o que houve com a transação: " + e.what());
  } catch (const WaitAbandoned&) {
    throw CommitOutcomeUnknown(lost + "; a pergunta ao PostgreSQL sobre a transação foi interrompida");
  }
  if (status == "committed") return;
  if (status == "aborted")
    throw DatabaseError(lost + "; o PostgreSQL informou que desfez a transação: nada foi gravado");
  throw CommitOutcomeUnknown(lost + (status == "in progress"
                                         ? "; o PostgreSQL informou que a transação ainda está em andamento"
                                         : "; o PostgreSQL não sabe mais o que houve com a transação"));
}

std::string PostgresConnection::transaction_status(const std::string& transaction) {
  PostgresConnection asking(url_, progress_);
  const Value id{transaction};
  const std::vector<TextRow> rows = asking.query("SELECT txid_status($1)", std::span<const Value>(&id, 1));
  if (rows.size() != 1 || rows[0].size() != 1) throw DatabaseError("resposta inesperada de txid_status");
  return rows[0][0].value_or("");
}


void PostgresConnection::close() noexcept { conn_.reset(); }

TableStructure PostgresConnection::read_structure() {
  // One row per column (or one row with null column for a table without columns), tables in the byte order
  // of their names (the catalog has no order of its own), columns by their position.
  constexpr const char* kCatalogQuery = R"(
SELECT c.relname, a.attname, pg_catalog.format_type(a.atttypid, a.atttypmod)
FROM pg_catalog.pg_class c
JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace
LEFT JOIN pg_catalog.pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped
WHERE n.nspname = current_schema() AND c.relkind IN ('r', 'p')
ORDER BY c.relname COLLATE "C", a.attnum)";
  try {
    return read_catalog(kCatalogQuery);
  } catch (const DatabaseError&) {
    // The rest of the answer is never read: a server whose catalog never ends would keep sending it.
    close();
    throw;
  }
}

TableStructure PostgresConnection::read_catalog(const char* sql) {
  PGconn* conn = handle();
  if (PQsendQuery(conn, sql) != 1) throw_pq_error(conn, nullptr, "PQsendQuery");
  // Row by row, so that the builder's limits stop an answer without end before libpq has stored it whole.
  if (PQsetSingleRowMode(conn) != 1) throw_pq_error(conn, nullptr, "PQsetSingleRowMode");
  CatalogBuilder catalog;
  while (const PqResult result = pq_next_result(conn, progress_)) {
    const ExecStatusType status = PQresultStatus(result.get());
    if (status == PGRES_SINGLE_TUPLE)
      catalog.add(std::move(rows_of(result.get()).front()));
    else if (status != PGRES_TUPLES_OK)
      throw_pq_error(conn, result.get(), "PQsendQuery");
  }
  return std::move(catalog).finish();
}

void PostgresConnection::insert_rows(const std::string& sql, size_t parameter_count, const RowValues& rows,
                                     RowOutcomes& outcomes) {
  std::optional<std::string> transaction =
      insert_rows_pipelined(handle(), sql, parameter_count, rows, outcomes, PqPipelineDepth{}, progress_);
  if (transaction) imported_transaction_id_ = std::move(transaction);
}
