#pragma once
// A loopback port that refuses every connection for as long as this object lives: its socket is bound to the
// port and never listens, so the system answers each connect with a reset and no other socket can take the
// port in the meantime. For the tests of an address where no server answers. Owns the socket.
#include <stdexcept>
#include <string>

#include "tests/support/Socket.h"
#include "tests/support/socket_api.h"

class RefusingPort {
 public:
  RefusingPort() : socket_(static_cast<int>(::socket(AF_INET, SOCK_STREAM, 0))) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (socket_.fd() < 0 || ::bind(socket_.fd(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::getsockname(socket_.fd(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
      throw std::runtime_error("RefusingPort: no loopback port to bind");
    port_ = std::to_string(ntohs(address.sin_port));
  }

  const std::string& port() const { return port_; }

 private:
  Socket socket_;
  std::string port_;
};
