#pragma once
// A Connection to a PostgreSQL server through libpq, with client_encoding UTF8, non-blocking: every wait on
// the server tells the borrowed Progress (db/access/pq_wait.h). Owns its PGconn (opened at construction,
// finished at close() or destruction); copy deleted.
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "common/Progress.h"
#include "db/access/ConnectDeadline.h"
#include "db/access/DatabaseUrl.h"
#include "db/access/PipelinedConnection.h"
#include "db/access/PqConn.h"

class PostgresConnection : public PipelinedConnection {
 public:
  // How long a transaction whose COMMIT lost its answer may stay "in progress" on the server (its session
  // not yet ended there) before its outcome counts as unknown.
  static constexpr std::chrono::milliseconds kCommitSettleTime{3000};

  // Connects to the URL's host, port, user, password and database; every ?name=value option is passed
  // to libpq as a connection keyword, and a list of hosts as libpq's lists (host=h1,h2 port=5432,5433), which
  // libpq tries in turn. Throws DatabaseError with libpq's message, and ServerSilent when the connect takes
  // longer than the URL's connect_timeout, or `connect_limit` without one, on every host of the list; a host
  // silent past the limit is passed over for the next. `progress` outlives the connection.
  explicit PostgresConnection(const DatabaseUrl& url, Progress& progress = Progress::none(),
                              std::chrono::seconds connect_limit = kDefaultConnectLimit);
  PostgresConnection(const PostgresConnection&) = delete;
  PostgresConnection& operator=(const PostgresConnection&) = delete;

  std::vector<TextRow> query(const std::string& sql, std::span<const Value> params = {}) override;
  void execute(const std::string& sql) override;
  std::unique_ptr<PreparedStatement> prepare(const std::string& sql, size_t parameter_count) override;
  std::string parameter_marker(size_t index) const override {
    std::string marker("$");
    marker += std::to_string(index + 1);
    return marker;
  }
  void begin() override;
  // Throws when the server answers COMMIT with ROLLBACK (the transaction had failed). When the answer to
  // COMMIT is lost (the connection fails, or the user stops waiting: WaitAbandoned), the connection is
  // closed and a new one asks txid_status of the transaction's id, read before COMMIT: committed returns,
  // aborted throws DatabaseError, anything else (in progress after kCommitSettleTime, no answer, no
  // connection) throws CommitOutcomeUnknown.
  void commit() override;
  void close() noexcept override;
  // Base and partitioned tables of current_schema(), by name, columns by position, types by format_type.
  // A malformed catalog or one past CatalogLimits throws DatabaseError and closes the connection.
  TableStructure read_structure() override;
  // No: PostgreSQL text cannot hold U+0000.
  bool stores_nul_in_text() const override { return false; }
  // PQsslInUse and libpq's protocol and cipher attributes.
  ConnectionSecurity security() const override;
  // Pipelined: one INSERT per row without a round trip each (db/access/postgres_pipeline.h).
  void insert_rows(const std::string& sql, size_t parameter_count, const RowValues& rows,
                   RowOutcomes& outcomes) override;

 private:
  PGconn* handle() const;  // REQUIRES: not closed
  // The open transaction's id (txid_current()), or nothing when the transaction has failed already.
  std::optional<std::string> transaction_id();
  // Asks a new connection what became of `transaction`, whose COMMIT lost its answer (`lost` says how);
  // returns when it was committed, throws otherwise (commit()).
  void settle_lost_commit(const std::optional<std::string>& transaction, const std::string& lost);
  // txid_status of `transaction` on a new connection: "committed", "aborted", "in progress" or empty.
  std::string transaction_status(const std::string& transaction);
  // The rows of catalog query `sql`, read one at a time into a CatalogBuilder.
  TableStructure read_catalog(const char* sql);

  DatabaseUrl url_;  // for the connection that asks after a lost COMMIT
  PqConn conn_;      // null once closed
  size_t statements_prepared_ = 0;
  // The open transaction's id as the import read it beside its prepare, which spares commit() a round trip.
  std::optional<std::string> imported_transaction_id_;
};
