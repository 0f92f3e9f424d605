#pragma once
// libpq's waits on the server without blocking the thread: the connect, the sending of what libpq holds and
// the reading of each result, by poll() on PQsocket in slices with the Progress told between them.
// The functions borrow a connection that pq_connect made non-blocking and handed out in its owner (PqConn.h).
// Lower-case name: free functions and the small owners they hand out, no one class to name the file after.
#include <libpq-fe.h>

#include <chrono>
#include <memory>
#include <string_view>

#include "common/Progress.h"
#include "db/access/libpq_support.h"
#include "db/access/PqConn.h"

// PQconnectStartParams and PQconnectPoll (expand_dbname 0); returns the connection in non-blocking mode.
// Throws DatabaseError with libpq's message, and ServerSilent, naming the host libpq was trying, once the
// connect has taken the connection's own connect_timeout, or `limit` when it has none (0: no limit);
// PQconnectPoll does not time itself. Of a list of hosts libpq tries one after the other, each until it
// fails, each within the limit. The host name is looked up by libpq before the first poll, blocking.
PqConn pq_connect(const char* const* keywords, const char* const* values, Progress& progress,
                  std::chrono::seconds limit);

// Sends everything libpq holds for the server; throws DatabaseError when the connection fails.
void pq_flush(PGconn* conn, Progress& progress);

// PQgetResult once it would not block: the next result, null after the last result of a query.
PqResult pq_next_result(PGconn* conn, Progress& progress);

// What PQexec does after a PQsend* call that returned `sent`: waits for every result of the command and
// returns the last one, or the first that failed, as checked_result checks it (`step` names the call).
PqResult pq_command_result(PGconn* conn, int sent, std::string_view step, Progress& progress);
