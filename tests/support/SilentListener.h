#pragma once
// A loopback TCP port whose connections are taken (the system completes them from the listen queue) and
// never answered: a server that hangs at the greeting, for the tests of a cancelled connect.
// Owns its listening socket and closes it at destruction.
#include <string>

#include "tests/support/Socket.h"
#include "tests/support/loopback_port.h"

class SilentListener {
 public:
  SilentListener() : SilentListener(listen_on_loopback("SilentListener")) {}

  const std::string& port() const { return port_; }

 private:
  explicit SilentListener(const ListeningSocket& listening) : socket_(listening.fd), port_(listening.port) {}

  Socket socket_;
  std::string port_;
};
