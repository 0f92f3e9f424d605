#pragma once
// A Connection to a MySQL or MariaDB server through MariaDB Connector/C, with the utf8mb4 character set;
// parameters go through mysql_stmt_* prepared statements, never into the statement's text. Non-blocking:
// every wait on the server tells the borrowed Progress (db/access/mysql_wait.h). An import keeps several
// executes of its INSERT in flight (db/access/mysql_pipeline.h).
// Owns its MYSQL handle (opened at construction, closed at close() or destruction); copy deleted.
#include <chrono>
#include <memory>
#include <string>

#include "common/Progress.h"
#include "db/access/ConnectDeadline.h"
#include "db/access/DatabaseUrl.h"
#include "db/access/PipelinedConnection.h"

typedef struct st_mysql MYSQL;

class MysqlConnection : public PipelinedConnection {
 public:
  // Connects to the URL's host, port, user, password and database; a port means TCP, "localhost" too, and
  // without one "localhost" (or no host) is the Unix socket. Accepted options: connect_timeout, read_timeout,
  // write_timeout (seconds), unix_socket (which keeps the socket) and the TLS options (db/access/mysql_tls.h,
  // TLS whenever the server offers it unless they say otherwise); any other option is refused. The connect throws
  // ServerSilent after connect_timeout seconds (0: no limit), or `connect_limit` without that option; reads
  // and writes have the client's own time limits unless the options say otherwise. `progress` outlives the
  // connection.
  explicit MysqlConnection(const DatabaseUrl& url, Progress& progress = Progress::none(),
                           std::chrono::seconds connect_limit = kDefaultConnectLimit);
  MysqlConnection(const MysqlConnection&) = delete;
  MysqlConnection& operator=(const MysqlConnection&) = delete;

  std::vector<TextRow> query(const std::string& sql, std::span<const Value> params = {}) override;
  void execute(const std::string& sql) override;
  std::unique_ptr<PreparedStatement> prepare(const std::string& sql, size_t parameter_count) override;
  std::string parameter_marker(size_t) const override { return "?"; }
  // Also turns autocommit off for the rest of the session.
  void begin() override;
  // A COMMIT whose answer is lost (Connector/C's own error, or the user stopped waiting) closes the
  // connection and throws CommitOutcomeUnknown: no other session can learn what became of the transaction.
  // Bytes of the server still unread before it is sent throw UnaskedAnswer instead, and nothing is committed.
  void commit() override;
  void close() noexcept override;
  // Base tables of DATABASE() from information_schema, by name, columns by position, COLUMN_TYPE as type.
  // A malformed catalog or one past CatalogLimits throws DatabaseError and aborts the connection.
  TableStructure read_structure() override;
  bool stores_nul_in_text() const override { return true; }
  ConnectionSecurity security() const override;
  // Pipelined: insert_rows_pipelined in db/access/mysql_pipeline.h.
  void insert_rows(const std::string& sql, size_t parameter_count, const RowValues& rows,
                   RowOutcomes& outcomes) override;

  // REQUIRES: not closed.
  MYSQL* handle() const;

 private:
  // mysql_close; after a cancel the socket is shut first (mariadb_cancel), since the server may not answer
  // at all and mysql_close then only sends its farewell.
  struct Closer {
    const Progress* progress;
    void operator()(MYSQL* conn) const noexcept;
  };

  std::unique_ptr<MYSQL, Closer> conn_;  // null once closed
};
