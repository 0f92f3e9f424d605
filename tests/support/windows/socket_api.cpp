/*
 * Winsock versions of the calls in socket_api.h. The int descriptors the tests pass around are
 * cast to and from SOCKET.
 */
#include "tests/support/socket_api.h"

#include <algorithm>

void close_socket(int fd) { closesocket(static_cast<SOCKET>(fd)); }

void make_non_blocking(int fd) {
  u_long on = 1;
  ioctlsocket(static_cast<SOCKET>(fd), FIONBIO, &on);
}

pollfd poll_entry(int fd, short events) { return {static_cast<SOCKET>(fd), events, 0}; }

int poll_sockets(pollfd* entries, size_t count, int timeout_ms) {
  return WSAPoll(entries, static_cast<ULONG>(count), timeout_ms);
}

long receive_bytes(int fd, char* into, size_t n) {
  // Winsock's recv and send take an int length, so n is capped at 2^30 bytes and a larger request
  // returns a shorter count.
  return ::recv(static_cast<SOCKET>(fd), into, static_cast<int>(std::min<size_t>(n, 1 << 30)), 0);
}

long send_bytes(int fd, const char* bytes, size_t n) {
  return ::send(static_cast<SOCKET>(fd), bytes, static_cast<int>(std::min<size_t>(n, 1 << 30)), 0);
}

// WSAEWOULDBLOCK is the only case reported as retryable.
bool socket_call_would_block() { return WSAGetLastError() == WSAEWOULDBLOCK; }
