/*
 * Opens a data file read-only on POSIX, refusing folders and anything that is not a regular file,
 * records its size, and reads from it.
 */
#include "files/FileDescriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "files/file_error.h"

FileDescriptor::FileDescriptor(const std::string& path)
    : path_(path), handle_(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)) {
  const int fd = static_cast<int>(handle_);
  if (fd < 0) throw_file_error(path, errno);
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    // errno is saved before close() can change it.
    const int error = errno;
    ::close(fd);
    throw_file_error(path, error);
  }
  if (S_ISDIR(info.st_mode)) {
    ::close(fd);
    throw_file_error(path, EISDIR);
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    throw std::runtime_error(not_a_regular_file_text(path));
  }
  size_ = static_cast<size_t>(info.st_size);
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
}

bool FileDescriptor::names_special_file(const std::string& path) {
  struct stat info {};
  // False for a path that cannot be stat'ed, so a missing file is left for the constructor to
  // report.
  return ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode);
}

FileDescriptor::~FileDescriptor() { ::close(static_cast<int>(handle_)); }

size_t FileDescriptor::read(char* into, size_t n) {
  for (;;) {
    const ssize_t got = ::read(static_cast<int>(handle_), into, n);
    // 0 means end of file; a read interrupted by a signal is retried.
    if (got >= 0) return static_cast<size_t>(got);
    if (errno != EINTR) throw_file_error(path_, errno);
  }
}
