#pragma once
// The one place where an operating system error on a data file becomes an exception, with the path.
// Stateless. Lower-case name: one free function, no class to name the file after.
#include <cstring>
#include <stdexcept>
#include <string>

// Throws std::runtime_error with the system's text for error and the path, as "{text}: {path}".
[[noreturn]] inline void throw_file_error(const std::string& path, int error) {
  throw std::runtime_error(std::string(std::strerror(error)) + ": " + path);
}
