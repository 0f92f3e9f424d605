#include "files/ChunkedFileReader.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "files/file_error.h"

ChunkedFileReader::ChunkedFileReader(const std::string& path)
    : path_(path), file_(path), buffer_(std::make_unique_for_overwrite<char[]>(kChunkSize)) {
  ::posix_fadvise(file_.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
}

std::string_view ChunkedFileReader::next() {
  size_t filled = 0;
  while (filled < kChunkSize) {
    const ssize_t n = ::read(file_.get(), buffer_.get() + filled, kChunkSize - filled);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw_file_error(path_, errno);
    if (n == 0) break;
    filled += static_cast<size_t>(n);
  }
  return {buffer_.get(), filled};
}
