#pragma once
// What the tests do to the system that differs between Linux and Windows: a folder's time, a named pipe where
// a data file is expected, a file no one may write, and the ODBC installer library held loaded for LeakSanitizer
// (posix/system_files.cpp, windows/system_files.cpp). Lower-case name: free functions and one small owner.
#include <filesystem>
#include <string>

// Sets the modification time of a file or a folder (std::filesystem on Linux; on Windows SetFileTime, since
// MinGW's std::filesystem cannot open a folder to set it).
void set_modification_time(const std::filesystem::path& path, std::filesystem::file_time_type time);

// A path in `folder` that names a device and ends in `extension` (".csv"): a link to /dev/null on Linux,
// NUL with the extension on Windows (which names the device in any folder).
std::string device_named_with(const std::filesystem::path& folder, const std::string& extension);

// Makes a named pipe (FIFO) at `path`. Throws std::runtime_error when the system makes none (Windows has no
// FIFO in its file system: the tests that need one are left out there, tests/windows/left-out.txt).
void make_fifo(const std::string& path);

// The SQLite ODBC driver loads libodbcinst for its settings and unloads it with itself at disconnect; the
// settings cache libodbcinst keeps then shows as a leak of an unknown module, which no suppression can name.
// Held for the process's life, it stays mapped and falls under the suppression of libodbc. Windows' own
// odbc32 needs nothing. Returns whether it is held.
bool keep_odbc_installer_loaded();

// Marks a file that even root cannot write (Linux's FS_IMMUTABLE_FL, Windows' read-only attribute), so that
// SQLite opens it only for reading; takes the mark off at destruction. Throws std::runtime_error when the
// file system keeps no such mark.
class ImmutableFile {
 public:
  explicit ImmutableFile(const std::filesystem::path& path);
  ~ImmutableFile();
  ImmutableFile(const ImmutableFile&) = delete;
  ImmutableFile& operator=(const ImmutableFile&) = delete;

 private:
  std::filesystem::path path_;
};
