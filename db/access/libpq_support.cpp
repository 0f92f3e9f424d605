/*
 * Helpers for libpq calls: pack() copies the values into one NUL-separated buffer with a pointer
 * per value, and the error helpers turn a failed result or connection into one DatabaseError
 * message.
 */
#include "db/access/libpq_support.h"

#include <cstdlib>

#include "common/text.h"
#include "db/access/client_checks.h"

void PqParameters::pack(std::span<const Value> values) {
  check_no_nul(values, "o PostgreSQL");
  buffer_.clear();
  for (const Value& value : values) {
    if (value) buffer_.append(value->data(), value->size());
    buffer_.push_back('\0');
  }
  // The pointers are taken once the buffer has stopped growing.
  pointers_.clear();
  size_t offset = 0;
  for (const Value& value : values) {
    pointers_.push_back(value ? buffer_.data() + offset : nullptr);
    // Offsets follow the first loop's appends: for the values "ab", null and "c" the buffer is
    // "ab\0\0c\0" and the pointers are at 0, null and 4.
    offset += (value ? value->size() : 0) + 1;
  }
}

std::string pq_error_text(PGconn* conn, const PGresult* result, std::string_view step) {
  std::string message = result ? text::fold_lines(PQresultErrorMessage(result)) : std::string();
  if (message.empty() && conn) message = text::fold_lines(PQerrorMessage(conn));
  if (message.empty())
    message = conn ? "falha do PostgreSQL em " + std::string(step) : "sem memória para conectar ao PostgreSQL";
  return message;
}

void throw_pq_error(PGconn* conn, const PGresult* result, std::string_view step) {
  throw DatabaseError(pq_error_text(conn, result, step));
}

PqResult checked_result(PGconn* conn, PqResult result, std::string_view step) {
  // A null result counts as a fatal error, so it throws with the connection's message.
  const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) throw_pq_error(conn, result.get(), step);
  return result;
}

StoredRows pq_stored_rows(const PGresult* result) {
  const char* tuples = PQcmdTuples(const_cast<PGresult*>(result));
  // An empty tag gives no count rather than zero.
  if (!tuples || *tuples == '\0') return std::nullopt;
  return std::strtoull(tuples, nullptr, 10);
}
