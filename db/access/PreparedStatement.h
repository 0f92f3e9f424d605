#pragma once
// A statement prepared once on a Connection and run with new values each time; the values are views that
// the statement does not keep past the call. The statement borrows its connection, which outlives it.
#include <optional>
#include <span>
#include <string_view>

// A parameter value: null or UTF-8 text.
using Value = std::optional<std::string_view>;

class PreparedStatement {
 public:
  virtual ~PreparedStatement() = default;
  // Runs the statement once with one value per parameter, each bound with no declared type of its own.
  // Throws DatabaseError.
  virtual void execute(std::span<const Value> values) = 0;
};
