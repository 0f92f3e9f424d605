#include "db/access/MysqlConnection.h"

#include <errmsg.h>
#include <mysql.h>
#include <mysqld_error.h>

#include <cstring>

#include "db/access/CatalogBuilder.h"
#include "db/access/client_checks.h"
#include "db/access/MysqlStatement.h"
#include "db/access/RowByRowConnection.h"
#include "db/access/host_lookup.h"
#include "db/access/mysql_errors.h"
#include "db/access/mysql_pipeline.h"
#include "db/access/mysql_read_ahead.h"
#include "db/access/mysql_tls.h"
#include "db/access/mysql_wait.h"

namespace {

class MysqlPreparedStatement : public PreparedStatement {
 public:
  MysqlPreparedStatement(MYSQL* conn, Progress& progress, const std::string& sql, size_t parameter_count)
      : statement_(conn, progress, sql) {
    check_parameter_count(statement_.parameter_count(), parameter_count);
  }
  // mysql_stmt_affected_rows is (my_ulonglong)-1 only after a failure, which has thrown by then.
  StoredRows execute(std::span<const Value> values) override {
    statement_.bind(values);
    return statement_.execute();
  }

 private:
  MysqlStatement statement_;
};

// Connector/C's own errors (the connection lost, a read timed out) and a server's end of the session tell
// nothing of what the server did with a COMMIT it may have received; the server's other errors are its answer.
bool answer_lost(unsigned error) {
  return (error >= CR_MIN_ERROR && error <= CR_MAX_ERROR) || error == ER_CONNECTION_KILLED ||
         error == ER_SERVER_SHUTDOWN;
}

// The MySQL server keeps no status of an ended transaction that another session could ask for.
constexpr const char* kNoCommitStatus =
    "; o MySQL não guarda o resultado de uma transação para outra conexão consultar";

unsigned seconds_option(const std::string& name, const std::string& value) {
  try {
    size_t used = 0;
    const unsigned long seconds = std::stoul(value, &used);
    if (used == value.size() && seconds <= 31536000) return static_cast<unsigned>(seconds);
  } catch (const std::exception&) {
  }
  throw DatabaseError("valor inválido para a opção " + name + ": \"" + value + "\"");
}

void apply_option(MYSQL* conn, MysqlTlsOptions& tls, const std::string& name, const std::string& value) {
  if (tls.take(name, value)) {
    // Set on the handle once every option is read (MysqlTlsOptions::apply).
  } else if (name == "read_timeout" || name == "write_timeout") {
    const unsigned seconds = seconds_option(name, value);
    mysql_options(conn, name == "read_timeout" ? MYSQL_OPT_READ_TIMEOUT : MYSQL_OPT_WRITE_TIMEOUT, &seconds);
  } else if (name == "connect_timeout") {
    // Kept by the connect's own deadline (connect_deadline below), which the non-blocking connect needs.
    seconds_option(name, value);
  } else if (name == "unix_socket") {
    // Passed to mysql_real_connect below.
  } else {
    throw DatabaseError("opção de conexão MySQL desconhecida: \"" + name + "\"");
  }
}

// The URL's connect_timeout in seconds (0: no limit), else `limit`.
ConnectDeadline connect_deadline(const DatabaseUrl& url, std::chrono::seconds limit) {
  const std::optional<std::string> own = url.option("connect_timeout");
  return ConnectDeadline(own ? std::chrono::seconds(seconds_option("connect_timeout", *own)) : limit, "MySQL",
                         server_address(url.host, url.port));
}

}  // namespace

void MysqlConnection::Closer::operator()(MYSQL* conn) const noexcept {
  if (progress->cancelled()) mariadb_cancel(conn);
  mysql_close(conn);
}

MysqlConnection::MysqlConnection(const DatabaseUrl& url, Progress& progress, std::chrono::seconds connect_limit)
    : PipelinedConnection(progress), conn_(mysql_init(nullptr), Closer{&progress}) {
  if (!conn_) throw_mysql_error(nullptr);
  MYSQL* conn = conn_.get();
  const ConnectDeadline deadline = connect_deadline(url, connect_limit);
  MysqlTlsOptions tls;
  for (const auto& [name, value] : url.options) apply_option(conn, tls, name, value);
  tls.apply(conn);
  mysql_options(conn, MYSQL_SET_CHARSET_NAME, "utf8mb4");
  mysql_options(conn, MYSQL_OPT_NONBLOCK, nullptr);
  const std::optional<std::string> socket = url.option("unix_socket");
  const unsigned port = url.port.empty() ? 0 : static_cast<unsigned>(std::stoul(url.port));
  // Connector/C takes the host "localhost" (and no host) for its Unix socket and drops the port; a port
  // written in the text means TCP to that port, under the name written, which TLS checks the certificate for.
  if (!url.port.empty() && !socket) {
    const unsigned tcp = MYSQL_PROTOCOL_TCP;
    mysql_options(conn, MYSQL_OPT_PROTOCOL, &tcp);
  }
  MYSQL* connected = nullptr;
  // Connector/C looks the name up again inside its first call, blocking; the lookup here keeps the limit
  // when no name server answers, which that call would wait out for 30 s.
  look_up_host(url.host, progress_, deadline);
  mysql_wait(
      conn, progress_,
      [&] {
        return mysql_real_connect_start(
            &connected, conn, url.host.empty() ? nullptr : url.host.c_str(), url.user ? url.user->c_str() : nullptr,
            url.password ? url.password->c_str() : nullptr, url.database.empty() ? nullptr : url.database.c_str(), port,
            socket ? socket->c_str() : nullptr, 0);
      },
      [&](int ready) {
        tls.check_server_offers_tls(conn, false);
        return mysql_real_connect_cont(&connected, conn, ready);
      },
      &deadline);
  if (!connected) throw_mysql_error(conn);
  tls.check_server_offers_tls(conn, true);
  mysql_tls_connected(conn);
}

