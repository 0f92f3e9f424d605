#pragma once
// Loopback ports for the tests: one that nothing listens on (for a throwaway server to take, or for a
// connection that must be refused), and a socket listening at a port the system picks (for the tests' own
// listeners and proxies), and the non-blocking mode they serve in. Stateless. Lower-case name: free functions, no class
// to name the file after.
#include <string>

#include "tests/support/socket_api.h"  // make_non_blocking

// A socket listening on 127.0.0.1, owned by the caller, and its port.
struct ListeningSocket {
  int fd;
  std::string port;
};

// Listens on 127.0.0.1 at a port the system picks. Throws std::runtime_error, naming `who`, when the system
// gives none.
ListeningSocket listen_on_loopback(const std::string& who);

// Takes a port as listen_on_loopback does, reads it and releases it.
std::string unused_loopback_port();
