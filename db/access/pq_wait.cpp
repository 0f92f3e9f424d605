#include "db/access/pq_wait.h"

#include <chrono>
#include <cstdlib>
#include <string>

#include "db/access/socket_wait.h"

namespace {

// libpq's connect_timeout of the connection in seconds (libpq reads less than 2 as 2); 0 for none.
int connect_timeout_seconds(PGconn* conn) {
  std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)> options(PQconninfo(conn), PQconninfoFree);
  for (PQconninfoOption* option = options.get(); option && option->keyword; ++option) {
    if (std::string_view(option->keyword) != "connect_timeout" || !option->val) continue;
    const int seconds = std::atoi(option->val);
    return seconds <= 0 ? 0 : seconds < 2 ? 2 : seconds;
  }
  return 0;
}

}  // namespace

PqConn pq_connect(const char* const* keywords, const char* const* values, Progress& progress) {
  PqConn conn(PQconnectStartParams(keywords, values, 0));
  if (!conn) throw_pq_error(nullptr, nullptr, "PQconnectStartParams");
  const int timeout = connect_timeout_seconds(conn.get());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout);
  PostgresPollingStatusType status = PQstatus(conn.get()) == CONNECTION_BAD ? PGRES_POLLING_FAILED
                                                                            : PGRES_POLLING_WRITING;
  while (status != PGRES_POLLING_OK && status != PGRES_POLLING_FAILED) {
    // The socket can change while libpq tries the host's addresses one after the other.
    if (wait_for_socket(PQsocket(conn.get()), status == PGRES_POLLING_READING ? POLLIN : POLLOUT, progress) != 0)
      status = PQconnectPoll(conn.get());
    else if (timeout > 0 && std::chrono::steady_clock::now() >= deadline)
      throw DatabaseError("tempo esgotado ao conectar ao PostgreSQL (connect_timeout de " + std::to_string(timeout) +
                          " s)");
  }
  if (status == PGRES_POLLING_FAILED || PQsetnonblocking(conn.get(), 1) != 0)
    throw_pq_error(conn.get(), nullptr, "PQconnectPoll");
  return conn;
}

void pq_flush(PGconn* conn, Progress& progress) {
  for (;;) {
    const int pending = PQflush(conn);
    if (pending == 0) return;
    if (pending < 0) throw_pq_error(conn, nullptr, "PQflush");
    // The server may be waiting for us to read before it reads on.
    if (wait_for_socket(PQsocket(conn), POLLIN | POLLOUT, progress) & POLLIN) {
      if (PQconsumeInput(conn) != 1) throw_pq_error(conn, nullptr, "PQconsumeInput");
    }
  }
}

PqResult pq_next_result(PGconn* conn, Progress& progress) {
  pq_flush(conn, progress);
  while (PQisBusy(conn)) {
    if (wait_for_socket(PQsocket(conn), POLLIN, progress) != 0 && PQconsumeInput(conn) != 1)
      throw_pq_error(conn, nullptr, "PQconsumeInput");
  }
  return PqResult(PQgetResult(conn));
}

PqResult pq_command_result(PGconn* conn, int sent, std::string_view step, Progress& progress) {
  if (sent != 1) throw_pq_error(conn, nullptr, step);
  PqResult kept;
  bool failed = false;
  while (PqResult result = pq_next_result(conn, progress)) {
    const ExecStatusType status = PQresultStatus(result.get());
    if (failed) continue;
    failed = status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && status != PGRES_EMPTY_QUERY;
    kept = std::move(result);
  }
  return checked_result(conn, kept.release(), step);
}
