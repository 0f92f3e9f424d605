/*
 * Implements the Linux side of system_files.h. It sets file times with std::filesystem, names a
 * device through a symlink to /dev/null and makes a FIFO with mkfifo. It toggles the inode's
 * immutable flag through ioctl for ImmutableFile, and keeps libodbcinst mapped with dlopen.
 */
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "tests/support/system_files.h"

namespace {

bool set_immutable(const std::filesystem::path& path, bool on) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  int flags = 0;
  // Reads the inode flags, sets or clears FS_IMMUTABLE_FL, and writes them back. The comma
  // operator does the assignment before the second ioctl, and && stops at the first failure, so
  // SETFLAGS never runs with flags that were not read.
  const bool done =
      fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
      (flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL, ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
  // Closed whether or not the ioctls succeeded.
  if (fd >= 0) ::close(fd);
  return done;
}

}  // namespace

void set_modification_time(const std::filesystem::path& path, std::filesystem::file_time_type time) {
  std::filesystem::last_write_time(path, time);
}

std::string device_named_with(const std::filesystem::path& folder, const std::string& extension) {
  const std::filesystem::path link = folder / ("dispositivo" + extension);
  std::filesystem::create_symlink("/dev/null", link);
  return link.string();
}

void make_fifo(const std::string& path) {
  if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo " + path + ": " + std::strerror(errno));
}

bool keep_odbc_installer_loaded() {
  // RTLD_NODELETE keeps the library mapped even after the driver's own dlclose. The returned
  // handle is only tested for null, never kept.
  return dlopen("libodbcinst.so.2", RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE) != nullptr;
}

ImmutableFile::ImmutableFile(const std::filesystem::path& path) : path_(path) {
  if (!set_immutable(path_, true)) throw std::runtime_error("ImmutableFile: the file system keeps no immutable mark");
}

// The result is ignored, since a destructor has no way to report it.
ImmutableFile::~ImmutableFile() { set_immutable(path_, false); }
