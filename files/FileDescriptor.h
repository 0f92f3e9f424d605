#pragma once
// An open file of the operating system, opened read-only for one pass over a data file from its start.
// Owns the descriptor (a HANDLE on Windows) and closes it at destruction; copy deleted. The system's calls
// are in posix/FileDescriptor.cpp (open, fstat, read) and windows/FileDescriptor.cpp (CreateFileW from the
// UTF-8 name, GetFileType, ReadFile).
#include <cstddef>
#include <cstdint>
#include <string>

class FileDescriptor {
 public:
  // Throws std::runtime_error with the system's text when the path cannot be opened or is a folder, and
  // at once when it is a pipe, a device or a socket: it is opened without waiting for a writer.
  explicit FileDescriptor(const std::string& path);
  ~FileDescriptor();
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  // Whether `path` names a pipe, a device or a socket (a FIFO; on Windows also NUL.xlsx, CON, \\.\pipe\...),
  // which no reader should open; false when it names nothing, a folder or a regular file.
  static bool names_special_file(const std::string& path);

  size_t size() const { return size_; }
  // Reads up to `n` bytes at the file's position into `into`: how many, 0 at the end. Throws
  // std::runtime_error with the system's text and the path when reading fails.
  size_t read(char* into, size_t n);

 private:
  std::string path_;
  std::intptr_t handle_;  // the descriptor, or the HANDLE's value
  size_t size_ = 0;
};
