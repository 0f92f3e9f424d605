/*
 * Keeps a growable byte buffer in pages from page_memory.h. reserve_more finds room for new bytes
 * by doubling the capacity and rounding it up to whole pages, and grow_to maps or grows the pages.
 * append and commit advance size_, and release_front gives front pages back while the mapping
 * stays. append_moving combines these steps to move a long range out of another buffer.
 */
#include "common/MappedBuffer.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "common/page_memory.h"

namespace {
size_t round_up_to_page(size_t n) { return (n + kPageBytes - 1) / kPageBytes * kPageBytes; }
}  // namespace

MappedBuffer::~MappedBuffer() {
  if (data_) free_pages(data_, capacity_);
}

MappedBuffer::MappedBuffer(MappedBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

MappedBuffer& MappedBuffer::operator=(MappedBuffer&& other) noexcept {
  if (this != &other) {
    // The buffer's own mapping is freed before it takes other's, and other is left empty, so the
    // destructor never frees one mapping twice.
    if (data_) free_pages(data_, capacity_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

char* MappedBuffer::reserve_more(size_t n) {
  if (capacity_ - size_ < n) {
    // The first growth starts at 64 KiB and then doubles. Example: on an empty buffer with n of
    // 200 KiB, wanted goes 64, 128, 256 KiB and is then rounded up to whole pages.
    size_t wanted = capacity_ ? capacity_ : 64 * 1024;
    while (wanted - size_ < n) wanted *= 2;
    grow_to(round_up_to_page(wanted));
  }
  return data_ + size_;
}

void MappedBuffer::append(const void* bytes, size_t n) {
  if (n == 0) return;
  std::memcpy(reserve_more(n), bytes, n);
  size_ += n;
}

void MappedBuffer::release_front(size_t n) {
  // Rounds down to whole pages and stops at capacity_, so a partly released page stays mapped
  // until the buffer is freed.
  const size_t pages = std::min(n, capacity_) / kPageBytes * kPageBytes;
  if (pages > 0) discard_pages(data_, pages);
}

void MappedBuffer::append_moving(MappedBuffer& source, size_t begin, size_t n) {
  constexpr size_t kStep = size_t{32} << 20;
  char* to = reserve_more(n);
  for (size_t done = 0; done < n; done += kStep) {
    const size_t step = std::min(kStep, n - done);
    std::memcpy(to + done, source.data_ + begin + done, step);
    // After each step of at most 32 MiB, source's pages up to the copied point go back, so source
    // shrinks while this buffer grows.
    source.release_front(begin + done + step);
  }
  size_ += n;
  source.size_ = 0;
}

void MappedBuffer::grow_to(size_t capacity) {
  data_ = data_ ? grow_pages(data_, capacity_, capacity) : allocate_pages(capacity);
  capacity_ = capacity;
}
