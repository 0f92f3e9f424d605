#pragma once
// Receives the outcome of each row's own statement from Connection::insert_rows, every row exactly once,
// in row order. The implementation keeps what it needs of the messages; nothing is borrowed past a call.
#include <cstddef>
#include <string>

class InsertOutcomes {
 public:
  virtual ~InsertOutcomes() = default;
  virtual void row_inserted(size_t i) = 0;
  virtual void row_failed(size_t i, const std::string& message) = 0;
};
