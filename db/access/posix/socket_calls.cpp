/*
 * Implements the socket calls on POSIX, each a thin wrapper over poll, setsockopt, getsockopt,
 * ioctl, recv or fcntl on the descriptor a NativeSocket converts to. An interrupted poll reports
 * nothing ready, like a time-out, so callers simply poll again.
 */
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "db/access/socket_calls.h"

namespace {

int fd_of(NativeSocket socket) { return static_cast<int>(socket); }

bool set_option(NativeSocket socket, int level, int name, int value) {
  return setsockopt(fd_of(socket), level, name, &value, sizeof value) == 0;
}

}  // namespace

int poll_socket(NativeSocket socket, short events, short& revents, int timeout_ms) {
  pollfd entry{fd_of(socket), events, 0};
  const int ready = poll(&entry, 1, timeout_ms);
  revents = entry.revents;
  // EINTR returns 0, the same as a time-out; any other failure returns -1.
  if (ready < 0 && errno == EINTR) return 0;
  return ready < 0 ? -1 : ready;
}

int poll_sockets(SocketPollEntry* entries, size_t count, int timeout_ms) {
  std::vector<pollfd> polled(count);
  for (size_t i = 0; i < count; ++i) polled[i] = pollfd{fd_of(entries[i].socket), entries[i].events, 0};
  const int ready = poll(polled.data(), polled.size(), timeout_ms);
  // When nothing is ready or the poll failed, every entry reads as having no events.
  for (size_t i = 0; i < count; ++i) entries[i].revents = ready > 0 ? polled[i].revents : 0;
  if (ready < 0 && errno == EINTR) return 0;
  return ready < 0 ? -1 : ready;
}

std::string socket_error_text() { return std::strerror(errno); }

bool is_tcp_socket(NativeSocket socket) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (getsockname(fd_of(socket), reinterpret_cast<sockaddr*>(&address), &length) != 0) return false;
  // Only IPv4 and IPv6 addresses count, so a Unix-domain socket gives false.
  return address.ss_family == AF_INET || address.ss_family == AF_INET6;
}

bool hold_socket_sends(NativeSocket socket, bool hold) {
  // TCP_CORK holds partial segments back until the cork is removed or a push forces them out.
  set_option(socket, IPPROTO_TCP, TCP_CORK, hold ? 1 : 0);
  return true;
}

// Setting TCP_NODELAY (which Connector/C keeps on) pushes out what the cork holds.
void push_held_sends(NativeSocket socket) { set_option(socket, IPPROTO_TCP, TCP_NODELAY, 1); }

int receive_buffer_bytes(NativeSocket socket) {
  int bytes = 0;
  socklen_t length = sizeof bytes;
  // 0 when getsockopt fails.
  return getsockopt(fd_of(socket), SOL_SOCKET, SO_RCVBUF, &bytes, &length) == 0 ? bytes : 0;
}

void request_receive_buffer(NativeSocket socket, int bytes) { set_option(socket, SOL_SOCKET, SO_RCVBUF, bytes); }

bool set_readable_mark(NativeSocket socket, int bytes) {
  // SO_RCVLOWAT makes poll and reads wait until that many bytes are queued.
  set_option(socket, SOL_SOCKET, SO_RCVLOWAT, bytes);
  return true;
}

std::optional<size_t> socket_queued_bytes(NativeSocket socket) {
  const int fd = fd_of(socket);
  int queued = 0;
  if (ioctl(fd, FIONREAD, &queued) != 0) return std::nullopt;
  // The FIONREAD count; nullopt when the ioctl itself fails.
  if (queued > 0) return static_cast<size_t>(queued);
  // Nothing queued: the connection lives on unless a peek finds its end.
  char byte = 0;
  const ssize_t peeked = recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  // Bytes arrived between the ioctl and the peek; 1 is a lower bound.
  if (peeked > 0) return 1;
  // Still open with nothing queued gives 0. A peek of 0 bytes (the peer closed) or any other error
  // gives nullopt.
  if (peeked < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return 0;
  return std::nullopt;
}

size_t peek_socket(NativeSocket socket, void* out, size_t size) {
  const ssize_t peeked = recv(fd_of(socket), out, size, MSG_PEEK | MSG_DONTWAIT);
  // The bytes stay queued; nothing, a closed peer and an error all give 0.
  return peeked > 0 ? static_cast<size_t>(peeked) : 0;
}

void make_socket_non_blocking(NativeSocket socket) {
  const int fd = fd_of(socket);
  // The current flags are kept and only O_NONBLOCK is added.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}
