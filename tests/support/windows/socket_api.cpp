#include "tests/support/socket_api.h"

void close_socket(int fd) { closesocket(static_cast<SOCKET>(fd)); }

void make_non_blocking(int fd) {
  u_long on = 1;
  ioctlsocket(static_cast<SOCKET>(fd), FIONBIO, &on);
}
