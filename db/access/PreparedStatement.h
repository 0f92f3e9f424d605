#pragma once
// A statement prepared once on a Connection and run with new values each time; the values are views that
// the statement does not keep past the call. The statement borrows its connection, which outlives it.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

// A parameter value: null or UTF-8 text.
using Value = std::optional<std::string_view>;
// The rows a statement stored, as its client counts them; nullopt where the client gives no count.
using StoredRows = std::optional<uint64_t>;

class PreparedStatement {
 public:
  virtual ~PreparedStatement() = default;
  // Runs the statement once with one value per parameter, each bound with no declared type of its own,
  // text with its length. Returns the rows the statement stored. Throws DatabaseError.
  virtual StoredRows execute(std::span<const Value> values) = 0;
};
