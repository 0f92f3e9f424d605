#pragma once
// Owns one socket descriptor of a test's listener, proxy or connection and closes it at the end of its
// life or at reset(). Made by whoever opened the descriptor; not copyable.
#include "tests/support/socket_api.h"

class Socket {
 public:
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket() { reset(); }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int fd() const { return fd_; }
  void reset() {
    if (fd_ >= 0) close_socket(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};
