#include "db/access/pq_wait.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

#include "db/access/ConnectDeadline.h"
#include "db/access/socket_wait.h"

namespace {

// libpq's connect_timeout of the connection in seconds (libpq reads less than 2 as 2, and 0 or less as no
// limit); nothing when the connection has none.
std::optional<std::chrono::seconds> own_connect_timeout(PGconn* conn) {
  std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)> options(PQconninfo(conn), PQconninfoFree);
  for (PQconninfoOption* option = options.get(); option && option->keyword; ++option) {
    if (std::string_view(option->keyword) != "connect_timeout" || !option->val) continue;
    const int seconds = std::atoi(option->val);
    return std::chrono::seconds(seconds <= 0 ? 0 : seconds < 2 ? 2 : seconds);
  }
  return std::nullopt;
}

// The host and port libpq is trying now: of a list of hosts, the one it has reached.
std::string tried_address(PGconn* conn) {
  const char* host = PQhost(conn);
  const char* port = PQport(conn);
  return server_address(host ? host : "", port ? port : "");
}

ConnectDeadline connect_deadline(PGconn* conn, std::chrono::seconds limit) {
  return ConnectDeadline(own_connect_timeout(conn).value_or(limit), "PostgreSQL", tried_address(conn));
}

}  // namespace

void PqConnDeleter::operator()(PGconn* conn) const noexcept { PQfinish(conn); }

PqConn pq_connect(const char* const* keywords, const char* const* values, Progress& progress,
                  std::chrono::seconds limit) {
  PqConn conn(PQconnectStartParams(keywords, values, 0));
  if (!conn) throw_pq_error(nullptr, nullptr, "PQconnectStartParams");
  ConnectDeadline deadline = connect_deadline(conn.get(), limit);
  PostgresPollingStatusType status =
      PQstatus(conn.get()) == CONNECTION_BAD ? PGRES_POLLING_FAILED : PGRES_POLLING_WRITING;
  // libpq names the host it is trying; a change of name or port is the next host of the list, which gets a
  // limit of its own.
  std::string trying = tried_address(conn.get());
  while (status != PGRES_POLLING_OK && status != PGRES_POLLING_FAILED) {
    if (std::string now = tried_address(conn.get()); now != trying) {
      trying = std::move(now);
      deadline = connect_deadline(conn.get(), limit);
    }
    deadline.check();
    // The socket can change while libpq tries the host's addresses one after the other.
    if (wait_for_socket(PQsocket(conn.get()), status == PGRES_POLLING_READING ? POLLIN : POLLOUT, progress) != 0)
      status = PQconnectPoll(conn.get());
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
  return checked_result(conn, std::move(kept), step);
}
