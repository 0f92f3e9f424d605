#pragma once
// A fresh folder under the system's temporary folder for a test's scratch files. Owns the folder and removes
// it, with everything in it, at destruction.
#include <filesystem>
#include <string>

#include "common/file_names.h"

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / path_from_utf8(name); }
  // The path of a file in this folder, as UTF-8 text.
  std::string file(const std::string& name) const { return utf8_of(path_ / path_from_utf8(name)); }

 private:
  std::filesystem::path path_;
};
