/*
 * Accepts one connection at a time on the listener thread and runs the script on it through a
 * Session, whose reads and sends wait in 50 ms poll slices so a raised stop flag ends the script
 * by throwing Ended.
 */
#include "tests/support/FakeServer.h"

#include "tests/support/Socket.h"
#include "tests/support/loopback_port.h"
#include "tests/support/socket_api.h"

namespace {

constexpr int kPollMillis = 50;

}  // namespace

// Returns once the socket is ready for `events`; checks the stop flag before each slice and throws
// Ended once it is set.
void FakeServer::Session::wait_for(short events) {
  for (;;) {
    if (stop_) throw Ended{};
    pollfd fd = poll_entry(fd_, events);
    if (poll_sockets(&fd, 1, kPollMillis) > 0) return;
  }
}

std::string FakeServer::Session::read(size_t count) {
  std::string out(count, '\0');
  for (size_t got = 0; got < count;) {
    wait_for(POLLIN);
    const long n = receive_bytes(fd_, out.data() + got, count - got);
    // A zero-byte read means the client closed; a would-block result loops back to waiting.
    if (n == 0 || (n < 0 && !socket_call_would_block())) throw Ended{};
    if (n > 0) got += static_cast<size_t>(n);
  }
  return out;
}

void FakeServer::Session::send(std::string_view bytes) {
  while (!bytes.empty()) {
    wait_for(POLLOUT);
    const long n = send_bytes(fd_, bytes.data(), bytes.size());
    if (n < 0 && !socket_call_would_block()) throw Ended{};
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
      // sent_ is shared by every session, so it totals the bytes of all connections.
      sent_ += static_cast<uint64_t>(n);
    }
  }
}

FakeServer::FakeServer(Script script)
    : script_(std::move(script)),
      listening_("FakeServer", [this](int listener, const std::atomic<bool>& stop) { serve(listener, stop); }) {}

void FakeServer::serve(int listener, const std::atomic<bool>& stop) {
  while (!stop) {
    pollfd listening = poll_entry(listener, POLLIN);
    if (poll_sockets(&listening, 1, kPollMillis) <= 0) continue;
    const Socket connection(static_cast<int>(accept(listener, nullptr, nullptr)));
    if (connection.fd() < 0) continue;
    make_non_blocking(connection.fd());
    ++accepted_;
    Session session(connection.fd(), stop, sent_);
    try {
      script_(session);
    } catch (const Session::Ended&) {
      // An Ended caused by the stop flag is not counted as the client leaving.
      if (!stop) ++left_by_client_;
    }
  }
}
