#pragma once
// The system's socket calls for the tests' own listeners, proxies and connections: the BSD names from the
// POSIX headers or from Winsock, and the calls that differ (posix/socket_api.cpp, windows/socket_api.cpp).
// Stateless. Lower-case name: free functions, no class to name the file after.
#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#endif

#include <cstddef>

// Closes a socket (close, or closesocket).
void close_socket(int fd);

// Sets a socket non-blocking (O_NONBLOCK, or FIONBIO).
void make_non_blocking(int fd);

// A poll() entry for a socket (Winsock's holds a SOCKET).
pollfd poll_entry(int fd, short events);
// poll(), or WSAPoll: the number of ready entries, 0 when the time passed, -1 on failure.
int poll_sockets(pollfd* entries, size_t count, int timeout_ms);

// recv() and send() of up to n bytes: how many, 0 when the peer closed (recv), -1 on failure. send() raises
// no SIGPIPE when the peer has gone (MSG_NOSIGNAL; Winsock raises none).
long receive_bytes(int fd, char* into, size_t n);
long send_bytes(int fd, const char* bytes, size_t n);
// Whether the last of those failed only for want of data or room, or by a signal (EAGAIN, EINTR;
// WSAEWOULDBLOCK).
bool socket_call_would_block();
