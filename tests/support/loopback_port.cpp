#include "tests/support/loopback_port.h"

#include <stdexcept>

#include "tests/support/socket_api.h"

ListeningSocket listen_on_loopback(const std::string& who) {
  const int fd = static_cast<int>(socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  // The zero-initialised address leaves the port at 0, so bind lets the system choose one.
  // getsockname then overwrites the address with the chosen port. Any failing step stops the
  // chain.
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(fd, 16) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    // A socket is closed only when socket() gave one, so a failed bind or listen leaves no open
    // descriptor behind.
    if (fd >= 0) close_socket(fd);
    throw std::runtime_error(who + ": no loopback port to listen on");
  }
  return {fd, std::to_string(ntohs(address.sin_port))};
}

std::string unused_loopback_port() {
  const ListeningSocket taken = listen_on_loopback("unused_loopback_port");
  // Closing frees the port, and nothing reserves it afterwards.
  close_socket(taken.fd);
  return taken.port;
}
