#include <windows.h>

#include <stdexcept>

#include "tests/support/system_files.h"

void make_fifo(const std::string& path) { throw std::runtime_error("Windows makes no FIFO: " + path); }

bool keep_odbc_installer_loaded() { return true; }

ImmutableFile::ImmutableFile(const std::filesystem::path& path) : path_(path) {
  if (!SetFileAttributesW(path_.c_str(), FILE_ATTRIBUTE_READONLY))
    throw std::runtime_error("ImmutableFile: the file keeps no read-only mark");
}

ImmutableFile::~ImmutableFile() { SetFileAttributesW(path_.c_str(), FILE_ATTRIBUTE_NORMAL); }
