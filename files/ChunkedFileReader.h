#pragma once
// Reads a data file from start to end in chunks through one fixed buffer, so a pass over a large file
// costs no more memory than the buffer. Owns the open file and the buffer; copy deleted.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "files/FileDescriptor.h"

class ChunkedFileReader {
 public:
  static constexpr size_t kChunkSize = 1 << 20;

  // Throws std::runtime_error with the system's text when the file cannot be opened.
  explicit ChunkedFileReader(const std::string& path);

  // The next bytes of the file, a full chunk unless the file ends first; empty at the end. The view
  // lives until the next call. Throws std::runtime_error when reading fails.
  std::string_view next();

 private:
  FileDescriptor file_;
  std::unique_ptr<char[]> buffer_;
};
