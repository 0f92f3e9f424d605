#include "db/access/SocketSystem.h"

#include <winsock2.h>

#include <stdexcept>
#include <string>

// Asks for Winsock 2.2, and a failed start throws with the error code. The destructor then runs
// only after a start that succeeded, which keeps each WSACleanup paired with a WSAStartup.
SocketSystem::SocketSystem() {
  WSADATA data{};
  if (const int error = WSAStartup(MAKEWORD(2, 2), &data); error != 0)
    throw std::runtime_error("não foi possível iniciar os soquetes do Windows (WSAStartup: " + std::to_string(error) +
                             ")");
}

SocketSystem::~SocketSystem() { WSACleanup(); }
