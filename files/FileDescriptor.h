#pragma once
// An open file of the operating system, opened read-only for one pass over a data file.
// Owns the descriptor and closes it at destruction; copy deleted.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "files/file_error.h"

class FileDescriptor {
 public:
  // Throws std::runtime_error with the system's text when the path cannot be opened or is a folder, and
  // at once when it is a pipe, a device or a socket: it is opened without waiting for a writer.
  explicit FileDescriptor(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)) {
    if (fd_ < 0) throw_file_error(path, errno);
    if (::fstat(fd_, &info_) != 0) {
      const int error = errno;
      ::close(fd_);
      throw_file_error(path, error);
    }
    if (S_ISDIR(info_.st_mode)) {
      ::close(fd_);
      throw_file_error(path, EISDIR);
    }
    if (!S_ISREG(info_.st_mode)) {
      ::close(fd_);
      throw std::runtime_error(not_a_regular_file_text(path));
    }
  }
  ~FileDescriptor() { ::close(fd_); }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int get() const { return fd_; }
  size_t size() const { return static_cast<size_t>(info_.st_size); }

 private:
  int fd_;
  struct stat info_ {};
};
