#pragma once
// Connector/C's non-blocking calls (MYSQL_OPT_NONBLOCK) run to their end without blocking the thread: a
// call's _start and then its _cont while it waits, by poll() on the connection's socket in slices with the
// Progress told between them. A wait that throws (a cancel, a stopped wait, WaitAbandoned, a failed poll)
// aborts the connection (mariadb_cancel), so every later call on it fails at once and the server rolls back
// as the session ends. Borrows the connection; owns nothing.
// Lower-case name: free functions, no class to name the file after.
#include <mysql.h>

#include <cstddef>

#include "common/Progress.h"
#include "db/access/ConnectDeadline.h"

// Waits for what a _start or _cont call returned in `status` (MYSQL_WAIT_READ, _WRITE, _EXCEPT, _TIMEOUT)
// and returns the flags of what happened, for the next _cont. Once `deadline` (if any) has passed, aborts
// the connection as a cancel does and throws ServerSilent.
int mysql_wait_once(MYSQL* conn, int status, Progress& progress, const ConnectDeadline* deadline = nullptr);

// Returns once the server's next packet can be read without waiting on the socket (mysql_read_ahead.h): it
// is whole in the client's read-ahead and on the socket, or the connection ended so that the read fails at
// once, or its header says it is longer than `largest`, an answer no read should take. A packet that stops
// halfway is waited for in slices like any other wait. The socket is woken only once it holds `wake_at_bytes`
// (the answers of several rows, SO_RCVLOWAT for the wait) or the rest of the packet, whichever is more.
// REQUIRES: that many bytes of answers are on their way. Past the connection's read_timeout, if it has one,
// the connection is shut down so that the read fails at once with the client's message.
void mysql_wait_for_packet(MYSQL* conn, Progress& progress, size_t largest, size_t wake_at_bytes = 1);

// Runs `start()`, then `cont(ready)` until the call is done; both return Connector/C's wait status.
template <class Start, class Cont>
void mysql_wait(MYSQL* conn, Progress& progress, Start start, Cont cont, const ConnectDeadline* deadline = nullptr) {
  for (int status = start(); status != 0;) status = cont(mysql_wait_once(conn, status, progress, deadline));
}
