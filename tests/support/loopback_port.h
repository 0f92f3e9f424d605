#pragma once
// A loopback port that nothing listens on: for a throwaway server to take, or for a connection that must be
// refused. Stateless. Lower-case name: one free function, no class to name the file after.
#include <string>

// Binds a socket to 127.0.0.1 port 0 for a moment, reads the port the system gave and releases it.
std::string unused_loopback_port();
