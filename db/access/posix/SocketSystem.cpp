/*
 * On POSIX the socket system needs no setup or teardown.
 */
#include "db/access/SocketSystem.h"

SocketSystem::SocketSystem() = default;

SocketSystem::~SocketSystem() = default;
