#include "tests/support/FakeServer.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "tests/support/Socket.h"
#include "tests/support/loopback_port.h"

namespace {

constexpr int kPollMillis = 50;

bool would_block() { return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR; }

}  // namespace

void FakeServer::Session::wait_for(short events) {
  for (;;) {
    if (stop_) throw Ended{};
    pollfd fd{fd_, events, 0};
    if (poll(&fd, 1, kPollMillis) > 0) return;
  }
}

std::string FakeServer::Session::read(size_t count) {
  std::string out(count, '\0');
  for (size_t got = 0; got < count;) {
    wait_for(POLLIN);
    const ssize_t n = ::recv(fd_, out.data() + got, count - got, 0);
    if (n == 0 || (n < 0 && !would_block())) throw Ended{};
    if (n > 0) got += static_cast<size_t>(n);
  }
  return out;
}

void FakeServer::Session::send(std::string_view bytes) {
  while (!bytes.empty()) {
    wait_for(POLLOUT);
    const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && !would_block()) throw Ended{};
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
      sent_ += static_cast<uint64_t>(n);
    }
  }
}

FakeServer::FakeServer(Script script)
    : script_(std::move(script)),
      listening_("FakeServer", [this](int listener, const std::atomic<bool>& stop) { serve(listener, stop); }) {}

void FakeServer::serve(int listener, const std::atomic<bool>& stop) {
  while (!stop) {
    pollfd listening{listener, POLLIN, 0};
    if (poll(&listening, 1, kPollMillis) <= 0) continue;
    const Socket connection(accept(listener, nullptr, nullptr));
    if (connection.fd() < 0) continue;
    make_non_blocking(connection.fd());
    ++accepted_;
    Session session(connection.fd(), stop, sent_);
    try {
      script_(session);
    } catch (const Session::Ended&) {
      if (!stop) ++left_by_client_;
    }
  }
}
