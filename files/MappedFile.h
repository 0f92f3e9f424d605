#pragma once
// A whole data file mapped read-only into memory, for one pass over every byte.
// Owns the mapping (the descriptor is closed once mapped); copy deleted. An empty file maps nothing.
#include <cstddef>
#include <string>
#include <string_view>

class MappedFile {
 public:
  // Throws std::runtime_error with the system's text when the file cannot be opened or mapped.
  explicit MappedFile(const std::string& path);
  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  std::string_view bytes() const { return {data_, size_}; }
  // Gives back the memory of the pages that lie wholly below offset end, which the caller has done
  // with; the bytes stay readable (the kernel reads them again from the file if asked).
  void release_before(size_t end);

 private:
  char* data_ = nullptr;
  size_t size_ = 0;
  size_t released_ = 0;
};
