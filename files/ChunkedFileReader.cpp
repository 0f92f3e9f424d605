/*
 * Fills the one buffer by repeated reads until a chunk is full or a read returns nothing, so short
 * reads still give full chunks.
 */
#include "files/ChunkedFileReader.h"

ChunkedFileReader::ChunkedFileReader(const std::string& path)
    : file_(path), buffer_(std::make_unique_for_overwrite<char[]>(kChunkSize)) {}

std::string_view ChunkedFileReader::next() {
  size_t filled = 0;
  while (filled < kChunkSize) {
    const size_t n = file_.read(buffer_.get() + filled, kChunkSize - filled);
    if (n == 0) break;
    filled += n;
  }
  return {buffer_.get(), filled};
}
