// GoogleTest's main for the Windows build: Winsock started for the tests' own listeners and sockets before
// any test runs, as the program's main does.
#include <gtest/gtest.h>

#include "db/access/SocketSystem.h"

int main(int argc, char** argv) {
  const SocketSystem sockets;
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
