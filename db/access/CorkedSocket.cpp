#include "db/access/CorkedSocket.h"

namespace {

// What a socket that is not TCP, or could not be measured, is taken to hold: the receive window of a new TCP
// socket with Linux's defaults (tcp_rmem 131072, half of it for data).
constexpr size_t kDefaultAnswerRoom = 64 * 1024;

}  // namespace

CorkedSocket::CorkedSocket(NativeSocket fd) : fd_(fd), tcp_(is_tcp_socket(fd)) { hold_sends(true); }

CorkedSocket::~CorkedSocket() { hold_sends(false); }

void CorkedSocket::statement_sent() {
  if (++held_ == kHeldStatements) send_held();
}

void CorkedSocket::send_held() {
  if (tcp_) push_held_sends(fd_);
  held_ = 0;
}

void CorkedSocket::hold_sends(bool hold) {
  // Uncorking pushes out what the cork holds.
  if (tcp_) hold_socket_sends(fd_, hold);
  held_ = 0;
}

// Linux reports twice what was asked for (the rest is its own bookkeeping of the buffered segments) and grants
// at most net.core.rmem_max; a buffer it already grew by itself is left as it is, since setting the size stops
// that growth. Windows reports what it grants: the half taken of it is then a margin.
size_t CorkedSocket::grow_answer_room(NativeSocket fd, size_t wanted) {
  if (!is_tcp_socket(fd)) return kDefaultAnswerRoom;
  if (static_cast<size_t>(receive_buffer_bytes(fd)) / 2 < wanted) request_receive_buffer(fd, static_cast<int>(wanted));
  const int granted = receive_buffer_bytes(fd);
  return granted > 0 ? static_cast<size_t>(granted) / 2 : kDefaultAnswerRoom;
}
