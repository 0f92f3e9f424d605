#include "db/access/PipelinedSocket.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace {

// What a socket that is not TCP, or could not be measured, is taken to hold: the receive window of a new TCP
// socket with Linux's defaults (tcp_rmem 131072, half of it for data).
constexpr size_t kDefaultAnswerRoom = 64 * 1024;

bool is_tcp(int fd) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return false;
  return address.ss_family == AF_INET || address.ss_family == AF_INET6;
}

void set_option(int fd, int level, int name, int value) { setsockopt(fd, level, name, &value, sizeof value); }

int receive_buffer(int fd) {
  int bytes = 0;
  socklen_t length = sizeof bytes;
  return getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, &length) == 0 ? bytes : 0;
}

}  // namespace

PipelinedSocket::PipelinedSocket(int fd) : fd_(fd), tcp_(is_tcp(fd)) { hold_sends(true); }

PipelinedSocket::~PipelinedSocket() { hold_sends(false); }

void PipelinedSocket::statement_sent() {
  if (++held_ == kHeldStatements) send_held();
}

void PipelinedSocket::send_held() {
  // Setting TCP_NODELAY (which Connector/C keeps on) pushes out what the cork holds.
  if (tcp_) set_option(fd_, IPPROTO_TCP, TCP_NODELAY, 1);
  held_ = 0;
}

void PipelinedSocket::hold_sends(bool hold) {
  // Uncorking pushes out what the cork holds.
  if (tcp_) set_option(fd_, IPPROTO_TCP, TCP_CORK, hold ? 1 : 0);
  held_ = 0;
}

// Linux reports twice what was asked for (the rest is its own bookkeeping of the buffered segments) and grants
// at most net.core.rmem_max; a buffer it already grew by itself is left as it is, since setting the size stops
// that growth.
size_t PipelinedSocket::grow_answer_room(int fd, size_t wanted) {
  if (!is_tcp(fd)) return kDefaultAnswerRoom;
  if (static_cast<size_t>(receive_buffer(fd)) / 2 < wanted)
    set_option(fd, SOL_SOCKET, SO_RCVBUF, static_cast<int>(wanted));
  const int granted = receive_buffer(fd);
  return granted > 0 ? static_cast<size_t>(granted) / 2 : kDefaultAnswerRoom;
}
