/*
 * Every wait here lasts at most one kProgressWaitSlice, with progress.wait_slice() called after
 * it, so a cancel thrown from the progress can end the wait. Callers loop until the socket is
 * ready or their time is up.
 */
#include "db/access/socket_wait.h"

#include <algorithm>
#include <string>
#include <thread>

#include "db/access/DatabaseError.h"

short wait_for_socket(NativeSocket fd, short events, Progress& progress) {
  if (fd < 0) throw DatabaseError("a conexão com o servidor não tem socket");
  short revents = 0;
  const int ready = poll_socket(fd, events, revents, static_cast<int>(kProgressWaitSlice.count()));
  if (ready < 0) throw DatabaseError("poll: " + socket_error_text());
  progress.wait_slice();
  // An error or hang-up is reported as readiness: the client's next call meets it and says what it was.
  return ready > 0 ? static_cast<short>(revents | ((revents & (POLLERR | POLLHUP)) ? events : 0)) : 0;
}

void wait_idle(std::chrono::milliseconds duration, Progress& progress) {
  const auto until = std::chrono::steady_clock::now() + duration;
  for (auto now = std::chrono::steady_clock::now(); now < until; now = std::chrono::steady_clock::now()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now);
    // The cast truncates. With 0.4 ms left, left becomes 0 ms, and the extra millisecond keeps the
    // loop from spinning on zero-length sleeps.
    std::this_thread::sleep_for(std::min(left, kProgressWaitSlice) + std::chrono::milliseconds(1));
    progress.wait_slice();
  }
}
