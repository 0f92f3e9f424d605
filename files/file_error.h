#pragma once
// The one place where an operating system error on a data file becomes an exception, with the path.
// Stateless. Lower-case name: free functions, no class to name the file after.
#include <cstring>
#include <stdexcept>
#include <string>

// The failure text for a path that names no regular file but a pipe, a device or a socket, whose open()
// could wait for a writer forever.
inline std::string not_a_regular_file_text(const std::string& path) {
  return path + " não é um arquivo comum (é um pipe, um dispositivo ou um soquete); escolha um arquivo de dados";
}

// Throws std::runtime_error with the system's text for error and the path, as "{text}: {path}".
[[noreturn]] inline void throw_file_error(const std::string& path, int error) {
  throw std::runtime_error(std::string(std::strerror(error)) + ": " + path);
}
