#include "tests/support/FakeServer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "tests/support/Socket.h"
#include "tests/support/loopback_port.h"

namespace {

constexpr int kPollMillis = 50;

void make_non_blocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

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

FakeServer::FakeServer(Script script) : script_(std::move(script)) {
  const ListeningSocket listening = listen_on_loopback("FakeServer");
  listener_ = listening.fd;
  port_ = listening.port;
  make_non_blocking(listener_);
  thread_ = std::thread([this] { serve(); });
}

FakeServer::~FakeServer() {
  stop_ = true;
  thread_.join();
  ::close(listener_);
}

void FakeServer::serve() {
  while (!stop_) {
    pollfd listening{listener_, POLLIN, 0};
    if (poll(&listening, 1, kPollMillis) <= 0) continue;
    const Socket connection(accept(listener_, nullptr, nullptr));
    if (connection.fd() < 0) continue;
    make_non_blocking(connection.fd());
    ++accepted_;
    Session session(connection.fd(), stop_, sent_);
    try {
      script_(session);
    } catch (const Session::Ended&) {
      if (!stop_) ++left_by_client_;
    }
  }
}
