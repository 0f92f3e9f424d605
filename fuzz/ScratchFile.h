#pragma once
// A scratch file per process for the fuzz targets whose readers take a path. Owns the file: written on
// construction, removed on destruction.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

#include "fuzz/check.h"

namespace fuzz {

// A file named for this process under /dev/shm (memory, so each run costs no disk), written on construction
// and removed on destruction.
class ScratchFile {
 public:
  ScratchFile(std::string_view name, std::string_view bytes)
      : path_(folder() + "/mmb-fuzz-" + std::to_string(::getpid()) + "-" + std::string(name)) {
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    check(static_cast<bool>(out), "the scratch file can be written");
  }
  ~ScratchFile() { std::remove(path_.c_str()); }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  const std::string& path() const { return path_; }

 private:
  static std::string folder() {
    std::error_code ignored;
    return std::filesystem::is_directory("/dev/shm", ignored) ? "/dev/shm"
                                                              : std::filesystem::temp_directory_path().string();
  }
  std::string path_;
};

}  // namespace fuzz
