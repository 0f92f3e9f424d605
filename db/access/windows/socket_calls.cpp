/*
 * Maps the platform-neutral socket calls onto Winsock. Polls go through WSAPoll with only POLLIN
 * and POLLOUT requested, queued bytes are read with FIONREAD, peeking uses MSG_PEEK, and the
 * receive buffer size is read and set through SO_RCVBUF. Holding sends and readable marks have no
 * Winsock form here, so those calls report false or do nothing. Errors from Winsock come back as
 * -1, 0, nullopt or false, depending on the call, and socket_error_text turns the last one into
 * text.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <string>
#include <vector>

#include "db/access/socket_calls.h"

namespace {

// Each Winsock call receives the NativeSocket cast to the platform's SOCKET.
SOCKET socket_of(NativeSocket socket) { return static_cast<SOCKET>(socket); }

}  // namespace

// WSAPoll refuses POLLPRI among the events (WSAEINVAL): Winsock reports urgent data nowhere, so it is not
// asked for.
int poll_socket(NativeSocket socket, short events, short& revents, int timeout_ms) {
  WSAPOLLFD entry{socket_of(socket), static_cast<short>(events & (POLLIN | POLLOUT)), 0};
  const int ready = WSAPoll(&entry, 1, timeout_ms);
  revents = entry.revents;
  return ready == SOCKET_ERROR ? -1 : ready;
}

int poll_sockets(SocketPollEntry* entries, size_t count, int timeout_ms) {
  std::vector<WSAPOLLFD> polled(count);
  for (size_t i = 0; i < count; ++i)
    polled[i] = WSAPOLLFD{socket_of(entries[i].socket), static_cast<short>(entries[i].events & (POLLIN | POLLOUT)), 0};
  // WSAPoll with no socket is refused (WSAEINVAL): the wait is then a plain sleep.
  if (count == 0) {
    // A negative timeout is clamped to 0, so an empty set returns at once instead of sleeping
    // without end.
    Sleep(static_cast<DWORD>(std::max(timeout_ms, 0)));
    return 0;
  }
  const int ready = WSAPoll(polled.data(), static_cast<ULONG>(polled.size()), timeout_ms);
  // When WSAPoll times out or fails, every entry's revents is set to 0, so the caller never reads
  // events from an earlier call.
  for (size_t i = 0; i < count; ++i) entries[i].revents = ready > 0 ? polled[i].revents : 0;
  return ready == SOCKET_ERROR ? -1 : ready;
}

std::string socket_error_text() { return "Winsock error " + std::to_string(WSAGetLastError()); }

bool is_tcp_socket(NativeSocket socket) {
  sockaddr_storage address{};
  int length = sizeof address;
  if (getsockname(socket_of(socket), reinterpret_cast<sockaddr*>(&address), &length) != 0) return false;
  // A socket counts as TCP when its local address is IPv4 or IPv6. A socket whose name cannot be
  // read counts as not TCP.
  return address.ss_family == AF_INET || address.ss_family == AF_INET6;
}

bool hold_socket_sends(NativeSocket, bool) { return false; }

void push_held_sends(NativeSocket) {}

int receive_buffer_bytes(NativeSocket socket) {
  int bytes = 0;
  int length = sizeof bytes;
  // A failed getsockopt reads as a size of 0.
  return getsockopt(socket_of(socket), SOL_SOCKET, SO_RCVBUF, reinterpret_cast<char*>(&bytes), &length) == 0 ? bytes
                                                                                                             : 0;
}

void request_receive_buffer(NativeSocket socket, int bytes) {
  // The result is not checked; receive_buffer_bytes reads back what the system actually granted.
  setsockopt(socket_of(socket), SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&bytes), sizeof bytes);
}

bool set_readable_mark(NativeSocket, int) { return false; }

// Winsock has no MSG_DONTWAIT: the socket is peeked only when it holds bytes, and its end is told by a poll
// that reports it readable while nothing is queued.
std::optional<size_t> socket_queued_bytes(NativeSocket socket) {
  u_long queued = 0;
  if (ioctlsocket(socket_of(socket), FIONREAD, &queued) != 0) return std::nullopt;
  if (queued > 0) return static_cast<size_t>(queued);
  WSAPOLLFD entry{socket_of(socket), POLLIN, 0};
  const int ready = WSAPoll(&entry, 1, 0);
  if (ready == SOCKET_ERROR) return std::nullopt;
  if (ready == 0) return 0;
  // The poll and the first FIONREAD do not happen together, so bytes that arrived in between are
  // counted here. A socket that is readable with nothing queued is its end and gives nullopt, the
  // same as a failure.
  if (ioctlsocket(socket_of(socket), FIONREAD, &queued) != 0) return std::nullopt;
  if (queued > 0) return static_cast<size_t>(queued);
  return std::nullopt;
}

size_t peek_socket(NativeSocket socket, void* out, size_t size) {
  u_long queued = 0;
  // Only what is queued is peeked, so recv does not wait even on a blocking socket. For example,
  // size 4096 with 100 bytes queued peeks 100.
  if (ioctlsocket(socket_of(socket), FIONREAD, &queued) != 0 || queued == 0) return 0;
  const int peeked =
      recv(socket_of(socket), static_cast<char*>(out), static_cast<int>(std::min<size_t>(size, queued)), MSG_PEEK);
  return peeked > 0 ? static_cast<size_t>(peeked) : 0;
}

void make_socket_non_blocking(NativeSocket socket) {
  u_long on = 1;
  ioctlsocket(socket_of(socket), FIONBIO, &on);
}
