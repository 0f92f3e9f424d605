#pragma once
// The one interface that every database client meets: text queries, prepared statements with untyped
// text-or-null parameters, an explicit transaction, the default schema's tables and the import of rows.
// A pure interface: a Connection owns its client handle and closes it at close() or destruction; it never
// outlives the action that opened it.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "db/access/ConnectionSecurity.h"
#include "db/access/TableStructure.h"
#include "db/access/DatabaseError.h"
#include "db/access/RowOutcomes.h"
#include "db/access/RowValues.h"
#include "db/access/PreparedStatement.h"

// A row of a query's result as text; null stays null.
using TextRow = std::vector<std::optional<std::string>>;
class Connection {
 public:
  virtual ~Connection() = default;

  // Runs a statement with positional parameters and returns its rows as text (null stays null).
  virtual std::vector<TextRow> query(const std::string& sql, std::span<const Value> params = {}) = 0;
  // Runs a statement that returns no rows.
  virtual void execute(const std::string& sql) = 0;
  virtual std::unique_ptr<PreparedStatement> prepare(const std::string& sql, size_t parameter_count) = 0;
  // How the statements of this client write parameter `index` (from 0): "$1", "$2"... for libpq, "?" for
  // the others.
  virtual std::string parameter_marker(size_t index) const = 0;

  virtual void begin() = 0;
  // Returns once the server committed. Throws DatabaseError when the server did not commit, including a
  // commit that the server answered with a rollback, and CommitOutcomeUnknown when COMMIT was sent, its
  // answer was lost (or the user stopped waiting for it, WaitAbandoned) and the server could not tell what
  // it did; the connection is closed then. A client that can ask the server (PostgreSQL) does.
  virtual void commit() = 0;
  virtual void rollback() = 0;
  // Ends the session and frees the client's handles; the server rolls back a transaction left open. Cannot
  // fail. Closing again does nothing.
  virtual void close() noexcept = 0;

  // Whether a text value holding U+0000 is stored whole. Where it is not (PostgreSQL text cannot hold it,
  // ODBC drivers cut the text there), every statement refuses such a value with DatabaseError instead of
  // storing it cut short.
  virtual bool stores_nul_in_text() const = 0;

  // How the connection's channel is protected, as its client reports it: not known unless the client says.
  // REQUIRES: not closed.
  virtual ConnectionSecurity security() const { return {}; }

  // The base tables of the connection's default schema with their columns, in catalog order.
  virtual TableStructure read_structure() = 0;

  // Runs `sql` once per row inside the open transaction and reports every row's own outcome; a failed
  // row undoes only itself, and a row whose statement stored nothing fails with kRowNotStored. Row by row
  // (RowByRowConnection) or pipelined (postgres_pipeline.h, mysql_pipeline.h).
  // Throws DatabaseError when the transaction itself is lost.
  virtual void insert_rows(const std::string& sql, size_t parameter_count, const RowValues& rows,
                           RowOutcomes& outcomes) = 0;
};
