#pragma once
// What the two libpq files (PostgresConnection and the pipelined import) share: ownership of a PGresult,
// text parameters packed as libpq reads them, and the one way libpq's failure becomes a message.
// PqResult owns one PGresult; PqParameters owns the packed copy of one call's values.
// Lower-case name: free functions and the small owners they hand out, no one class to name the file after.
#include <libpq-fe.h>

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "db/access/DatabaseError.h"
#include "db/access/PreparedStatement.h"

struct PqResultDeleter {
  void operator()(PGresult* result) const { PQclear(result); }
};
using PqResult = std::unique_ptr<PGresult, PqResultDeleter>;

// libpq reads a text parameter up to its terminating NUL, so the views are copied into one buffer with a
// NUL after each; a null value is a null pointer. Packing again reuses the buffers. A value holding a NUL
// of its own would be sent cut short and PostgreSQL text cannot hold U+0000: pack() throws DatabaseError.
class PqParameters {
 public:
  PqParameters() = default;
  explicit PqParameters(std::span<const Value> values) { pack(values); }

  void pack(std::span<const Value> values);
  int count() const { return static_cast<int>(pointers_.size()); }
  // One pointer per value, valid until the next pack(); null when there are none.
  const char* const* values() const { return pointers_.empty() ? nullptr : pointers_.data(); }

 private:
  std::string buffer_;
  std::vector<const char*> pointers_;
};

// libpq's message for a failure, on one line (its LINE, CONTEXT and HINT breaks folded into spaces): the
// result's own message, else the connection's last one, else one naming `step` (the call that failed).
// A null `conn` is the connection libpq had no memory to start.
std::string pq_error_text(PGconn* conn, const PGresult* result, std::string_view step);
[[noreturn]] void throw_pq_error(PGconn* conn, const PGresult* result, std::string_view step);

// Passes on the result of a libpq call (null when libpq had none); throws with libpq's message unless it
// finished a command or returned rows.
PqResult checked_result(PGconn* conn, PqResult result, std::string_view step);

// The rows a successful command stored, by its command tag ("INSERT 0 1" gives 1); nothing when the tag
// carries no count.
StoredRows pq_stored_rows(const PGresult* result);