ConnectionSecurity MysqlConnection::security() const { return mysql_security(handle()); }

MYSQL* MysqlConnection::handle() const {
  if (!conn_) throw_closed_connection();
  return conn_.get();
}

std::vector<TextRow> MysqlConnection::query(const std::string& sql, std::span<const Value> params) {
  MysqlStatement statement(handle(), progress_, sql);
  statement.bind(params);
  statement.execute();
  return statement.fetch_all();
}

void MysqlConnection::execute(const std::string& sql) {
  MYSQL* conn = handle();
  int failed = 0;
  mysql_wait(
      conn, progress_, [&] { return mysql_real_query_start(&failed, conn, sql.data(), sql.size()); },
      [&](int ready) { return mysql_real_query_cont(&failed, conn, ready); });
  if (failed != 0) throw_mysql_error(conn);
  // A statement that returned rows anyway leaves them to be read; drop them so the connection stays usable.
  MYSQL_RES* result = nullptr;
  mysql_wait(
      conn, progress_, [&] { return mysql_store_result_start(&result, conn); },
      [&](int ready) { return mysql_store_result_cont(&result, conn, ready); });
  if (result)
    mysql_free_result(result);
  else if (mysql_field_count(conn) != 0)
    throw_mysql_error(conn);
}

std::unique_ptr<PreparedStatement> MysqlConnection::prepare(const std::string& sql, size_t parameter_count) {
  return std::make_unique<MysqlPreparedStatement>(handle(), progress_, sql, parameter_count);
}

// With autocommit off, a statement that reaches the server after it ended the transaction (a deadlock, a
// cluster's conflict) opens a new one instead of committing itself: rows in flight at that moment are then
// undone with the import instead of staying in the table.
void MysqlConnection::begin() {
  execute("SET autocommit = 0");
  execute("START TRANSACTION");
}

void MysqlConnection::insert_rows(const std::string& sql, size_t parameter_count, const RowValues& rows,
                                  RowOutcomes& outcomes) {
  // The pipeline reads an answer with the client's blocking read once it is whole, which over TLS only a TLS
  // layer that can be looked into tells; under another one each row waits for its answer through the
  // non-blocking calls, so that an answer that stops halfway is a wait as any other. MySQL undoes a failed
  // statement alone: no savepoint around the rows.
  if (!mysql_tls_buffer_known(handle())) {
    insert_rows_one_by_one(*this, std::nullopt, sql, parameter_count, rows, outcomes);
    return;
  }
  insert_rows_pipelined(*this, handle(), sql, parameter_count, rows, outcomes, MysqlPipelineDepth{}, progress_);
}
void MysqlConnection::commit() {
  // An answer left in the stream would be taken for the COMMIT's.
  check_nothing_unread(handle());
  try {
    execute("COMMIT");
    return;
  } catch (const DatabaseError& e) {
    if (!answer_lost(mysql_errno(conn_.get()))) throw;
    close();
    throw CommitOutcomeUnknown(std::string(e.what()) + kNoCommitStatus);
  } catch (const WaitAbandoned&) {
    close();
    throw CommitOutcomeUnknown(std::string("a espera pela resposta do MySQL à confirmação (COMMIT) foi interrompida") +
                               kNoCommitStatus);
  }
}

void MysqlConnection::close() noexcept { conn_.reset(); }

TableStructure MysqlConnection::read_structure() {
  // Tables in the byte order of their names (the catalog has no order of its own), columns by position.
  constexpr const char* kCatalogQuery = R"(
SELECT t.TABLE_NAME, c.COLUMN_NAME, c.COLUMN_TYPE
FROM information_schema.TABLES t
LEFT JOIN information_schema.COLUMNS c ON c.TABLE_SCHEMA = t.TABLE_SCHEMA AND c.TABLE_NAME = t.TABLE_NAME
WHERE t.TABLE_SCHEMA = DATABASE() AND t.TABLE_TYPE = 'BASE TABLE'
ORDER BY CAST(t.TABLE_NAME AS BINARY), c.ORDINAL_POSITION)";
  MYSQL* conn = handle();
  MysqlStatement statement(conn, progress_, kCatalogQuery);
  statement.execute();
  CatalogBuilder catalog;
  try {
    statement.fetch_each([&](TextRow row) { catalog.add(std::move(row)); });
  } catch (const DatabaseError&) {
    // The rest of the answer is never read: a server whose catalog never ends would keep sending it, and
    // closing the statement would read it all first.
    mariadb_cancel(conn);
    throw;
  }
  return std::move(catalog).finish();
}
