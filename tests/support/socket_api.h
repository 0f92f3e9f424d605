#pragma once
// The system's socket calls for the tests' own listeners and connections: the BSD names from the POSIX
// headers or from Winsock, and the two calls whose names differ (posix/socket_api.cpp, windows/socket_api.cpp).
// Stateless. Lower-case name: free functions, no class to name the file after.
#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netinet/in.h>
#include <sys/socket.h>
#endif

// Closes a socket (close, or closesocket).
void close_socket(int fd);

// Sets a socket non-blocking (O_NONBLOCK, or FIONBIO).
void make_non_blocking(int fd);
