#include "db/access/mysql_wait.h"

#include <chrono>

#include "db/access/socket_wait.h"

int mysql_wait_once(MYSQL* conn, int status, Progress& progress) {
  const short events = static_cast<short>(((status & MYSQL_WAIT_READ) ? POLLIN : 0) |
                                          ((status & MYSQL_WAIT_WRITE) ? POLLOUT : 0) |
                                          ((status & MYSQL_WAIT_EXCEPT) ? POLLPRI : 0));
  const bool timed = (status & MYSQL_WAIT_TIMEOUT) != 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(
                                                               timed ? mysql_get_timeout_value_ms(conn) : 0);
  try {
    for (;;) {
      const short ready = wait_for_socket(mysql_get_socket(conn), events, progress);
      const int flags = ((ready & POLLIN) ? MYSQL_WAIT_READ : 0) | ((ready & POLLOUT) ? MYSQL_WAIT_WRITE : 0) |
                        ((ready & POLLPRI) ? MYSQL_WAIT_EXCEPT : 0);
      if (flags != 0) return flags;
      if (timed && std::chrono::steady_clock::now() >= deadline) return MYSQL_WAIT_TIMEOUT;
    }
  } catch (const OperationCancelled&) {
    mariadb_cancel(conn);
    throw;
  } catch (const WaitAbandoned&) {
    mariadb_cancel(conn);
    throw;
  }
}
