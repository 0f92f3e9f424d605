#pragma once
// A loopback TCP port whose connections are taken (the system completes them from the listen queue) and
// never answered: a server that hangs at the greeting, for the tests of a cancelled connect.
// Owns its listening socket and closes it at destruction.
#include <unistd.h>

#include <string>

#include "tests/support/loopback_port.h"

class SilentListener {
 public:
  SilentListener() {
    const ListeningSocket listening = listen_on_loopback("SilentListener");
    fd_ = listening.fd;
    port_ = listening.port;
  }
  ~SilentListener() { ::close(fd_); }
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;

  const std::string& port() const { return port_; }

 private:
  int fd_;
  std::string port_;
};
