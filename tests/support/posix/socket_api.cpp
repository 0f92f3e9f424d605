/*
 * POSIX versions of the calls declared in socket_api.h, each passing straight through to the
 * system call with its arguments unchanged.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "tests/support/socket_api.h"

void close_socket(int fd) { ::close(fd); }

void make_non_blocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

pollfd poll_entry(int fd, short events) { return {fd, events, 0}; }

int poll_sockets(pollfd* entries, size_t count, int timeout_ms) { return poll(entries, count, timeout_ms); }

long receive_bytes(int fd, char* into, size_t n) { return ::recv(fd, into, n, 0); }

// MSG_NOSIGNAL makes a send to a closed peer fail with EPIPE instead of raising SIGPIPE, which
// would end the test process.
long send_bytes(int fd, const char* bytes, size_t n) { return ::send(fd, bytes, n, MSG_NOSIGNAL); }

// EINTR is grouped with EAGAIN and EWOULDBLOCK because a call cut short by a signal can simply be
// repeated.
bool socket_call_would_block() { return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR; }
