#include "db/access/socket_wait.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "db/access/DatabaseError.h"

short wait_for_socket(int fd, short events, Progress& progress) {
  if (fd < 0) throw DatabaseError("a conexão com o servidor não tem socket");
  pollfd entry{fd, events, 0};
  const int ready = poll(&entry, 1, static_cast<int>(kProgressWaitSlice.count()));
  if (ready < 0 && errno != EINTR) throw DatabaseError(std::string("poll: ") + std::strerror(errno));
  progress.wait_slice();
  // An error or hang-up is reported as readiness: the client's next call meets it and says what it was.
  return ready > 0 ? static_cast<short>(entry.revents | ((entry.revents & (POLLERR | POLLHUP)) ? events : 0)) : 0;
}

void wait_idle(std::chrono::milliseconds duration, Progress& progress) {
  const auto until = std::chrono::steady_clock::now() + duration;
  for (auto now = std::chrono::steady_clock::now(); now < until; now = std::chrono::steady_clock::now()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now);
    poll(nullptr, 0, static_cast<int>(std::min(left, kProgressWaitSlice).count()) + 1);
    progress.wait_slice();
  }
}
