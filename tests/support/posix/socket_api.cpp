#include <fcntl.h>
#include <unistd.h>

#include "tests/support/socket_api.h"

void close_socket(int fd) { ::close(fd); }

void make_non_blocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }
