#pragma once
// Shapes a connection's TCP socket for executes kept in flight: the executes leave in segments of up to
// kHeldStatements (TCP_CORK, pushed out every kHeldStatements and whenever the client is about to wait)
// instead of one segment each (where the system has no cork, Windows, each leaves as it is sent), and the receive
// buffer is grown so that the answers of many rows fit in it. A socket that is not TCP (a Unix socket) is left as it
// is. Borrows the socket; uncorks it on every path.
#include <cstddef>

#include "db/access/socket_calls.h"

class CorkedSocket {
 public:
  // Corks `fd`.
  explicit CorkedSocket(NativeSocket fd);
  ~CorkedSocket();
  CorkedSocket(const CorkedSocket&) = delete;
  CorkedSocket& operator=(const CorkedSocket&) = delete;

  // Executes held back at most: few enough that each reaches the server about when it is sent, as it would
  // uncorked (the server's locks are taken in the order the rows are asked for), many enough that neither
  // side pays a segment per row.
  static constexpr unsigned kHeldStatements = 16;

  // Counts one statement sent; every kHeldStatements pushes them out.
  void statement_sent();
  // Pushes out what was sent since the last push; the socket stays corked.
  void send_held();
  // Stops or starts holding sends back: uncorked, every statement leaves as it is sent.
  void hold_sends(bool hold);

  // Asks for a receive buffer of `wanted` bytes on `fd` (the system may grant less) and returns the bytes of
  // answers it surely holds without the server waiting to write them.
  static size_t grow_answer_room(NativeSocket fd, size_t wanted);

 private:
  NativeSocket fd_;
  bool tcp_;
  unsigned held_ = 0;
};
