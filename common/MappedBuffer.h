#pragma once
// A growable block of bytes in pages of its own (common/page_memory.h). Growing moves the pages instead of
// copying them (Linux's mremap; Windows grows in place inside reserved address space), so a large buffer
// never needs twice its size while it grows.
// Owns the mapping; move-only.
#include <cstddef>

class MappedBuffer {
 public:
  MappedBuffer() = default;
  ~MappedBuffer();
  MappedBuffer(MappedBuffer&& other) noexcept;
  MappedBuffer& operator=(MappedBuffer&& other) noexcept;
  MappedBuffer(const MappedBuffer&) = delete;
  MappedBuffer& operator=(const MappedBuffer&) = delete;

  char* data() { return data_; }
  const char* data() const { return data_; }
  size_t size() const { return size_; }

  // Makes room for n more bytes past size() and returns where they start; size() is unchanged.
  char* reserve_more(size_t n);
  // Adds n bytes, which the caller has written through reserve_more, to size().
  void commit(size_t n) { size_ += n; }
  void append(const void* bytes, size_t n);
  void shrink(size_t new_size) { size_ = new_size; }
  // Gives the whole pages before byte n back to the system; they read as zeros afterwards.
  // REQUIRES: the caller never reads bytes before n again (it overwrites them or shrinks the buffer).
  void release_front(size_t n);
  // Appends source's bytes [begin, begin + n), copying them in steps and giving source's pages back after
  // each, so a long text never stands in memory twice; leaves source empty.
  void append_moving(MappedBuffer& source, size_t begin, size_t n);

 private:
  void grow_to(size_t capacity);

  char* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};
