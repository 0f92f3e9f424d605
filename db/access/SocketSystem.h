#pragma once
// The system's sockets for the life of a program: Winsock started (WSAStartup) and ended (WSACleanup) on
// Windows, nothing on POSIX (posix/SocketSystem.cpp, windows/SocketSystem.cpp). One, in main(), before any
// client connects and after the last one closed; libpq and Connector/C start Winsock for their own sockets
// too, and the count Winsock keeps makes the starts add up. Copy deleted.
class SocketSystem {
 public:
  // Throws std::runtime_error when Winsock does not start.
  SocketSystem();
  ~SocketSystem();
  SocketSystem(const SocketSystem&) = delete;
  SocketSystem& operator=(const SocketSystem&) = delete;
};
