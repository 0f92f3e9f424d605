/*
 * Implements the Windows side of system_files.h. It sets file times with CreateFileW and
 * SetFileTime, names the NUL device, and uses the read-only attribute for ImmutableFile. make_fifo
 * always throws, and keep_odbc_installer_loaded returns true without loading anything.
 */
#include <windows.h>

#include <chrono>
#include <stdexcept>

#include "tests/support/system_files.h"

void set_modification_time(const std::filesystem::path& path, std::filesystem::file_time_type time) {
  // FILETIME counts 100 ns ticks since 1601.
  const auto since_1970 =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::file_clock::to_sys(time).time_since_epoch());
  // Microseconds times 10 gives 100 ns ticks, and 116444736000000000 is the tick count from 1601
  // to 1970. So the Unix epoch itself maps to exactly that constant.
  const auto ticks = static_cast<unsigned long long>(since_1970.count() * 10 + 116444736000000000LL);
  // FILETIME takes the low 32 bits first, then the high.
  const FILETIME written{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  // FILE_FLAG_BACKUP_SEMANTICS lets CreateFileW open a folder, and FILE_WRITE_ATTRIBUTES is the
  // access SetFileTime needs.
  const HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  // The null pointers leave the creation and access times unchanged; only the write time is set.
  const bool done = file != INVALID_HANDLE_VALUE && SetFileTime(file, nullptr, nullptr, &written);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  if (!done) throw std::runtime_error("set_modification_time: " + path.string());
}

std::string device_named_with(const std::filesystem::path& folder, const std::string& extension) {
  const std::u8string name = (folder / ("NUL" + extension)).u8string();
  return std::string(name.begin(), name.end());
}

void make_fifo(const std::string& path) { throw std::runtime_error("Windows makes no FIFO: " + path); }

bool keep_odbc_installer_loaded() { return true; }

ImmutableFile::ImmutableFile(const std::filesystem::path& path) : path_(path) {
  // FILE_ATTRIBUTE_READONLY replaces the file's other attributes rather than adding to them.
  if (!SetFileAttributesW(path_.c_str(), FILE_ATTRIBUTE_READONLY))
    throw std::runtime_error("ImmutableFile: the file keeps no read-only mark");
}

// FILE_ATTRIBUTE_NORMAL clears every attribute, not only read-only. A failure here is ignored.
ImmutableFile::~ImmutableFile() { SetFileAttributesW(path_.c_str(), FILE_ATTRIBUTE_NORMAL); }
