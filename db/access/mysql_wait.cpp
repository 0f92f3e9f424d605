#include "db/access/mysql_wait.h"

#include <ma_pvio.h>

#include <chrono>
#include <optional>

#include "db/access/socket_wait.h"

namespace {

using Clock = std::chrono::steady_clock;

// Waits in slices until the socket is ready for `events` or `deadline` has passed (0 then). A cancel, or a
// connect past its limit (ServerSilent), aborts the connection, so that every later call on it fails at once.
short wait_on_socket(MYSQL* conn, short events, std::optional<Clock::time_point> deadline, Progress& progress,
                     const ConnectDeadline* connect_deadline = nullptr) {
  try {
    for (;;) {
      if (connect_deadline) connect_deadline->check();
      const short ready = wait_for_socket(mysql_get_socket(conn), events, progress);
      if (ready != 0) return ready;
      if (deadline && Clock::now() >= *deadline) return 0;
    }
  } catch (const OperationCancelled&) {
    mariadb_cancel(conn);
    throw;
  } catch (const WaitAbandoned&) {
    mariadb_cancel(conn);
    throw;
  } catch (const ServerSilent&) {
    mariadb_cancel(conn);
    throw;
  }
}

// Connector/C reads up to 16 KiB ahead into a cache of its own, so whole answers can wait there while the
// socket holds nothing more; a wait on the socket would then never end.
bool read_ahead_holds_bytes(const MARIADB_PVIO* pvio) {
  return pvio->cache && pvio->cache_pos < pvio->cache + pvio->cache_size;
}

// For the duration of one wait the socket reports readable only once `bytes` have arrived; 1 again after,
// before the client reads, so that its own waits inside a read end as soon as anything arrives. Where the
// system cannot (Windows), the wait ends at the first byte, and the client reads what has come.
class ReadableAt {
 public:
  ReadableAt(NativeSocket fd, size_t bytes) : fd_(fd), set_(bytes > 1) {
    if (set_) set(static_cast<int>(bytes));
  }
  ~ReadableAt() {
    if (set_) set(1);
  }
  ReadableAt(const ReadableAt&) = delete;
  ReadableAt& operator=(const ReadableAt&) = delete;

 private:
  void set(int bytes) const { set_readable_mark(fd_, bytes); }
  NativeSocket fd_;
  bool set_;
};

}  // namespace

int mysql_wait_once(MYSQL* conn, int status, Progress& progress, const ConnectDeadline* connect_deadline) {
  const short events =
      static_cast<short>(((status & MYSQL_WAIT_READ) ? POLLIN : 0) | ((status & MYSQL_WAIT_WRITE) ? POLLOUT : 0) |
                         ((status & MYSQL_WAIT_EXCEPT) ? POLLPRI : 0));
  std::optional<Clock::time_point> deadline;
  if (status & MYSQL_WAIT_TIMEOUT)
    deadline = Clock::now() + std::chrono::milliseconds(mysql_get_timeout_value_ms(conn));
  const short ready = wait_on_socket(conn, events, deadline, progress, connect_deadline);
  if (ready == 0) return MYSQL_WAIT_TIMEOUT;
  return ((ready & POLLIN) ? MYSQL_WAIT_READ : 0) | ((ready & POLLOUT) ? MYSQL_WAIT_WRITE : 0) |
         ((ready & POLLPRI) ? MYSQL_WAIT_EXCEPT : 0);
}

bool mysql_answer_at_hand(MYSQL* conn) {
  const MARIADB_PVIO* pvio = conn->net.pvio;
  return !pvio || read_ahead_holds_bytes(pvio);
}

void mysql_wait_for_answer(MYSQL* conn, Progress& progress, size_t wake_at_bytes) {
  if (mysql_answer_at_hand(conn)) return;
  unsigned timeout_seconds = 0;
  mysql_get_optionv(conn, MYSQL_OPT_READ_TIMEOUT, &timeout_seconds);
  std::optional<Clock::time_point> deadline;
  if (timeout_seconds > 0) deadline = Clock::now() + std::chrono::seconds(timeout_seconds);
  short ready = 0;
  {
    const ReadableAt readable(mysql_get_socket(conn), wake_at_bytes);
    ready = wait_on_socket(conn, POLLIN, deadline, progress);
  }
  // Past the connection's read_timeout the connection is shut down, so the read fails at once as well.
  if (ready == 0) mariadb_cancel(conn);
}
