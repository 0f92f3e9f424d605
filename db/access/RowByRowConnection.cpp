#include "db/access/RowByRowConnection.h"

#include <exception>

#include "db/access/TransactionProbe.h"

namespace {

using Failure = std::optional<std::string>;

// Runs one row's own work; its failure is the row's, with the client's message.
template <typename Work>
Failure attempt(Work&& work) {
  try {
    work();
    return std::nullopt;
  } catch (const std::exception& e) {
    return std::string(e.what());
  }
}

// Surrounds each row with the connection's savepoint, if it has one: released when the row succeeds,
// rolled back to when it fails. A savepoint that cannot be set, released or rolled back to means the
// transaction is lost, and that throws.
class RowGuard {
 public:
  RowGuard(Connection& connection, std::optional<SavepointSql> savepoint)
      : connection_(connection), savepoint_(std::move(savepoint)) {}

  template <typename Work>
  Failure run(Work&& work) {
    if (!savepoint_) return attempt(work);
    connection_.execute(savepoint_->set);
    Failure failure = attempt(work);
    if (failure)
      roll_back(*failure);
    else if (!savepoint_->release.empty())
      connection_.execute(savepoint_->release);
    return failure;
  }

 private:
  void roll_back(const std::string& row_failure) {
    try {
      connection_.execute(savepoint_->rollback_to);
    } catch (const DatabaseError& e) {
      throw DatabaseError(row_failure + " (a transação não pôde continuar: " + e.what() + ")");
    }
  }

  Connection& connection_;
  std::optional<SavepointSql> savepoint_;
};

}  // namespace

void RowByRowConnection::insert_rows(const std::string& sql, size_t parameter_count, const RowValues& rows,
                                     RowOutcomes& outcomes) {
  insert_rows_one_by_one(*this, row_savepoint(), sql, parameter_count, rows, outcomes);
}

void insert_rows_one_by_one(Connection& connection, std::optional<SavepointSql> savepoint, const std::string& sql,
                            size_t parameter_count, const RowValues& rows, RowOutcomes& outcomes) {
  if (rows.size() == 0) return;
  std::optional<TransactionProbe> probe;
  if (!savepoint) probe.emplace(connection);
  RowGuard guard(connection, std::move(savepoint));

  // A statement the server refuses to prepare fails every row with its message.
  std::unique_ptr<PreparedStatement> statement;
  if (Failure failure = guard.run([&] { statement = connection.prepare(sql, parameter_count); })) {
    if (probe) probe->check_after(*failure);
    for (size_t i = 0; i < rows.size(); ++i) outcomes.row_failed(i, *failure);
    return;
  }

  std::vector<Value> values;
  values.reserve(parameter_count);
  for (size_t i = 0; i < rows.size(); ++i) {
    Failure failure = guard.run([&] {
      values.clear();
      rows.values(i, values);
      // A statement that stored nothing fails its row as a client's error would.
      if (statement->execute(values) == StoredRows(0)) throw DatabaseError(kRowNotStored);
    });
    if (!failure) {
      outcomes.row_inserted(i);
      continue;
    }
    if (probe) probe->check_after(*failure);
    outcomes.row_failed(i, *failure);
  }
}
