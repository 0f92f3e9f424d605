#pragma once
// Receives the outcome of each row's own statement from Connection::insert_rows, every row exactly once,
// in row order. The implementation keeps what it needs of the messages; nothing is borrowed past a call.
#include <cstddef>
#include <string>

// The message of a row whose INSERT the server accepted without storing it (a trigger that returned
// nothing, a rule instead of the insert, a conflict clause that ignores the row).
inline constexpr const char* kRowNotStored =
    "o banco de dados não gravou a linha: o INSERT foi aceito, mas não inseriu nenhuma linha (um gatilho, "
    "uma regra ou uma cláusula ON CONFLICT da tabela a descartou)";

class RowOutcomes {
 public:
  virtual ~RowOutcomes() = default;
  virtual void row_inserted(size_t i) = 0;
  virtual void row_failed(size_t i, const std::string& message) = 0;
};
