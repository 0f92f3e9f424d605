#include "db/access/mysql_wait.h"

#include "db/access/socket_calls.h"

#include <algorithm>
#include <chrono>
#include <optional>

#include "db/access/mysql_read_ahead.h"
#include "db/access/socket_wait.h"

namespace {

using Clock = std::chrono::steady_clock;

// Runs `wait`; whatever ends it with a throw (a cancel, a stopped wait, a connect past its limit, a failed
// poll) leaves Connector/C's call or the answers in flight halfway, so the connection is aborted and every
// later call on it fails at once. The throws share no base (a cancel is no std::exception on purpose), and
// every one needs the same: one arm for all, rethrown.
template <class Wait>
auto aborting_when_stopped(MYSQL* conn, Wait wait) {
  try {
    return wait();
  } catch (...) {
    mariadb_cancel(conn);
    throw;
  }
}

// Waits in slices until the socket is ready for `events` or `deadline` has passed (0 then).
short wait_on_socket(MYSQL* conn, short events, std::optional<Clock::time_point> deadline, Progress& progress,
                     const ConnectDeadline* connect_deadline = nullptr) {
  return aborting_when_stopped(conn, [&] {
    for (;;) {
      if (connect_deadline) connect_deadline->check();
      const short ready = wait_for_socket(mysql_get_socket(conn), events, progress);
      if (ready != 0) return ready;
      if (deadline && Clock::now() >= *deadline) return short{0};
    }
  });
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

void mysql_wait_for_packet(MYSQL* conn, Progress& progress, size_t largest, size_t wake_at_bytes) {
  MysqlNextPacket next = mysql_next_packet(conn);
  if (next.readable() || next.longer_than(largest)) return;
  unsigned timeout_seconds = 0;
  mysql_get_optionv(conn, MYSQL_OPT_READ_TIMEOUT, &timeout_seconds);
  std::optional<Clock::time_point> deadline;
  if (timeout_seconds > 0) deadline = Clock::now() + std::chrono::seconds(timeout_seconds);
  for (;;) {
    // Connector/C's read-ahead can hold part of the packet, or several whole answers while the socket is
    // empty; the socket is woken for what must still arrive on it.
    short ready = 0;
    {
      const ReadableAt readable(mysql_get_socket(conn), next.socket_bytes_to_wake(wake_at_bytes));
      ready = wait_on_socket(conn, POLLIN, deadline, progress);
    }
    // Past the connection's read_timeout the connection is shut down, so the read fails at once as well.
    if (ready == 0 || (deadline && Clock::now() >= *deadline)) {
      mariadb_cancel(conn);
      return;
    }
    const size_t had = next.unread;
    next = mysql_next_packet(conn);
    if (next.readable() || next.longer_than(largest)) return;
    // A socket that reports readable with nothing new (SO_RCVLOWAT unknown to it) is not polled again at once.
    if (next.unread == had) aborting_when_stopped(conn, [&] { wait_idle(kProgressWaitSlice, progress); });
  }
}
