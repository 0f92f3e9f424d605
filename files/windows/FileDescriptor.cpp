#include "files/FileDescriptor.h"

#include <windows.h>

#include <algorithm>
#include <cerrno>

#include "common/file_names.h"
#include "files/file_error.h"

namespace {

HANDLE handle_of(std::intptr_t value) { return reinterpret_cast<HANDLE>(value); }

// The errno of a failed open or read, so that the text is the one the C library gives on every system.
int errno_of(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EACCES;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    default:
      return EIO;
  }
}

[[noreturn]] void close_and_throw(HANDLE file, const std::string& text) {
  CloseHandle(file);
  throw std::runtime_error(text);
}

}  // namespace

// FILE_FLAG_BACKUP_SEMANTICS opens a folder too, so that it is named as one; a pipe or a device (\\.\pipe\…,
// CON, COM1) opens without waiting and is refused by its type.
FileDescriptor::FileDescriptor(const std::string& path)
    : path_(path),
      handle_(reinterpret_cast<std::intptr_t>(CreateFileW(
          path_from_utf8(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
          OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_BACKUP_SEMANTICS, nullptr))) {
  const HANDLE file = handle_of(handle_);
  if (file == INVALID_HANDLE_VALUE) throw_file_error(path, errno_of(GetLastError()));
  if (GetFileType(file) != FILE_TYPE_DISK) close_and_throw(file, not_a_regular_file_text(path));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file, &info)) {
    const int error = errno_of(GetLastError());
    CloseHandle(file);
    throw_file_error(path, error);
  }
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    CloseHandle(file);
    throw_file_error(path, EISDIR);
  }
  size_ = (static_cast<size_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
}

// Opened for no access at all, only to ask its type.
bool FileDescriptor::names_special_file(const std::string& path) {
  const HANDLE file =
      CreateFileW(path_from_utf8(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const DWORD type = GetFileType(file);
  CloseHandle(file);
  return type != FILE_TYPE_DISK;
}

FileDescriptor::~FileDescriptor() { CloseHandle(handle_of(handle_)); }

size_t FileDescriptor::read(char* into, size_t n) {
  DWORD got = 0;
  const DWORD wanted = static_cast<DWORD>(std::min<size_t>(n, DWORD{1} << 30));
  if (!ReadFile(handle_of(handle_), into, wanted, &got, nullptr)) throw_file_error(path_, errno_of(GetLastError()));
  return got;
}
