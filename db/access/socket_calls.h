#pragma once
// What the waits on a client's socket and the pipeline's shaping of it ask of the system: poll() on one
// socket or several and the socket options, written once per system in posix/socket_calls.cpp and
// windows/socket_calls.cpp (WSAPoll, ioctlsocket). Windows has no TCP_CORK and no SO_RCVLOWAT: there
// hold_socket_sends and set_readable_mark say no, and the callers go on without them. Stateless. Lower-case
// name: free functions, no class to name the file after.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// The event flags of poll() (POLLIN, POLLOUT, POLLPRI, POLLERR, POLLHUP): <poll.h>, or Winsock's own.
#if defined(_WIN32)
#include <winsock2.h>
#else
#include <poll.h>
#endif

// A client's socket as its library hands it out (an int descriptor, or a Winsock SOCKET); negative when
// there is none (-1, or INVALID_SOCKET).
using NativeSocket = std::intptr_t;

// poll() on one socket for at most `timeout_ms`: 1 with `revents` set when it is ready, 0 when the time
// passed or a signal interrupted the wait, -1 when the call failed (socket_error_text() says why).
int poll_socket(NativeSocket socket, short events, short& revents, int timeout_ms);
// One socket of a wait on several: what is asked for, and what poll_sockets() found.
struct SocketPollEntry {
  NativeSocket socket;
  short events;
  short revents;
};
// poll() on `count` sockets for at most `timeout_ms`: how many are ready (their `revents` set), 0 when the
// time passed or a signal interrupted the wait, -1 when the call failed. POLLPRI is not asked for on Windows.
int poll_sockets(SocketPollEntry* entries, size_t count, int timeout_ms);
// The system's text for the last failed socket call.
std::string socket_error_text();

// Whether the socket is a TCP one (IPv4 or IPv6).
bool is_tcp_socket(NativeSocket socket);
// Holds sends back into full segments, or stops holding them (which pushes out what is held): TCP_CORK.
// Returns false where the system has no such hold (Windows), where every send leaves as it is made.
bool hold_socket_sends(NativeSocket socket, bool hold);
// Pushes out what a hold keeps back; the hold stays.
void push_held_sends(NativeSocket socket);
// The socket's receive buffer as the system reports it (SO_RCVBUF), 0 when it does not say.
int receive_buffer_bytes(NativeSocket socket);
// Asks for a receive buffer of `bytes`; the system may grant less.
void request_receive_buffer(NativeSocket socket, int bytes);
// Makes a wait for readability end only once `bytes` have arrived (SO_RCVLOWAT; 1 is the usual). Returns false
// where the system cannot (Windows): a wait there ends at the first byte.
bool set_readable_mark(NativeSocket socket, int bytes);

// The bytes that have arrived on the socket and are not read yet (FIONREAD); nothing when the connection has
// ended (closed by the peer, or failed).
std::optional<size_t> socket_queued_bytes(NativeSocket socket);
// Copies up to `size` of those bytes into `out` without reading them; 0 when none could be had at once.
size_t peek_socket(NativeSocket socket, void* out, size_t size);
// Makes the socket's reads and writes return at once instead of waiting (O_NONBLOCK, FIONBIO).
void make_socket_non_blocking(NativeSocket socket);
