#pragma once
// The one interface that every database client meets: text queries, prepared statements with untyped
// text-or-null parameters, an explicit transaction, the default schema's tables and the import of rows.
// A pure interface: a Connection owns its client handle and closes it at close() or destruction; it never
// outlives the action that opened it.
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "db/TableStructure.h"

// A failure reported by a database client; what() is the client's own message, trimmed of line breaks
// at its end.
class DatabaseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A parameter value: null or UTF-8 text.
using Value = std::optional<std::string_view>;
using TextRow = std::vector<std::optional<std::string>>;

class PreparedStatement {
 public:
  virtual ~PreparedStatement() = default;
  // Runs the statement once with one value per parameter, each bound with no declared type of its own.
  // Throws DatabaseError.
  virtual void execute(std::span<const Value> values) = 0;
};

// The parameter values of every row of an import, built on demand.
class InsertRows {
 public:
  virtual ~InsertRows() = default;
  virtual size_t size() const = 0;
  // Fills `out` with the values of row i. May throw; that row then fails alone.
  virtual void values(size_t i, std::vector<Value>& out) const = 0;
};

// Receives the outcome of each row's own statement, every row exactly once, in row order.
class InsertOutcomes {
 public:
  virtual ~InsertOutcomes() = default;
  virtual void row_inserted(size_t i) = 0;
  virtual void row_failed(size_t i, const std::string& message) = 0;
};

class Connection {
 public:
  virtual ~Connection() = default;

  // Runs a statement with positional parameters and returns its rows as text (null stays null).
  virtual std::vector<TextRow> query(const std::string& sql, std::span<const Value> params = {}) = 0;
  // Runs a statement that returns no rows.
  virtual void execute(const std::string& sql) = 0;
  virtual std::unique_ptr<PreparedStatement> prepare(const std::string& sql, size_t parameter_count) = 0;

  virtual void begin() = 0;
  // Throws DatabaseError when the server did not commit, including a commit that the server answered
  // with a rollback.
  virtual void commit() = 0;
  virtual void rollback() = 0;
  virtual void close() = 0;

  // The base tables of the connection's default schema with their columns, in catalog order.
  virtual TableStructure read_structure() = 0;

  // Runs `sql` once per row inside the open transaction and reports every row's own outcome; a failed
  // row undoes only itself. Row by row (RowByRowConnection) or pipelined (PostgresPipeline).
  // Throws DatabaseError when the transaction itself is lost.
  virtual void insert_rows(const std::string& sql, size_t parameter_count, const InsertRows& rows,
                           InsertOutcomes& outcomes) = 0;
};
