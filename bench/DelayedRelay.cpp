#include "bench/DelayedRelay.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <stdexcept>

#include "tests/support/loopback_port.h"

namespace {

using Clock = DelayedRelay::Clock;
constexpr size_t kChunk = 64 * 1024;
// Bytes one direction holds before the relay stops reading its sender: the link's window. Bounded, so a
// client that writes without reading its answers blocks as it would across a real link.
constexpr size_t kMaxQueued = 1024 * 1024;
// The longest wait without a due chunk, so a stop signal never waits on an idle relay for long.
constexpr auto kIdleWait = std::chrono::milliseconds(200);

// The relay's own hold is the only delay: no segment waits for the one before it to be acknowledged.
void send_at_once(int fd) {
  const int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
}

bool would_block() { return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR; }

int connect_to_loopback(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) return fd;
  if (fd >= 0) ::close(fd);
  return -1;
}

// Bytes read from one side at one time, sent on to the other side once `due`; an empty chunk with `end`
// passes on the sender's end of stream.
struct Chunk {
  Clock::time_point due;
  std::string bytes;
  size_t sent = 0;
  bool end = false;
};

// One direction of a link: what `from` sent that `to` has not received yet.
struct Direction {
  Direction(int from_fd, int to_fd, std::chrono::microseconds hold) : from(from_fd), to(to_fd), delay(hold) {}
  int from, to;
  std::chrono::microseconds delay;
  std::deque<Chunk> queue;
  size_t queued = 0;
  bool from_ended = false, end_delivered = false;

  bool wants_read() const { return !from_ended && queued < kMaxQueued; }
  bool head_due(Clock::time_point now) const { return !queue.empty() && queue.front().due <= now; }

  // False when `from` failed.
  bool take(Clock::time_point now) {
    if (from_ended) return true;  // poll reports a hang-up again at every pass
    char buffer[kChunk];
    const ssize_t n = ::recv(from, buffer, sizeof(buffer), 0);
    if (n < 0) return would_block();
    if (n == 0) {
      from_ended = true;
      queue.push_back({now + delay, {}, 0, true});
      return true;
    }
    queue.push_back({now + delay, std::string(buffer, static_cast<size_t>(n))});
    queued += static_cast<size_t>(n);
    return true;
  }

  // Sends what is due until `to` takes no more; false when `to` failed.
  bool deliver(Clock::time_point now) {
    while (head_due(now)) {
      Chunk& head = queue.front();
      if (head.end) {
        shutdown(to, SHUT_WR);
        end_delivered = true;
        queue.pop_front();
        continue;
      }
      const ssize_t n = ::send(to, head.bytes.data() + head.sent, head.bytes.size() - head.sent, MSG_NOSIGNAL);
      if (n < 0) return would_block();
      head.sent += static_cast<size_t>(n);
      queued -= static_cast<size_t>(n);
      if (head.sent < head.bytes.size()) return true;
      queue.pop_front();
    }
    return true;
  }
};

}  // namespace

// A relayed connection (client and server, one direction each way) or an echo (one socket, one direction
// back to itself, without delay).
struct DelayedRelay::Link {
  Link(int a_fd, int b_fd) : a(a_fd), b(b_fd) {}
  Socket a, b;
  std::vector<Direction> directions;
  bool failed = false;

  bool done() const {
    return failed ||
           std::all_of(directions.begin(), directions.end(), [](const Direction& d) { return d.end_delivered; });
  }
};

DelayedRelay::DelayedRelay(const std::string& netns_path, std::chrono::microseconds one_way,
                           const std::vector<int>& target_ports)
    : one_way_(one_way) {
  for (int target : target_ports) {
    const ListeningSocket listening = listen_on_loopback("DelayedRelay");
    make_non_blocking(listening.fd);
    listeners_.push_back({std::make_unique<Socket>(listening.fd), target});
    ports_.push_back(listening.port);
  }
  const Socket netns(open(netns_path.c_str(), O_RDONLY | O_CLOEXEC));
  if (netns.fd() < 0 || setns(netns.fd(), CLONE_NEWNET) != 0)
    throw std::runtime_error("DelayedRelay: cannot enter " + netns_path + ": " + std::strerror(errno));
  const ListeningSocket echo = listen_on_loopback("DelayedRelay echo");
  make_non_blocking(echo.fd);
  echo_listener_ = std::make_unique<Socket>(echo.fd);
  echo_port_ = echo.port;
}

DelayedRelay::~DelayedRelay() = default;

void DelayedRelay::accept_from(const Listener& listener) {
  const int client = accept4(listener.socket->fd(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (client < 0) return;
  const int target = listener.target_port == kEchoTarget ? std::stoi(echo_port_) : listener.target_port;
  const int server = connect_to_loopback(target);
  if (server < 0) {
    ::close(client);
    return;
  }
  make_non_blocking(server);
  send_at_once(client);
  send_at_once(server);
  auto link = std::make_unique<Link>(client, server);
  link->directions.emplace_back(client, server, one_way_);
  link->directions.emplace_back(server, client, one_way_);
  links_.push_back(std::move(link));
}

std::chrono::nanoseconds DelayedRelay::wait_limit() const {
  const auto now = Clock::now();
  std::chrono::nanoseconds limit = kIdleWait;
  for (const auto& link : links_)
    for (const Direction& d : link->directions)
      if (!d.queue.empty() && !d.head_due(now))
        limit = std::min(limit, std::chrono::nanoseconds(d.queue.front().due - now));
  return limit;
}

void DelayedRelay::run(const volatile sig_atomic_t& stop, const sigset_t& waiting_mask) {
  while (!stop) {
    std::vector<pollfd> fds;
    for (const Listener& l : listeners_) fds.push_back({l.socket->fd(), POLLIN, 0});
    fds.push_back({echo_listener_->fd(), POLLIN, 0});
    const auto now = Clock::now();
    for (const auto& link : links_)
      for (const Direction& d : link->directions) {
        fds.push_back({d.from, static_cast<short>(d.wants_read() ? POLLIN : 0), 0});
        fds.push_back({d.to, static_cast<short>(d.head_due(now) ? POLLOUT : 0), 0});
      }
    const auto limit = wait_limit();
    const timespec wait{static_cast<time_t>(limit.count() / 1000000000), static_cast<long>(limit.count() % 1000000000)};
    if (ppoll(fds.data(), fds.size(), &wait, &waiting_mask) < 0 && errno != EINTR)
      throw std::runtime_error(std::string("DelayedRelay: poll: ") + std::strerror(errno));

    size_t k = 0;
    for (const Listener& l : listeners_)
      if (fds[k++].revents & POLLIN) accept_from(l);
    if (fds[k++].revents & POLLIN) {
      const int echo = accept4(echo_listener_->fd(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (echo >= 0) {
        send_at_once(echo);
        auto link = std::make_unique<Link>(echo, -1);
        link->directions.emplace_back(echo, echo, std::chrono::microseconds(0));
        links_.push_back(std::move(link));
      }
    }
    const auto after = Clock::now();
    for (size_t i = 0; i < links_.size() && k < fds.size(); ++i) {
      Link& link = *links_[i];
      for (Direction& d : link.directions) {
        const short read_events = fds[k].revents;
        k += 2;
        if (read_events & (POLLIN | POLLHUP | POLLERR)) link.failed |= !d.take(after);
        link.failed |= !d.deliver(Clock::now());
      }
    }
    std::erase_if(links_, [](const std::unique_ptr<Link>& l) { return l->done(); });
  }
}
