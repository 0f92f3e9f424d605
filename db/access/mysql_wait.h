#pragma once
// Connector/C's non-blocking calls (MYSQL_OPT_NONBLOCK) run to their end without blocking the thread: a
// call's _start and then its _cont while it waits, by poll() on the connection's socket in slices with the
// Progress told between them. A cancel or a stopped wait (WaitAbandoned) aborts the connection
// (mariadb_cancel), so every later call on it
// fails at once and the server rolls back as the session ends. Borrows the connection; owns nothing.
// Lower-case name: free functions, no class to name the file after.
#include <mysql.h>

#include <cstddef>

#include "common/Progress.h"
#include "db/access/ConnectDeadline.h"

// Waits for what a _start or _cont call returned in `status` (MYSQL_WAIT_READ, _WRITE, _EXCEPT, _TIMEOUT)
// and returns the flags of what happened, for the next _cont. Once `deadline` (if any) has passed, aborts
// the connection as a cancel does and throws ServerSilent.
int mysql_wait_once(MYSQL* conn, int status, Progress& progress, const ConnectDeadline* deadline = nullptr);

// Whether the answer of an execute sent without reading it can be read without waiting on the socket: the
// client's read-ahead holds bytes of it, or over TLS the TLS layer holds bytes it decrypted, or the
// connection has no socket any more (the read then fails at once with the client's own message).
bool mysql_answer_at_hand(MYSQL* conn);

// Returns once the answer of an execute sent without reading it (MARIADB_OPT_SKIP_READ_RESPONSE) can be read
// without blocking: at once when it is at hand, else when the socket has received `wake_at_bytes` (the
// answers of several rows, SO_RCVLOWAT for the wait). REQUIRES: at least that many bytes of answers are on
// their way. Past the connection's read_timeout, if it has one, the connection is shut down so that the read
// fails at once with the client's message. The rest of an answer whose first bytes arrived is read by the
// client's own blocking read; a server writes each answer whole.
void mysql_wait_for_answer(MYSQL* conn, Progress& progress, size_t wake_at_bytes = 1);

// Runs `start()`, then `cont(ready)` until the call is done; both return Connector/C's wait status.
template <class Start, class Cont>
void mysql_wait(MYSQL* conn, Progress& progress, Start start, Cont cont, const ConnectDeadline* deadline = nullptr) {
  for (int status = start(); status != 0;) status = cont(mysql_wait_once(conn, status, progress, deadline));
}
